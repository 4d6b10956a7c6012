/*
 * Checks that work split over threads runs each piece once, passes a piece's exception to the
 * caller, and gets a sensible piece count.
 */
#include "image/work_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace corvalis {
namespace {

TEST(WorkThreads, EveryPieceRunsOnceAndTheFirstFailureReachesTheCaller) {
  for (const std::size_t pieces : {0u, 1u, 2u, 7u, 40u}) {
    // Atomic because pieces may run at once; with 0 pieces, any call would index an empty vector.
    std::vector<std::atomic<int>> ran(pieces);
    runPieces(pieces, [&](std::size_t k) { ++ran[k]; });
    for (std::size_t k = 0; k < pieces; ++k) EXPECT_EQ(ran[k].load(), 1) << pieces << " " << k;
  }
  std::atomic<int> done = 0;
  EXPECT_THROW(runPieces(5,
                         [&](std::size_t k) {
                           // Throws before counting, so 5 pieces leave 4 counted.
                           if (k == 3) throw std::runtime_error("piece");
                           ++done;
                         }),
               std::runtime_error);
  EXPECT_EQ(done.load(), 4);  // the others still ran to the end
}

TEST(WorkThreads, PiecesAreNeverSmallerThanAskedNorMoreThanTheThreads) {
  EXPECT_EQ(piecesFor(0, 100), 1u);
  EXPECT_EQ(piecesFor(99, 100), 1u);
  EXPECT_LE(piecesFor(std::size_t{1} << 30, 1), workThreads());
  EXPECT_GE(workThreads(), 1u);
  // 250 / 100 rounds down to 2, as a third piece would get under 100; a single thread gives 1.
  EXPECT_EQ(piecesFor(250, 100), std::min<std::size_t>(2, workThreads()));
}

}  // namespace
}  // namespace corvalis
