// The reference search as a run of the window: the progress bar, the
// listing (on every core for a long one), then the count message.

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "image/window_ops.h"
#include "image/work_threads.h"
#include "reference_count.h"
#include "refs.h"

namespace corvalis {

namespace {

constexpr int kBarMax = 1000;

// About as long as a line of text; JSON lines are longer, and their buffers
// grow once more.
constexpr std::size_t kLineGuess = 64;

RefsProgress progressBar(WindowOps& ops, int& shown) {
  ops.setProgressMax(kBarMax);
  ops.setProgressPosition(0);
  return [&ops, &shown](std::uint64_t done, std::uint64_t total) {
    const int position = total == 0 ? kBarMax : static_cast<int>(done * kBarMax / total);
    if (position - shown >= kBarMax / 100 || (position == kBarMax && shown != kBarMax)) {
      shown = position;
      ops.setProgressPosition(position);
    }
  };
}

// Pieces made by several threads and written in order by the calling one,
// a bounded number of them made and not yet written. The calling thread
// makes a piece too whenever the next to write is not ready.
class PieceRun {
 public:
  PieceRun(const ReferenceCandidates& candidates, const ReferenceWriter& writer,
           std::size_t perPiece, std::size_t window)
      : candidates_(candidates),
        writer_(writer),
        perPiece_(perPiece),
        pieces_((candidates.size + perPiece - 1) / perPiece),
        slots_(window) {}

  void work(std::size_t thread) {
    std::unique_lock lock(mutex_);
    try {
      thread == 0 ? write(lock) : make(lock);
    } catch (...) {
      if (!lock.owns_lock()) lock.lock();
      failed_ = true;
      room_.notify_all();
      ready_.notify_all();
      throw;
    }
  }

  const TargetCounter& count() const { return count_; }

 private:
  struct Slot {
    std::string text;
    TargetCounter count;
    bool ready = false;
  };

  bool canClaim() const { return claimed_ < pieces_ && claimed_ < written_ + slots_.size(); }

  // Makes the next piece; the lock is let go meanwhile.
  void makeOne(std::unique_lock<std::mutex>& lock) {
    const std::size_t piece = claimed_++;
    // The threads left without a piece to claim may end.
    if (claimed_ == pieces_) room_.notify_all();
    Slot& slot = slots_[piece % slots_.size()];
    lock.unlock();
    // Made in the thread's own variables: the slots lie side by side, and
    // writing them line by line would pass their cache lines between cores.
    std::string text = std::move(slot.text);
    text.clear();
    // Grown once, not doubled over and over: a large buffer's growth unmaps
    // the old one, which stalls every thread of the run.
    text.reserve(perPiece_ * kLineGuess);
    TargetCounter count;
    const std::size_t first = piece * perPiece_;
    candidates_.list(first, std::min(first + perPiece_, candidates_.size),
                     [&](const Reference& ref) {
                       count.add(ref.target);
                       writer_.append(text, ref);
                     });
    lock.lock();
    slot.text = std::move(text);
    slot.count = count;
    slot.ready = true;
    if (piece == written_) ready_.notify_one();
  }

  void make(std::unique_lock<std::mutex>& lock) {
    for (;;) {
      room_.wait(lock, [&] { return failed_ || claimed_ == pieces_ || canClaim(); });
      if (failed_ || claimed_ == pieces_) return;
      makeOne(lock);
    }
  }

  void write(std::unique_lock<std::mutex>& lock) {
    while (written_ < pieces_ && !failed_) {
      Slot& slot = slots_[written_ % slots_.size()];
      if (slot.ready) {
        // No other thread touches a ready slot before it is written.
        lock.unlock();
        count_.join(slot.count);
        writer_.write(slot.text);
        lock.lock();
        slot.ready = false;
        ++written_;
        room_.notify_one();
      } else if (canClaim()) {
        makeOne(lock);
      } else {
        ready_.wait(lock);
      }
    }
  }

  const ReferenceCandidates& candidates_;
  const ReferenceWriter& writer_;
  const std::size_t perPiece_;
  const std::size_t pieces_;
  std::mutex mutex_;
  std::condition_variable room_;   // a piece may be claimed, or none is left
  std::condition_variable ready_;  // the next piece to write is made
  std::vector<Slot> slots_;
  std::size_t claimed_ = 0;
  std::size_t written_ = 0;
  bool failed_ = false;
  TargetCounter count_;
};

}  // namespace

std::uint64_t runReferenceSource(const ReferenceSource& source, WindowOps& ops,
                                 const ReferenceSink& sink) {
  int shown = 0;
  const RefsProgress progress = progressBar(ops, shown);
  TargetCounter counter;
  source(
      [&](const ReferenceCandidates& candidates) {
        candidates.list(0, candidates.size, [&](const Reference& ref) {
          counter.add(ref.target);
          sink(ref);
        });
      },
      progress);
  ops.showMessage(referenceCountMessage(counter.references(), counter.targets()));
  return counter.references();
}

std::uint64_t runReferenceSource(const ReferenceSource& source, WindowOps& ops,
                                 const ReferenceWriter& writer, const ListingSplit& split) {
  int shown = 0;
  const RefsProgress progress = progressBar(ops, shown);
  TargetCounter count;
  source(
      [&](const ReferenceCandidates& candidates) {
        const std::size_t perPiece = std::max<std::size_t>(split.candidatesPerPiece, 1);
        const std::size_t pieces = (candidates.size + perPiece - 1) / perPiece;
        const std::size_t threads =
            std::min<std::size_t>(split.threads != 0 ? split.threads : workThreads(), pieces);
        if (threads <= 1) {
          std::string text;
          for (std::size_t first = 0; first < candidates.size; first += perPiece) {
            text.clear();
            candidates.list(first, std::min(first + perPiece, candidates.size),
                            [&](const Reference& ref) {
                              count.add(ref.target);
                              writer.append(text, ref);
                            });
            writer.write(text);
          }
          return;
        }
        // Two pieces a thread at most are made and not yet written.
        PieceRun run(candidates, writer, perPiece, 2 * threads);
        runPieces(threads, [&run](std::size_t thread) { run.work(thread); });
        count = run.count();
      },
      progress);
  ops.showMessage(referenceCountMessage(count.references(), count.targets()));
  return count.references();
}

std::uint64_t runReferenceSearch(std::span<const std::uint8_t> image, const RefsQuery& query,
                                 WindowOps& ops, const ReferenceSink& sink) {
  return runReferenceSource(
      [&](const CandidatesUse& use, const RefsProgress& progress) {
        forEachReferenceCandidate(image, query, use, progress);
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
