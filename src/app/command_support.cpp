/*
 * Holds what the subcommands share: reading a hexadecimal argument, checking an output path,
 * wording CLI11's errors, and ending the run when a mapped image loses its bytes. The two checks
 * throw CommandRefusal on a bad value, so the caller needs one handler for them. The guard swaps
 * the SIGBUS action in and puts the earlier one back, so nested guards must end in reverse order.
 */
#include "command_support.h"

#include <unistd.h>

#include <system_error>
#include <variant>

#include "cli_texts.h"
#include "image/texts.h"
#include "refs/refs.h"

namespace corvalis {

namespace {

extern "C" void imageCutShort(int /*signal*/) {
  // A signal handler may call only async-signal-safe functions such as write and _exit; stdio
  // could wait for ever on a lock the interrupted code holds.
  const std::string_view line = cli_texts::kImageChangedDuringRun;
  [[maybe_unused]] const auto written = ::write(2, line.data(), line.size());
  ::_exit(2);
}

}  // namespace

MappedImageGuard::MappedImageGuard() {
  struct sigaction action {};
  action.sa_handler = imageCutShort;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGBUS, &action, &previous_);
}

MappedImageGuard::~MappedImageGuard() {
  ::sigaction(SIGBUS, &previous_, nullptr);
}

std::string commandArgumentError(const CLI::ParseError& error) {
  const std::string what = error.what();
  if (error.get_name() == "RequiredError") return texts::fill(cli_texts::kBadArguments, {what});
  if (error.get_name() == "ExtrasError") return texts::fill(cli_texts::kExtraArguments, {what});
  if (error.get_name() == "ArgumentMismatch") {
    return texts::fill(cli_texts::kOptionWithoutValue, {what});
  }
  return texts::fill(cli_texts::kBadArguments, {what});
}

std::uint32_t hexOrRefuse(std::string_view text, std::string_view what) {
  const std::string shown(text);
  // A dash marks a range. Without this test 10-20 could pass the range parser and come back as its
  // first number, 10.
  if (text.find('-') != std::string_view::npos) {
    throw CommandRefusal{std::string(what) + ": «" + shown +
                         "» — нужно одно шестнадцатеричное число"};
  }
  auto parsed = parseOffsetRange(text);
  if (auto* error = std::get_if<std::string>(&parsed)) {
    throw CommandRefusal{std::string(what) + ": " + *error};
  }
  return std::get<OffsetRange>(parsed).first;
}

void checkOutputPath(const std::filesystem::path& output, const std::filesystem::path& input) {
  std::error_code error;
  // An output that does not exist yet makes equivalent return false and set `error`, so a new file
  // passes.
  if (std::filesystem::equivalent(output, input, error)) {
    throw CommandRefusal{"Файл «" + output.string() +
                         "» — это сам входной образ: образ никогда не перезаписывается"};
  }
  // A bare name such as out.ips has an empty parent path, which stands for the current folder.
  const std::filesystem::path folder =
      output.parent_path().empty() ? std::filesystem::path(".") : output.parent_path();
  if (!std::filesystem::is_directory(folder, error)) {
    throw CommandRefusal{"Папки «" + folder.string() + "» для файла «" + output.string() + "» нет"};
  }
}

}  // namespace corvalis
