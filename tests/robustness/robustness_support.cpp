/*
 * Runs one search against a recording window and keeps what it left there, together with the
 * outcome or the text of the UserError that stopped it, so that tests can check both endings the
 * same way.
 */
#include "robustness_support.h"

#include "image/user_error.h"

namespace robustness {

WindowRun runInWindow(corvalis::SearchKind kind, const fs::path& image, const Fields& fields) {
  WindowRun run;
  run.state.RomFileName = image;
  run.ops.list = kHeader + "\n$ 0000DEAD  (DE AD)";
  run.ops.address = fields.address;
  run.ops.depth = fields.depth;
  run.ops.reach = fields.reach;
  try {
    run.outcome = corvalis::runSearch(kind, run.state, run.ops);
  } catch (const corvalis::UserError& e) {
    run.error = e.what();
  }
  return run;
}

std::string lastLine(const std::string& text) {
  if (text.empty()) return {};
  std::string body = text;
  if (body.back() == '\n') body.pop_back();
  const auto cut = body.rfind('\n');
  return cut == std::string::npos ? body : body.substr(cut + 1);
}

std::vector<std::string> leftoversOf(const fs::path& folder, const std::string& stem) {
  std::vector<std::string> found;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(folder, ignored)) {
    const std::string name = entry.path().filename().string();
    // The dot keeps the saved file itself out: for the stem Point.txt, Point.txt.tmp counts and
    // Point.txt does not.
    if (name.rfind(stem + ".", 0) == 0) found.push_back(name);
  }
  return found;
}

}  // namespace robustness
