/*
 * Runs one search through two implementations and reports where their visible results part. Both
 * sides start from the same field texts and file choice, then each keeps its own window and state,
 * so a later run builds on what earlier runs left on that side. A UserError is a result to compare
 * like the rest, while any other exception passes through to the caller.
 */
#include "side_by_side.h"

#include "image/user_error.h"
#include "literal/literal_searches.h"

namespace corvalis::fuzz {

namespace {

void prepare(Side& side, const FuzzCase& input, const std::filesystem::path& image) {
  side.ops.address = input.address;
  side.ops.depth = input.depth;
  side.ops.reach = input.reach;
  if (!input.noFileChosen) side.state.RomFileName = image;
}

template <typename Run>
void runOn(Side& side, Run run) {
  // Cleared first, so a run that throws does not show the previous run's outcome or error. The
  // window and the search state carry over.
  side.outcome = {};
  side.error.reset();
  try {
    side.outcome = run();
  } catch (const UserError& e) {
    side.error = e.what();
  }
}

std::string quoted(const std::string& text) {
  return "\"" + text + "\"";
}

std::string joined(const std::vector<std::string>& messages) {
  std::string out;
  for (const auto& m : messages) out += "[" + m + "] ";
  return out;
}

// StrToInt's own message begins by quoting the text it could not read; both
// sides must then show it word for word. Other refusals (the negative reach)
// are worded by each side and need only agree that they happened.
bool isConversionError(const std::string& message) {
  return message.rfind("«", 0) == 0;
}

}  // namespace

SideBySide::SideBySide(const FuzzCase& input, const std::filesystem::path& image) {
  prepare(product_, input, image);
  prepare(literal_, input, image);
}

std::string SideBySide::run(SearchKind kind) {
  runOn(product_, [&] { return runSearch(kind, product_.state, product_.ops); });
  // Only the outcome part of the literal result is compared.
  runOn(literal_, [&] { return literal::runSearch(kind, literal_.state, literal_.ops).outcome; });

  const auto& p = product_;
  const auto& l = literal_;
  std::string diff;
  auto differs = [&diff](const std::string& what, const std::string& product,
                         const std::string& literal) {
    diff += what + ": product " + product + ", literal " + literal + "\n";
  };
  if (p.ops.list != l.ops.list) differs("result list", quoted(p.ops.list), quoted(l.ops.list));
  if (p.ops.messages != l.ops.messages) {
    differs("messages", joined(p.ops.messages), joined(l.ops.messages));
  }
  if (p.ops.address != l.ops.address)
    differs("Edit1", quoted(p.ops.address), quoted(l.ops.address));
  if (p.ops.depth != l.ops.depth) differs("Edit2", quoted(p.ops.depth), quoted(l.ops.depth));
  if (p.ops.reach != l.ops.reach) differs("Edit3", quoted(p.ops.reach), quoted(l.ops.reach));
  if (p.ops.progressMax != l.ops.progressMax) {
    differs("bar Max", std::to_string(p.ops.progressMax), std::to_string(l.ops.progressMax));
  }
  if (p.ops.progressPosition != l.ops.progressPosition) {
    differs("bar Position", std::to_string(p.ops.progressPosition),
            std::to_string(l.ops.progressPosition));
  }
  // A refusal on one side alone always counts. When both refuse, the words are compared if either
  // message starts with «, so a conversion error against a differently worded refusal is reported,
  // while two wordings of the negative reach are not.
  if (p.error.has_value() != l.error.has_value() ||
      (p.error && (isConversionError(*p.error) || isConversionError(*l.error)) &&
       *p.error != *l.error)) {
    differs("error", p.error.value_or("<none>"), l.error.value_or("<none>"));
  }
  if (p.outcome.completed != l.outcome.completed || p.outcome.matches != l.outcome.matches) {
    // Reads as completed/matches, so product 1/3 and literal 1/2 differ by one match.
    differs("outcome",
            std::to_string(p.outcome.completed) + "/" + std::to_string(p.outcome.matches),
            std::to_string(l.outcome.completed) + "/" + std::to_string(l.outcome.matches));
  }
  return diff;
}

}  // namespace corvalis::fuzz
