/*
 * Turns raw fuzzer bytes into a FuzzCase by reading them once, front to back, through a cursor
 * that stops at the end, so the order of the reads is the input format.
 */
#include "fuzz_input.h"

#include <algorithm>

namespace corvalis::fuzz {

namespace {

class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }

  std::string text(std::size_t length) {
    // at_ never passes size_, so the subtraction cannot wrap.
    const std::size_t n = std::min(length, size_ - at_);
    std::string out(reinterpret_cast<const char*>(data_ + at_), n);
    at_ += n;
    return out;
  }

  std::vector<std::uint8_t> rest(std::size_t limit) {
    const std::size_t n = std::min(limit, size_ - at_);
    std::vector<std::uint8_t> out(data_ + at_, data_ + at_ + n);
    at_ += n;
    return out;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

SearchKind kindOf(std::uint8_t value) {
  // Three bits give 0 to 7, and modulo 7 folds 7 onto 0: 0x0F picks the same search as 0x08.
  return static_cast<SearchKind>((value & 7u) % 7u);
}

}  // namespace

FuzzCase decodeFuzzInput(const std::uint8_t* data, std::size_t size) {
  Reader in(data, size);
  FuzzCase c;
  const std::uint8_t head = in.byte();
  c.first = kindOf(head);
  c.noFileChosen = (head & 0x08u) != 0;
  // Read even when bit 4 is clear, so the lengths keep their place.
  const std::uint8_t second = in.byte();
  if ((head & 0x10u) != 0) c.then.push_back(kindOf(second));
  const std::size_t addressLength = in.byte() % (kMaxField + 1);
  const std::size_t depthLength = in.byte() % (kMaxField + 1);
  const std::size_t reachLength = in.byte() % (kMaxField + 1);
  c.address = in.text(addressLength);
  c.depth = in.text(depthLength);
  c.reach = in.text(reachLength);
  c.image = in.rest(kMaxImage);
  return c;
}

}  // namespace corvalis::fuzz
