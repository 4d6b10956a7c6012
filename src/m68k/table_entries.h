#pragma once

// What a long in data may be as an entry of a pointer table: nothing, a
// null entry, or a pointer to a plausible place; and whether a place holds
// text, which tells a table of strings.

#include <algorithm>
#include <cstdint>
#include <span>

#include "code_map.h"
#include "image/big_endian.h"
#include "printable_text.h"
#include "vector_table.h"

namespace corvalis::m68k {

enum class EntryKind : std::uint8_t {
  None,
  Null,     // 0 or the base: an entry left empty
  Pointer,  // to a routine, an even place in data or the start of a string
  Tail,     // to an odd place inside a string: plausible only among strings
};

class TableEntries {
 public:
  TableEntries(std::span<const std::uint8_t> image, std::uint32_t base, const CodeMap& map)
      : image_(image), base_(base), map_(map), avoid_(map.isTable(0) ? kVectorTableEnd + 1 : 0) {}

  std::span<const std::uint8_t> image() const { return image_; }
  std::size_t size() const { return image_.size(); }

  // The long at `at`, read as an entry: it lies in data (outside tables too,
  // unless `overTables`) and leads into the image past the vector table, to
  // the start of a routine where it leads into code, and to an even place,
  // the start of a string or the inside of one in data.
  EntryKind kind(std::size_t at, std::uint32_t& target, bool overTables = false) const {
    if (at + 4 > image_.size()) return EntryKind::None;
    for (const std::size_t word : {at, at + 2}) {
      if (map_.isCode(word) || (!overTables && map_.isTable(word))) return EntryKind::None;
    }
    const std::uint32_t value = long32(&image_[at]);
    target = value - base_;
    // The base stands for a null pointer too, unless a routine starts there.
    if (value == 0 || (target == 0 && !map_.isRoutine(0))) {
      return EntryKind::Null;
    }
    // A multiple of 64 KiB is far more often a number than a pointer, unless
    // it is where the image starts.
    if (((value & 0xFFFF) == 0 && target != 0) || target >= image_.size() || target < avoid_) {
      return EntryKind::None;
    }
    if (map_.isCode(target)) {
      return map_.isRoutine(target) ? EntryKind::Pointer : EntryKind::None;
    }
    // Data is aligned to words, except text: a string starts after the
    // previous one's zero byte, and the linker lets an equal string end
    // stand for a whole shorter string.
    if (target % 2 == 0 || (image_[target - 1] == 0 && image_[target] != 0)) {
      return EntryKind::Pointer;
    }
    return printable(image_[target - 1]) && isText(target) ? EntryKind::Tail : EntryKind::None;
  }

  // Printable characters from `at` up to a zero byte.
  bool isText(std::uint32_t at) const {
    const std::size_t end = std::min<std::size_t>(image_.size(), std::size_t{at} + kLongestText);
    if (at >= end || !printable(image_[at])) return false;
    const std::size_t stop = at + 1 + firstUnprintable(&image_[at + 1], end - at - 1);
    return stop < end && image_[stop] == 0;
  }

  // Text at `at` that starts a string or lies inside one.
  bool isString(std::uint32_t at) const {
    return isText(at) && (at == 0 || image_[at - 1] == 0 || printable(image_[at - 1]));
  }

 private:
  static constexpr std::size_t kLongestText = 1024;

  std::span<const std::uint8_t> image_;
  std::uint32_t base_;
  const CodeMap& map_;
  std::uint32_t avoid_;
};

}  // namespace corvalis::m68k
