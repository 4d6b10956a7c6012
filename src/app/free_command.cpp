/*
 * Lists the stretches of fill bytes that references leave free. The arguments are parsed into one
 * struct, then run checks them, maps the file, analyses its code, collects the fill runs, gathers
 * and marks the references into them, and cuts the runs accordingly. The list goes to stdout and
 * the count to stderr. A refusal at any of these steps is thrown and ends in one line and exit
 * code 2.
 */
#include "free_command.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <variant>
#include <vector>

#include "cli_texts.h"
#include "command_support.h"
#include "evidence_options.h"
#include "image/mapped_file.h"
#include "image/texts.h"
#include "image/user_error.h"
#include "patch/free_format.h"
#include "patch/free_space.h"
#include "patch_texts.h"
#include "refs/refs_options.h"

namespace corvalis {

namespace {

// Numbers stay as text until optionsFrom and run parse them, so a default goes through the same
// checks as a typed value and can be shown in the help.
struct Arguments {
  std::string file;
  std::string base = "0";
  EvidenceOptions evidence;
  std::string fill = "00,FF";
  std::string min = "100";
  std::vector<std::string> within;
  std::string format = "text";
};

// The pieces are views into `text`, whose owner must outlive them. Empty pieces are kept: "00,,FF"
// gives "00", "" and "FF", and an empty text gives one empty piece for the parser to judge.
std::vector<std::string_view> splitOnCommas(std::string_view text) {
  std::vector<std::string_view> out;
  for (;;) {
    const auto comma = text.find(',');
    out.push_back(text.substr(0, comma));
    if (comma == std::string_view::npos) return out;
    text.remove_prefix(comma + 1);
  }
}

FreeOptions optionsFrom(const Arguments& args) {
  FreeOptions options;
  // Drops whatever fill values FreeOptions starts with, so that the bytes from --fill alone count.
  options.fills.clear();
  for (const std::string_view byte : splitOnCommas(args.fill)) {
    const std::uint32_t value = hexOrRefuse(byte, "Байт заполнения");
    // hexOrRefuse takes numbers up to FFFFFFFF, so 1FF has to be stopped here; the cast below
    // would cut it to FF.
    if (value > 0xFF) {
      throw CommandRefusal{"Байт заполнения «" + std::string(byte) + "» больше FF"};
    }
    options.fills.push_back(static_cast<std::uint8_t>(value));
  }
  options.min = hexOrRefuse(args.min, "Наименьшая длина");
  if (options.min == 0) throw CommandRefusal{"Наименьшая длина должна быть больше нуля"};
  // --within may be repeated and each value may hold several ranges; they all land in one list, in
  // the order typed.
  for (const std::string& text : args.within) {
    for (const std::string_view range : splitOnCommas(text)) {
      auto parsed = parseOffsetRange(range);
      if (auto* error = std::get_if<std::string>(&parsed)) {
        throw CommandRefusal{"Область поиска: " + *error};
      }
      options.within.push_back(std::get<OffsetRange>(parsed));
    }
  }
  return options;
}

int run(const Arguments& args) {
  try {
    const FreeOptions options = optionsFrom(args);
    const auto format = refsFormatFromName(args.format);
    if (!format) throw CommandRefusal{texts::fill(cli_texts::kUnknownFormat, {args.format})};
    const std::uint32_t base = hexOrRefuse(args.base, "База");
    auto loaded = mapImageFile(args.file);
    if (auto* error = std::get_if<std::string>(&loaded)) throw CommandRefusal{*error};
    const MappedImage& image = std::get<MappedImage>(loaded);
    // Set before the analysis starts reading the mapped bytes. Being declared after `loaded`, it
    // is undone before the mapping goes away.
    const MappedImageGuard guard;
    // No layout is passed, so the analysis starts from the options alone and no relocations are
    // assumed.
    auto evidence = Evidence::fromOptions(args.evidence, image.bytes(), base);
    if (auto* error = std::get_if<std::string>(&evidence)) throw CommandRefusal{*error};

    const std::vector<FreeRun> runs = fillRuns(image.bytes(), options);
    std::vector<Reference> refs;
    // Without a run there is nothing to point into, so the scan is skipped and the empty list goes
    // straight on.
    if (!runs.empty()) {
      RefsQuery query;
      query.base = base;
      query.targets = freeSearchTargets(runs);
      // Only what may count is kept: a run of 00 holds a self-relative
      // reference to itself at every word.
      forEachReference(image.bytes(), query, [&](const Reference& ref) {
        if (!ignoredForFreeSpace(ref, runs)) refs.push_back(ref);
      });
      // Has to come before the cut, which receives the references with `where` and `sure` already
      // set.
      std::get<Evidence>(evidence).mark(refs);
    }
    const std::vector<FreeRun> free = cutFreeRuns(runs, refs, options.min);
    const std::string out = formatFreeRuns(free, *format);
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
      std::fprintf(stderr, "%s\n", "Не удалось вывести список");
      return 2;
    }
    std::uint64_t total = 0;
    // The count is printed in decimal and this sum in hexadecimal: runs of 100 and 80 hexadecimal
    // bytes show as 2 and 180.
    for (const FreeRun& r : free) total += r.length();
    std::fprintf(stderr, "Свободных участков: %zu, всего %llX байт\n", free.size(),
                 static_cast<unsigned long long>(total));
    return free.empty() ? 1 : 0;
  } catch (const CommandRefusal& refusal) {
    std::fprintf(stderr, "%s\n", refusal.message.c_str());
  } catch (...) {
    std::fprintf(stderr, "%s\n", userMessageForCurrentException().c_str());
  }
  return 2;
}

}  // namespace

int runFreeCommand(int argc, char** argv) {
  Arguments args;
  const auto text = [](std::string_view view) { return std::string(view); };
  CLI::App app{text(patch_texts::kFreeDescription), text(patch_texts::kFreeProgramName)};
  app.add_option("FILE", args.file, text(patch_texts::kFileHelp))->required();
  app.add_option("--base", args.base, text(patch_texts::kBaseHelp))->capture_default_str();
  app.add_option("--entry", args.evidence.entries, text(patch_texts::kEntryHelp));
  app.add_option("--entries", args.evidence.entriesFile, text(patch_texts::kEntriesHelp));
  app.add_option("--map", args.evidence.map, text(patch_texts::kMapHelp));
  app.add_option("--fill", args.fill, text(patch_texts::kFreeFillHelp))->capture_default_str();
  app.add_option("--min", args.min, text(patch_texts::kMinHelp))->capture_default_str();
  app.add_option("--within", args.within, text(patch_texts::kWithinHelp));
  app.add_option("--format", args.format, text(patch_texts::kFormatHelp))->capture_default_str();
  try {
    // Asking for help also arrives as an exception. CallForHelp derives from ParseError, so its
    // handler must stand first, or --help would be reported as a bad argument.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& help) {
    return app.exit(help);
  } catch (const CLI::ParseError& error) {
    std::fprintf(stderr, "%s\n", commandArgumentError(error).c_str());
    return 2;
  }
  return run(args);
}

}  // namespace corvalis
