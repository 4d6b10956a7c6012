/*
 * Shows a run's messages and progress on one stream. Progress is a percentage rewritten in place,
 * and printLine wipes it first so that no message lands on the same line.
 */
#include "cli_window_ops.h"

#include <unistd.h>

#include <utility>

namespace corvalis {

namespace {
constexpr auto kMoment = std::chrono::milliseconds(300);
}

CliWindowOps::CliWindowOps(std::string address, std::string depth, std::string reach,
                           std::FILE* messages)
    : TextWindowOps(std::move(address), std::move(depth), std::move(reach)),
      messages_(messages),
      terminal_(::isatty(::fileno(messages)) != 0),
      started_(std::chrono::steady_clock::now()) {}

void CliWindowOps::setProgressPosition(int position) {
  // Also keeps a zero maximum out of the division below.
  if (!terminal_ || max_ <= 0) return;
  if (std::chrono::steady_clock::now() - started_ < kMoment) return;
  // 100LL widens the product, which would overflow a 32-bit int from position 21474837 on.
  const long long percent = 100LL * position / max_;
  std::fprintf(messages_, "\r%3lld%%", percent);
  std::fflush(messages_);
  progressShown_ = true;
}

void CliWindowOps::clearProgress() {
  if (!progressShown_) return;
  // Four blanks cover the three digits and the percent sign.
  std::fputs("\r    \r", messages_);
  progressShown_ = false;
}

void CliWindowOps::printLine(std::string_view text) {
  clearProgress();
  std::fwrite(text.data(), 1, text.size(), messages_);
  std::fputc('\n', messages_);
  std::fflush(messages_);
}

void CliWindowOps::showMessage(std::string_view text) {
  printLine(text);
}

}  // namespace corvalis
