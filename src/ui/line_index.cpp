/*
 * Finds lines in a growing text by storing the start of only one line in every kStride and
 * searching for LF from there. It keeps offsets, not the text, so callers pass the same text each
 * time, extend after appending and clear before replacing it.
 */
#include "line_index.h"

#include <cstring>

namespace corvalis {

namespace {

constexpr std::size_t kNone = std::string_view::npos;

// The position of the next LF at or after `from`, or kNone.
std::size_t nextBreak(std::string_view text, std::size_t from) {
  if (from >= text.size()) return kNone;
  const void* found = std::memchr(text.data() + from, '\n', text.size() - from);
  return found == nullptr ? kNone
                          : static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
}

}  // namespace

void LineIndex::clear() {
  strideStarts_.assign(1, 0);
  lines_ = 1;
  seen_ = 0;
}

void LineIndex::extend(std::string_view text) {
  for (std::size_t at = nextBreak(text, seen_); at != kNone; at = nextBreak(text, at + 1)) {
    // Before the increment, lines_ is the index of the line starting after this LF.
    if (lines_ % kStride == 0) strideStarts_.push_back(at + 1);
    ++lines_;
  }
  seen_ = text.size();
}

// Needs i below the line count: with no LF left, kNone + 1 wraps to 0.
std::size_t LineIndex::lineStart(std::string_view text, std::size_t i) const {
  std::size_t start = strideStarts_[i / kStride];
  for (std::size_t skip = i % kStride; skip > 0; --skip) start = nextBreak(text, start) + 1;
  return start;
}

std::string_view LineIndex::line(std::string_view text, std::size_t i) const {
  return lines(text, i, i);
}

std::string_view LineIndex::lines(std::string_view text, std::size_t first,
                                  std::size_t last) const {
  const std::size_t start = lineStart(text, first);
  std::size_t end = nextBreak(text, last == first ? start : lineStart(text, last));
  if (end == kNone) end = text.size();
  return text.substr(start, end - start);
}

}  // namespace corvalis
