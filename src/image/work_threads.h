#pragma once

// Spreading one large piece of work over the machine's cores: how many
// threads to take, and running a piece on each. WebAssembly builds have one
// thread, and run the pieces in turn.

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <exception>
#include <vector>

#ifndef __EMSCRIPTEN__
#include <thread>
#endif

namespace corvalis {

// One per core; CORVALIS_THREADS, a whole number from 1 on, sets fewer (or
// more), so that a benchmark can show a smaller machine's figures.
inline unsigned workThreads() {
#ifdef __EMSCRIPTEN__
  return 1;
#else
  static const unsigned threads = [] {
    if (const char* asked = std::getenv("CORVALIS_THREADS")) {
      char* end = nullptr;
      const unsigned long n = std::strtoul(asked, &end, 10);
      if (end != asked && *end == '\0' && n >= 1 && n <= 1024) return static_cast<unsigned>(n);
    }
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1u : cores;
  }();
  return threads;
#endif
}

// How many pieces `size` units of work make when none is smaller than
// `smallest` (from 1 on) and each has a thread: at least one.
inline std::size_t piecesFor(std::size_t size, std::size_t smallest) {
  const std::size_t worth = std::max<std::size_t>(size / std::max<std::size_t>(smallest, 1), 1);
  return std::min<std::size_t>(worth, workThreads());
}

// Calls `work(k)` for every k below `pieces`, the first on the calling
// thread and each other on a thread of its own, and returns when all are
// done. The first failure is rethrown then; where a thread cannot be had,
// its piece runs on the caller after the others.
template <typename Work>
void runPieces(std::size_t pieces, Work&& work) {
  std::vector<std::exception_ptr> failed(pieces);
  const auto one = [&](std::size_t k) {
    try {
      work(k);
    } catch (...) {
      failed[k] = std::current_exception();
    }
  };
#ifdef __EMSCRIPTEN__
  for (std::size_t k = 0; k < pieces; ++k) one(k);
#else
  std::vector<std::size_t> left;
  {
    std::vector<std::jthread> threads;
    threads.reserve(pieces);
    for (std::size_t k = 1; k < pieces; ++k) {
      try {
        threads.emplace_back(one, k);
      } catch (...) {
        left.push_back(k);
      }
    }
    if (pieces > 0) one(0);
  }
  for (const std::size_t k : left) one(k);
#endif
  for (const std::exception_ptr& failure : failed) {
    if (failure) std::rethrow_exception(failure);
  }
}

}  // namespace corvalis
