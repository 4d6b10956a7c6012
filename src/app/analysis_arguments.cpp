/*
 * Turns the analysis options of the command line into a code map, or into the message that refuses
 * them. CLI11 fills an AnalysisArguments through the options registered here; plannedCodeMap then
 * reads and checks the files and addresses at once and returns a callable that makes the map
 * later. codeMapFor is the same plan, run immediately. Errors travel as the string side of a
 * variant, so callers must test for it before taking the value.
 */
#include "analysis_arguments.h"

#include <cerrno>
#include <cstdio>

#include "cli_texts.h"
#include "image/system_reasons.h"
#include "image/texts.h"
#include "m68k/analysis.h"
#include "refs/analysis_input.h"
#include "refs/refs.h"

namespace corvalis {

namespace {

// A whole file's text, or why it could not be read.
struct FileText {
  std::string text;
  std::string failure;
};

// An empty failure means success, and the text may then be empty too. After a read error the text
// holds what came before it, so callers check failure first.
FileText readFile(const std::string& name) {
  std::FILE* file = std::fopen(name.c_str(), "rb");
  if (file == nullptr) return {{}, readFailureReason(errno)};
  FileText read;
  char chunk[1 << 16];
  std::size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) read.text.append(chunk, n);
  // errno is taken before fclose, which may overwrite it.
  const int error = std::ferror(file) != 0 ? errno : 0;
  std::fclose(file);
  if (error != 0) read.failure = readFailureReason(error);
  return read;
}

}  // namespace

void addAnalysisOptions(CLI::App& app, AnalysisArguments& args, bool withMapFile) {
  const auto text = [](std::string_view view) { return std::string(view); };
  app.add_option("--entry", args.entries, text(cli_texts::kEntryHelp));
  app.add_option("--entries", args.entriesFile, text(cli_texts::kEntriesHelp));
  if (withMapFile) app.add_option("--map", args.mapFile, text(cli_texts::kMapFileHelp));
}

std::variant<std::uint32_t, std::string> parseBaseAddress(const std::string& text) {
  const bool negative = !text.empty() && text.front() == '-';
  auto parsed = parseOffsetRange(negative ? text.substr(1) : text);
  const auto* range = std::get_if<OffsetRange>(&parsed);
  // The search for a second minus refuses "10-10", which parses as a range with equal ends and
  // would otherwise pass as one number. It starts at 1 to skip a leading sign.
  if (range == nullptr || range->first != range->last || text.find('-', 1) != std::string::npos) {
    return texts::fill(cli_texts::kBadBase, {text});
  }
  // Unsigned subtraction wraps modulo 2^32: "-1C" gives 0 - 0x1C = 0xFFFFFFE4.
  return negative ? 0u - range->first : range->first;
}

std::variant<m68k::CodeMap, std::string> codeMapFor(std::span<const std::uint8_t> image,
                                                    std::uint32_t base,
                                                    const AnalysisArguments& args) {
  auto planned = plannedCodeMap(image, base, args);
  if (auto* error = std::get_if<std::string>(&planned)) return std::move(*error);
  return std::get<CodeMapWork>(planned)();
}

std::variant<CodeMapWork, std::string> plannedCodeMap(std::span<const std::uint8_t> image,
                                                      std::uint32_t base,
                                                      const AnalysisArguments& args) {
  if (args.mapFile) {
    // Only the user's entries clash with a map. Those in fileEntries are simply not used on this
    // path, and neither is the base.
    if (!args.entries.empty() || args.entriesFile) return std::string(cli_texts::kMapAndEntries);
    const FileText read = readFile(*args.mapFile);
    if (!read.failure.empty()) {
      return texts::fill(cli_texts::kCannotReadMap, {*args.mapFile, read.failure});
    }
    auto regions = parseRegions(read.text);
    if (auto* error = std::get_if<std::string>(&regions)) {
      return texts::fill(cli_texts::kBadMap, {*args.mapFile, *error});
    }
    // The span is copied, not the bytes it views, so the image must stay alive until the call; the
    // regions move into the callable.
    return CodeMapWork([image, regions = std::get<std::vector<m68k::Region>>(std::move(regions))] {
      return m68k::codeMapFromRegions(image, regions);
    });
  }
  m68k::AnalysisOptions options;
  options.base = base;
  for (const std::string& list : args.entries) {
    auto parsed = parseEntryAddresses(list);
    if (auto* error = std::get_if<std::string>(&parsed)) return *error;
    const auto& addresses = std::get<std::vector<std::uint32_t>>(parsed);
    options.entries.insert(options.entries.end(), addresses.begin(), addresses.end());
  }
  if (args.entriesFile) {
    const FileText read = readFile(*args.entriesFile);
    if (!read.failure.empty()) {
      return texts::fill(cli_texts::kCannotReadEntries, {*args.entriesFile, read.failure});
    }
    auto parsed = parseEntryList(read.text);
    if (auto* error = std::get_if<std::string>(&parsed)) {
      return texts::fill(cli_texts::kBadEntries, {*args.entriesFile, *error});
    }
    const auto& addresses = std::get<std::vector<std::uint32_t>>(parsed);
    options.entries.insert(options.entries.end(), addresses.begin(), addresses.end());
  }
  // Checks the user's addresses only, so it has to come before the file's own entries are
  // appended.
  if (std::string error = checkEntries(options.entries, base, image.size()); !error.empty()) {
    return error;
  }
  // These are image offsets, while the options hold 68000 addresses. The sum wraps as well: with
  // base 0xFFFFFFE4, offset 0x1C becomes address 0.
  for (const std::uint32_t at : args.fileEntries) options.entries.push_back(base + at);
  return CodeMapWork(
      [image, options = std::move(options)] { return m68k::analyseCode(image, options); });
}

}  // namespace corvalis
