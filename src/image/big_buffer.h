#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

// Under AddressSanitizer every array comes from the usual allocator, so
// that reads past its end are caught however large it is. So under
// WebAssembly too: it has no huge pages, and its mmap cannot trim a mapping.
#if defined(__SANITIZE_ADDRESS__) || defined(__EMSCRIPTEN__)
#define CORVALIS_PLAIN_BUFFERS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVALIS_PLAIN_BUFFERS 1
#endif
#endif

namespace corvalis {

// Allocates large arrays (an image, the hits of a scan, a long result list)
// from 2 MiB-aligned anonymous memory marked for transparent huge pages, so
// that filling them costs a handful of page faults instead of thousands.
// Small arrays come from the usual allocator. Elements made without a value
// are left uninitialised: their owners overwrite them before reading.
template <typename T>
struct BigBufferAllocator {
  using value_type = T;

  BigBufferAllocator() = default;
  template <typename U>
  BigBufferAllocator(const BigBufferAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kLarge) return std::allocator<T>().allocate(n);
    const std::size_t length = roundUp(bytes);
    // Map one huge page more than needed and trim both ends to alignment.
    void* mapped = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned > start) ::munmap(mapped, aligned - start);
    const std::uintptr_t tail = aligned + length;
    const std::uintptr_t end = start + length + kHugePage;
    if (end > tail) ::munmap(reinterpret_cast<void*>(tail), end - tail);
    ::madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
    return reinterpret_cast<T*>(aligned);
  }

  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }

  void deallocate(T* p, std::size_t n) noexcept {
    const std::size_t bytes = n * sizeof(T);
    if (bytes < kLarge) {
      std::allocator<T>().deallocate(p, n);
    } else {
      ::munmap(p, roundUp(bytes));
    }
  }

  template <typename U>
  bool operator==(const BigBufferAllocator<U>&) const noexcept {
    return true;
  }

 private:
  static constexpr std::uintptr_t kHugePage = std::uintptr_t{1} << 21;
#ifdef CORVALIS_PLAIN_BUFFERS
  static constexpr std::size_t kLarge = SIZE_MAX;
#else
  static constexpr std::size_t kLarge = std::size_t{1} << 20;
#endif
  static std::size_t roundUp(std::size_t bytes) {
    return (bytes + kHugePage - 1) & ~(kHugePage - 1);
  }
};

template <typename T>
using BigVector = std::vector<T, BigBufferAllocator<T>>;

}  // namespace corvalis
