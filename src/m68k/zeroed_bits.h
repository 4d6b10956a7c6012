#pragma once

// The words of a bitmap, zeroed by calloc: fresh pages come zeroed from the
// system, so a bitmap of an image's size where little is marked costs
// neither the time to clear it nor the memory it does not touch.
//
// A large one is mapped in huge pages where the system allows it: threads
// marking pieces of a bitmap at once would otherwise meet at the lock of
// every small page's first touch, and wait for each other there longer
// than they work.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#ifndef __EMSCRIPTEN__
#include <sys/mman.h>
#endif

namespace corvalis::m68k {

class ZeroedBits {
 public:
  ZeroedBits() : words_(nullptr, Free{}) {}
  // `dense`: most of its words will be written, so that huge pages cost no
  // memory the small ones would not.
  explicit ZeroedBits(std::size_t words, bool dense = false)
      : size_(words), words_(allocate(words, dense)) {}
  ZeroedBits(const ZeroedBits& other)
      : size_(other.size_), words_(allocate(other.size_, other.words_.get_deleter().mapped != 0)) {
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
  void orWord(std::size_t i, std::uint64_t mask) { words_[i] |= mask; }
  void andWord(std::size_t i, std::uint64_t mask) { words_[i] &= mask; }
  void setWord(std::size_t i, std::uint64_t value) { words_[i] = value; }
  const std::uint64_t* begin() const { return words_.get(); }
  const std::uint64_t* end() const { return words_.get() + size_; }

 private:
  // How the words were had: by calloc, or mapped (`mapped` bytes).
  struct Free {
    std::size_t mapped = 0;
    void operator()(std::uint64_t* words) const {
#ifndef __EMSCRIPTEN__
      if (mapped != 0) {
        ::munmap(words, mapped);
        return;
      }
#endif
      std::free(words);
    }
  };
  using Words = std::unique_ptr<std::uint64_t[], Free>;

  static Words allocate(std::size_t words, [[maybe_unused]] bool dense = false) {
    if (words == 0) return Words(nullptr, Free{});
#ifndef __EMSCRIPTEN__
    // From a quarter of a huge page on (an 8 MiB image's), the most the
    // last page can leave unused stays small beside the image.
    constexpr std::size_t kHugePage = std::size_t{2} << 20;
    if (dense && words * sizeof(std::uint64_t) >= kHugePage / 4) {
      if (Words mapped = mapHuge(words * sizeof(std::uint64_t), kHugePage)) return mapped;
    }
#endif
    void* memory = std::calloc(words, sizeof(std::uint64_t));
    if (memory == nullptr) throw std::bad_alloc();
    return Words(static_cast<std::uint64_t*>(memory), Free{});
  }

#ifndef __EMSCRIPTEN__
  // Anonymous pages, which come zeroed, at a huge page's boundary; none
  // (and calloc instead) where the system will not map them.
  static Words mapHuge(std::size_t bytes, std::size_t huge) {
    const std::size_t length = (bytes + huge - 1) / huge * huge;
    void* memory =
        ::mmap(nullptr, length + huge, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return Words(nullptr, Free{});
    const auto start = reinterpret_cast<std::uintptr_t>(memory);
    const std::uintptr_t aligned = (start + huge - 1) / huge * huge;
    if (aligned != start) ::munmap(memory, aligned - start);
    if (const std::size_t after = huge - (aligned - start); after != 0) {
      ::munmap(reinterpret_cast<void*>(aligned + length), after);
    }
    ::madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
    return Words(reinterpret_cast<std::uint64_t*>(aligned), Free{length});
  }
#endif

  std::size_t size_ = 0;
  Words words_;
};

}  // namespace corvalis::m68k
