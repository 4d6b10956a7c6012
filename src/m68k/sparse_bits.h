#pragma once

// The words of a bitmap kept in chunks, each had on its first mark: a few
// thousand tables spread over a large image would otherwise touch most small
// pages of a flat bitmap, each for a handful of bits.
//
// One writer at a time; readers may share it with each other.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace corvalis::m68k {

class SparseBits {
 public:
  // Words of a chunk: 2048 bits, a 4 KiB stretch of the image's words.
  static constexpr std::size_t kChunkWords = 32;

  SparseBits() = default;
  explicit SparseBits(std::size_t words) : size_(words), index_(allocateIndex(chunksFor(words))) {}
  SparseBits(const SparseBits& other)
      : size_(other.size_), index_(allocateIndex(chunksFor(other.size_))), chunks_(other.chunks_) {
    if (size_ != 0) {
      std::memcpy(index_.get(), other.index_.get(), chunksFor(size_) * sizeof(std::uint32_t));
    }
  }
  SparseBits& operator=(const SparseBits& other) {
    if (this != &other) *this = SparseBits(other);
    return *this;
  }
  SparseBits(SparseBits&&) noexcept = default;
  SparseBits& operator=(SparseBits&&) noexcept = default;

  std::size_t size() const { return size_; }
  // Chunks had so far.
  std::size_t chunks() const { return chunks_.size() / kChunkWords; }

  // Word `i`: 0 where its chunk was never had.
  std::uint64_t operator[](std::size_t i) const {
    const std::uint32_t chunk = index_[i / kChunkWords];
    return chunk == 0 ? 0 : chunks_[(chunk - 1) * kChunkWords + i % kChunkWords];
  }
  void orWord(std::size_t i, std::uint64_t mask) {
    if (mask != 0) word(i) |= mask;
  }
  // Clearing an absent chunk leaves it absent.
  void andWord(std::size_t i, std::uint64_t mask) {
    const std::uint32_t chunk = index_[i / kChunkWords];
    if (chunk != 0) chunks_[(chunk - 1) * kChunkWords + i % kChunkWords] &= mask;
  }
  void setWord(std::size_t i, std::uint64_t value) {
    if (value != 0) {
      word(i) = value;
    } else {
      andWord(i, 0);
    }
  }

 private:
  static std::size_t chunksFor(std::size_t words) {
    return (words + kChunkWords - 1) / kChunkWords;
  }
  struct Free {
    void operator()(std::uint32_t* index) const { std::free(index); }
  };
  using Index = std::unique_ptr<std::uint32_t[], Free>;
  // Zeroed by calloc: the entries of chunks never had cost no memory.
  static Index allocateIndex(std::size_t chunks) {
    if (chunks == 0) return Index(nullptr);
    void* memory = std::calloc(chunks, sizeof(std::uint32_t));
    if (memory == nullptr) throw std::bad_alloc();
    return Index(static_cast<std::uint32_t*>(memory));
  }

  std::uint64_t& word(std::size_t i) {
    std::uint32_t& chunk = index_[i / kChunkWords];
    if (chunk == 0) {
      chunks_.resize(chunks_.size() + kChunkWords);
      chunk = static_cast<std::uint32_t>(chunks_.size() / kChunkWords);
    }
    return chunks_[(chunk - 1) * kChunkWords + i % kChunkWords];
  }

  std::size_t size_ = 0;  // words
  Index index_;           // per chunk: its number in chunks_ from 1, or 0 for none
  std::vector<std::uint64_t> chunks_;
};

}  // namespace corvalis::m68k
