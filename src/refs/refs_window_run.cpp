// The reference search as a run of the window: the progress bar, then the
// count message.

#include "image/window_ops.h"
#include "reference_count.h"
#include "refs.h"

namespace corvalis {

namespace {

constexpr int kBarMax = 1000;

}  // namespace

// Both callbacks use locals of this call, so `source` must be done calling them when it returns;
// the message then shows the final counts.
std::uint64_t runReferenceSource(const ReferenceSource& source, WindowOps& ops,
                                 const ReferenceSink& sink) {
  ops.setProgressMax(kBarMax);
  ops.setProgressPosition(0);
  int shown = 0;
  TargetCounter counter;
  source(
      [&](const Reference& ref) {
        counter.add(ref.target);
        sink(ref);
      },
      [&](std::uint64_t done, std::uint64_t total) {
        // An empty search counts as complete, which also avoids dividing by zero.
        const int position = total == 0 ? kBarMax : static_cast<int>(done * kBarMax / total);
        // The bar moves in steps of at least 10 of its 1000: from 500, 509 is passed over and 510
        // shown. The end is shown however small the step, but only once.
        if (position - shown >= kBarMax / 100 || (position == kBarMax && shown != kBarMax)) {
          shown = position;
          ops.setProgressPosition(position);
        }
      });
  ops.showMessage(referenceCountMessage(counter.references(), counter.targets()));
  return counter.references();
}

std::uint64_t runReferenceSearch(std::span<const std::uint8_t> image, const RefsQuery& query,
                                 WindowOps& ops, const ReferenceSink& sink) {
  return runReferenceSource(
      [&](const ReferenceSink& each, const RefsProgress& progress) {
        forEachReference(image, query, each, progress);
      },
      ops, sink);
}

// Runs the overload above with a sink that collects, and drops the count it returns.
std::vector<Reference> runReferenceSearch(std::span<const std::uint8_t> image,
                                          const RefsQuery& query, WindowOps& ops) {
  std::vector<Reference> refs;
  runReferenceSearch(image, query, ops, [&refs](const Reference& ref) { refs.push_back(ref); });
  return refs;
}

}  // namespace corvalis
