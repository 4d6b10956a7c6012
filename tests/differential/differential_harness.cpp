/*
 * Puts one search through the product's engine and through the literal one, each on a window and
 * search state of its own, and reports every difference as a non-fatal test failure. A RunPair
 * starts both sides from the same image and fields, and its run compares the list, messages,
 * fields, bar and errors, then the outcome when neither side threw. The pass count is checked by
 * calling the product's scan again with the literal run's depth and reach. expectSameRun uses a
 * pair once and drops it, while a caller that keeps a pair lets the fields carry over.
 * MismatchBudget turns those verdicts into a signal to leave a long loop.
 */
#include "differential_harness.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string_view>

#include "image/conversions.h"
#include "image/search_state.h"
#include "image/user_error.h"
#include "literal/literal_searches.h"
#include "search/scans.h"
#include "test_files.h"

namespace corvalis::differential {

namespace {

// Where two long texts first part, line by line, so a failure shows the
// lines that differ instead of two whole result lists.
std::string firstDifference(const std::string& product, const std::string& literal) {
  std::istringstream a(product);
  std::istringstream b(literal);
  std::string lineA;
  std::string lineB;
  for (int line = 0;; ++line) {
    const bool moreA = static_cast<bool>(std::getline(a, lineA));
    const bool moreB = static_cast<bool>(std::getline(b, lineB));
    // Both texts ended together with no unequal line, and getline drops the line end: "a" and
    // "a\n" read alike here. The caller passes only texts that differ, so the line ends are what
    // is left.
    if (!moreA && !moreB) return "texts differ only in line ends";
    // A text that ends early counts as a difference at that line, shown as <end>. Lines are
    // counted from 0.
    if (!moreA || !moreB || lineA != lineB) {
      std::ostringstream out;
      out << "first difference at line " << line << ": product "
          << (moreA ? "\"" + lineA + "\"" : "<end>") << ", literal "
          << (moreB ? "\"" + lineB + "\"" : "<end>");
      return out.str();
    }
  }
}

std::string joined(const std::vector<std::string>& messages) {
  std::string out;
  for (const auto& m : messages) out += "[" + m + "] ";
  return out;
}

// The passes the product's scan makes for the depth and reach that the
// literal run used.
std::int64_t productPasses(SearchKind kind, const SearchState& state, std::int32_t depth,
                           std::int32_t reach) {
  // Image and target are read from the state as the literal run left it, so this must be called
  // after that run.
  const Bytes image = state.RomData.bytes();
  const std::int32_t target = state.TargetAddress;
  switch (kind) {
    case SearchKind::Displacement16:
      return scanDisplacement16(image, target, {}).passes;
    case SearchKind::Displacement32:
      return scanDisplacement32(image, target, {}).passes;
    case SearchKind::Call:
      return scanCalls(image, target, {}).passes;
    case SearchKind::Upward16:
      return scanUpward16(image, target, depth, {}).passes;
    case SearchKind::Upward32:
      return scanUpward32(image, target, depth, {}).passes;
    case SearchKind::Downward16:
      return scanDownward16(image, target, depth, {}).passes;
    case SearchKind::Downward32:
      return scanDownward32(image, target, depth, reach, {}).passes;
  }
  // Reached only by a value that matches none of the cases above.
  return -1;
}

// With a start position of 0, rfind looks at the beginning of the text only, so a quote mark
// further in does not count.
bool isConversionError(const std::string& message) {
  // StrToInt's message quotes the text it could not read.
  return message.rfind("«", 0) == 0;
}

}  // namespace

// path_ is built from dir_, which works because dir_ is declared first and so is constructed
// first.
ImageFile::ImageFile(const std::vector<std::uint8_t>& bytes)
    : path_(dir_.path() / "image.bin"), size_(static_cast<std::int64_t>(bytes.size())) {
  // Building the string from a pair of iterators keeps zero bytes, which a C string would end at.
  testing::writeFile(path_, std::string(bytes.begin(), bytes.end()));
}

RunPair::RunPair(const std::filesystem::path& image, const Fields& fields) {
  for (auto* ops : {&productOps, &literalOps}) {
    ops->address = fields.address;
    ops->depth = fields.depth;
    ops->reach = fields.reach;
  }
  productState.RomFileName = image;
  literalState.RomFileName = image;
}

bool RunPair::run(SearchKind kind, const std::string& label) {
  // The trace text is built before either search runs, so it shows the fields the run started with
  // even if the run rewrites them.
  SCOPED_TRACE(std::string(searchKindName(kind)) + " " + label + " Edit1=\"" + productOps.address +
               "\" Edit2=\"" + productOps.depth + "\" Edit3=\"" + productOps.reach + "\"");

  RunOutcome productOutcome;
  literal::LiteralRun literalRun;
  std::optional<std::string> productError;
  std::optional<std::string> literalError;
  // Each side has its own try block, so an error in the product does not keep the literal search
  // from running. Only UserError is caught; another exception leaves this method.
  try {
    productOutcome = runSearch(kind, productState, productOps);
  } catch (const UserError& e) {
    productError = e.what();
  }
  try {
    literalRun = literal::runSearch(kind, literalState, literalOps);
  } catch (const UserError& e) {
    literalError = e.what();
  }

  bool same = true;
  // Hands its argument back so that it can sit inside EXPECT_TRUE, and remembers a single false
  // until the end. The checks do not stop the run, so one case can report several differences.
  auto check = [&same](bool ok) {
    same = same && ok;
    return ok;
  };
  if (!check(productOps.list == literalOps.list)) {
    ADD_FAILURE() << "result lists differ: " << firstDifference(productOps.list, literalOps.list);
  }
  if (!check(productOps.messages == literalOps.messages)) {
    ADD_FAILURE() << "messages differ: product " << joined(productOps.messages) << "literal "
                  << joined(literalOps.messages);
  }
  EXPECT_TRUE(check(productOps.depth == literalOps.depth))
      << "Edit2: product \"" << productOps.depth << "\", literal \"" << literalOps.depth << "\"";
  EXPECT_TRUE(check(productOps.reach == literalOps.reach))
      << "Edit3: product \"" << productOps.reach << "\", literal \"" << literalOps.reach << "\"";
  EXPECT_TRUE(check(productOps.progressMax == literalOps.progressMax))
      << "bar Max: product " << productOps.progressMax << ", literal " << literalOps.progressMax;
  EXPECT_TRUE(check(productOps.progressPosition == literalOps.progressPosition))
      << "bar Position: product " << productOps.progressPosition << ", literal "
      << literalOps.progressPosition;
  // When just one side threw, this is the check that fails; the two blocks below need both errors
  // or neither.
  EXPECT_TRUE(check(productError.has_value() == literalError.has_value()))
      << "error: product " << productError.value_or("<none>") << ", literal "
      << literalError.value_or("<none>");
  if (productError && literalError) {
    // A field that does not convert gives StrToInt's own message in both;
    // the negative reach is refused in words of each one's choosing.
    if (isConversionError(*literalError)) {
      EXPECT_TRUE(check(*productError == *literalError))
          << "error text: product " << *productError << ", literal " << *literalError;
    } else {
      EXPECT_TRUE(check(!productError->empty()));
    }
  }
  // After an error the outcome objects still hold their initial values, so they are compared only
  // when both searches returned.
  if (!productError && !literalError) {
    EXPECT_TRUE(check(productOutcome.completed == literalRun.outcome.completed))
        << "completed: product " << productOutcome.completed << ", literal "
        << literalRun.outcome.completed;
    EXPECT_TRUE(check(productOutcome.matches == literalRun.outcome.matches))
        << "matches: product " << productOutcome.matches << ", literal "
        << literalRun.outcome.matches;
    // Passes are compared only for a literal run that completed.
    if (literalRun.outcome.completed) {
      const std::int64_t passes =
          productPasses(kind, literalState, literalRun.depth, literalRun.reach);
      EXPECT_TRUE(check(passes == literalRun.passes))
          << "passes: product scan " << passes << ", literal " << literalRun.passes;
    }
  }
  return same;
}

bool expectSameRun(SearchKind kind, const std::filesystem::path& image, const Fields& fields,
                   const std::string& label) {
  // A new pair for each call, so nothing an earlier case left in the fields reaches this one.
  RunPair pair(image, fields);
  return pair.run(kind, label);
}

bool MismatchBudget::record(bool same) {
  constexpr int kEnough = 8;
  if (!same) ++mismatches_;
  // The seventh disagreement still returns true and the eighth returns false. The count never goes
  // down, so later calls return false too, even for a case that agrees.
  if (mismatches_ >= kEnough) {
    ADD_FAILURE() << "stopping after " << kEnough << " disagreeing cases";
    return false;
  }
  return true;
}

std::string hexText(std::int64_t value) {
  return IntToHex(value, 1);
}

}  // namespace corvalis::differential
