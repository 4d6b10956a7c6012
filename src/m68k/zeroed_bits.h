#pragma once

// The words of a bitmap, zeroed by calloc: fresh pages come zeroed from the
// system, so a bitmap of an image's size where little is marked costs
// neither the time to clear it nor the memory it does not touch.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace corvalis::m68k {

class ZeroedBits {
 public:
  ZeroedBits() = default;
  explicit ZeroedBits(std::size_t words) : size_(words), words_(allocate(words)) {}
  ZeroedBits(const ZeroedBits& other) : size_(other.size_), words_(allocate(other.size_)) {
    if (size_ != 0) std::memcpy(words_.get(), other.words_.get(), size_ * sizeof(std::uint64_t));
  }
  ZeroedBits& operator=(const ZeroedBits& other) {
    if (this != &other) *this = ZeroedBits(other);
    return *this;
  }
  ZeroedBits(ZeroedBits&&) noexcept = default;
  ZeroedBits& operator=(ZeroedBits&&) noexcept = default;

  std::uint64_t& operator[](std::size_t i) { return words_[i]; }
  const std::uint64_t& operator[](std::size_t i) const { return words_[i]; }
  const std::uint64_t* begin() const { return words_.get(); }
  const std::uint64_t* end() const { return words_.get() + size_; }

 private:
  struct Free {
    void operator()(std::uint64_t* words) const { std::free(words); }
  };
  static std::uint64_t* allocate(std::size_t words) {
    if (words == 0) return nullptr;
    void* memory = std::calloc(words, sizeof(std::uint64_t));
    if (memory == nullptr) throw std::bad_alloc();
    return static_cast<std::uint64_t*>(memory);
  }

  std::size_t size_ = 0;
  std::unique_ptr<std::uint64_t[], Free> words_;
};

}  // namespace corvalis::m68k
