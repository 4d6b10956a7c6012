// The reference search as a run of the window, and the names of its kinds.

#include <array>
#include <string>

#include "image/window_ops.h"
#include "refs.h"

namespace corvalis {

namespace {

// Indexed by the numeric value of RefKind in both directions, so the order here must follow the
// enum.
constexpr std::array<std::string_view, kRefKindCount> kNames = {"abs32",  "abs24",  "absw",  "pc",
                                                                "branch", "disp16", "disp32"};

// The Russian word that goes with the number n: one, few or many.
std::string_view plural(std::uint64_t n, std::string_view one, std::string_view few,
                        std::string_view many) {
  // The teens are tested first because they break the rule of the last digit: 21 takes the form
  // for one, but 11 and 111 take the form for many.
  const std::uint64_t tens = n % 100;
  const std::uint64_t units = n % 10;
  if (tens >= 11 && tens <= 14) return many;
  if (units == 1) return one;
  if (units >= 2 && units <= 4) return few;
  return many;
}

constexpr int kBarMax = 1000;

}  // namespace

std::string_view refKindName(RefKind kind) {
  return kNames[static_cast<std::size_t>(kind)];
}

std::optional<RefKind> refKindFromName(std::string_view name) {
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == name) return static_cast<RefKind>(i);
  }
  return std::nullopt;
}

// For example, 5 references to 2 targets give "5 ссылок на 2 адреса".
std::string referenceCountMessage(std::uint64_t references, std::uint64_t targets) {
  std::string text = std::to_string(references);
  text.append(" ").append(plural(references, "ссылка", "ссылки", "ссылок"));
  text.append(" на ").append(std::to_string(targets)).append(" ");
  text.append(plural(targets, "адрес", "адреса", "адресов"));
  return text;
}

std::uint64_t runReferenceSearch(std::span<const std::uint8_t> image, const RefsQuery& query,
                                 WindowOps& ops,
                                 const std::function<void(const Reference&)>& sink) {
  ops.setProgressMax(kBarMax);
  ops.setProgressPosition(0);
  int shown = 0;
  std::uint64_t references = 0;
  std::uint64_t targets = 0;
  std::uint32_t lastTarget = 0;
  forEachReference(
      image, query,
      [&](const Reference& ref) {
        // Counting changes is enough because forEachReference delivers hits sorted by target. The
        // test for the first reference is needed since lastTarget starts at 0, which may itself be
        // a target.
        if (references == 0 || ref.target != lastTarget) ++targets;
        lastTarget = ref.target;
        ++references;
        sink(ref);
      },
      [&](std::uint64_t done, std::uint64_t total) {
        // Multiplied before dividing, or the integer quotient would stay 0 until the end. An empty
        // search counts as finished.
        const int position = total == 0 ? kBarMax : static_cast<int>(done * kBarMax / total);
        // The window is told only of steps of at least 10 in 1000, and of the end once: with 150
        // pieces, the first gives 6 and is skipped, the second gives 13 and is shown.
        if (position - shown >= kBarMax / 100 || (position == kBarMax && shown != kBarMax)) {
          shown = position;
          ops.setProgressPosition(position);
        }
      });
  ops.showMessage(referenceCountMessage(references, targets));
  return references;
}

std::vector<Reference> runReferenceSearch(std::span<const std::uint8_t> image,
                                          const RefsQuery& query, WindowOps& ops) {
  std::vector<Reference> refs;
  // The search refills one Reference for every hit, so the list must keep copies.
  runReferenceSearch(image, query, ops, [&refs](const Reference& ref) { refs.push_back(ref); });
  return refs;
}

}  // namespace corvalis
