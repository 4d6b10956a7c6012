#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace corvalis {

// Where the lines of a growing text start, one LF per line break. Only every
// 64th line's start is kept, so a list of millions of lines costs a few
// hundred KiB; any line is then found by skipping at most 63 line breaks.
class LineIndex {
 public:
  LineIndex() { clear(); }

  // Forgets every line: the text is empty again.
  void clear();
  // Takes in what was appended to `text` since the last call; `text` is the
  // whole text, of which the part seen before is unchanged.
  void extend(std::string_view text);

  std::size_t lineCount() const { return lines_; }
  // Line `i` of `text` (< lineCount()), without its LF.
  std::string_view line(std::string_view text, std::size_t i) const;
  // The lines `first` to `last` of `text`, with the LFs between them.
  std::string_view lines(std::string_view text, std::size_t first, std::size_t last) const;

 private:
  static constexpr std::size_t kStride = 64;

  std::size_t lineStart(std::string_view text, std::size_t i) const;

  std::vector<std::size_t> strideStarts_;  // start of lines 0, 64, 128, ...
  std::size_t lines_ = 1;
  std::size_t seen_ = 0;  // bytes of the text taken in
};

}  // namespace corvalis
