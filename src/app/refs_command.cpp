/*
 * Finds the references to given targets in an image and lists them on stdout, with messages on
 * stderr. The command line is parsed into Arguments, and run turns those into a layout, a query
 * and a filter, refusing bad input before the scan starts. The code analysis is then launched as a
 * future while the reference source is scanned, and its evidence is fetched once, when the judging
 * first asks for it. Accepted references are formatted piece by piece to stdout, and also into a
 * string when a save file is wanted. Helpers report bad input by throwing Refusal, which run turns
 * into one line and exit code 2.
 */
#include "refs_command.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <future>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "analysis_arguments.h"
#include "cli_texts.h"
#include "cli_window_ops.h"
#include "image/mapped_file.h"
#include "image/saved_list.h"
#include "image/system_reasons.h"
#include "image/texts.h"
#include "image/user_error.h"
#include "layouts/layout_files.h"
#include "refs/analysis_input.h"
#include "refs/layout_refs.h"
#include "refs/refs.h"
#include "refs/refs_evidence.h"
#include "refs/refs_format.h"
#include "refs/refs_options.h"
#include "refs/refusal.h"

namespace corvalis {

namespace {

// Exit codes a script can branch on: an empty result is 1, distinct from a refusal or failure,
// which is 2.
constexpr int kFound = 0;
constexpr int kNothingFound = 1;
constexpr int kRefusedOrFailed = 2;

// Options as typed. Numbers and lists stay text here, so that the parsing, and the refusal of bad
// values, happens in one place after the layout is known.
struct Arguments {
  std::string file;
  std::vector<std::string> targets;
  std::optional<std::string> targetsFile;
  std::optional<std::string> kinds;  // given empty, refused
  std::string base = "0";
  std::vector<std::string> within;
  std::string align = "2";
  std::string format = "text";
  std::optional<std::string> save;
  std::string layout = "auto";
  std::optional<std::string> odd;
  bool unrelocated = false;
  AnalysisArguments analysis;
  std::optional<std::string> where;
  bool sureOnly = false;
};

// Returns the whole list as text; the name "-" means standard input, read to its end.
std::string readTargetsFile(const std::string& name) {
  if (name == "-") {
    return {std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
  }
  std::FILE* file = std::fopen(name.c_str(), "rb");
  // Throws, so the code after a call to it runs only when there was no error.
  const auto refuse = [&](int error) {
    throw Refusal{texts::fill(cli_texts::kCannotReadTargets, {name, readFailureReason(error)})};
  };
  if (file == nullptr) refuse(errno);
  std::string text;
  char chunk[1 << 16];
  std::size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, n);
  // fread returns 0 both at the end of the file and on an error, so ferror tells them apart. errno
  // is copied before fclose, which may overwrite it.
  const int error = std::ferror(file) != 0 ? errno : 0;
  std::fclose(file);
  if (error != 0) refuse(error);
  return text;
}

// Needs the opened layout, because targets and ranges may be named relative to its sections.
// Throws Refusal at the first bad item.
RefsQuery queryFrom(const Arguments& args, const Layout& layout) {
  RefsOptions options;
  for (const std::string& t : args.targets) {
    const SectionTarget resolved = resolveSectionTarget(layout, t);
    if (!resolved.error.empty()) throw Refusal{resolved.error};
    options.targets.push_back(rangeOrRefuse(resolved.text));
  }
  if (args.targetsFile) {
    auto parsed = parseOffsetList(readTargetsFile(*args.targetsFile));
    if (auto* error = std::get_if<std::string>(&parsed)) {
      throw Refusal{texts::fill(cli_texts::kBadTargetsFile, {*args.targetsFile, *error})};
    }
    const auto& listed = std::get<std::vector<OffsetRange>>(parsed);
    // Targets from the file follow those of the command line; duplicates are not removed here.
    options.targets.insert(options.targets.end(), listed.begin(), listed.end());
  }
  options.kinds = args.kinds;
  options.base = args.base;
  // A hunk's places may be named H:OFFSET here too, range by range.
  for (const std::string& list : args.within) {
    // Rebuilds the list with each part resolved and the commas kept. For "1:10,2:20" the comma is
    // at 4, so the first part is characters 0 to 3, "1:10"; from becomes 5, and with no further
    // comma the rest, "2:20", is the last part.
    std::string resolved;
    for (std::size_t from = 0;;) {
      const auto comma = list.find(',', from);
      const SectionTarget part = resolveSectionTarget(
          layout,
          std::string_view(list).substr(from, comma == std::string::npos ? comma : comma - from));
      if (!part.error.empty()) throw Refusal{part.error};
      resolved += part.text;
      if (comma == std::string::npos) break;
      resolved += ',';
      from = comma + 1;
    }
    options.within.push_back(resolved);
  }
  options.align = args.align;
  auto query = refsQueryFromOptions(options);
  if (auto* error = std::get_if<std::string>(&query)) throw Refusal{*error};
  return std::get<RefsQuery>(std::move(query));
}

// CLI11's complaints, in the program's language.
// The user's entries, and an executable's own entry point beside them.
AnalysisArguments analysisWithEntry(const Arguments& args, const Layout& layout) {
  AnalysisArguments analysis = args.analysis;
  // The entry point is a seed for the analysis, so it is left out when a map file replaces the
  // analysis. The change is made on a copy, as the parsed arguments are const.
  if (layout.entry() && !analysis.mapFile) analysis.fileEntries.push_back(*layout.entry());
  return analysis;
}

// Chooses the message by CLI11's error name; a name not listed falls through to the general
// message, which carries CLI11's own text.
std::string argumentError(const CLI::ParseError& error) {
  const std::string what = error.what();
  if (error.get_name() == "RequiredError") return std::string(cli_texts::kNoImageFile);
  if (error.get_name() == "ExtrasError") return texts::fill(cli_texts::kExtraArguments, {what});
  if (error.get_name() == "ArgumentMismatch") {
    return texts::fill(cli_texts::kOptionWithoutValue, {what});
  }
  return texts::fill(cli_texts::kBadArguments, {what});
}

// The image is mapped, not copied: should another program cut the file short
// (or the disk fail) during the scan, reading the lost pages raises SIGBUS.
// Nothing has been saved by then, so the run ends with one clear line.
extern "C" void imageLostDuringRun(int /*signal*/) {
  const std::string_view line = cli_texts::kImageChangedDuringRun;
  // Only write and _exit are used, since a signal handler may call only async-signal-safe
  // functions; stdio and exit are not among them. Returning would retry the faulting read.
  [[maybe_unused]] const auto written = ::write(2, line.data(), line.size());
  ::_exit(2);
}

// Installs the SIGBUS handler for its lifetime and then puts the previous one back. It cannot be
// copied, as a second destructor would restore the old handler a second time.
class ImageLossGuard {
 public:
  ImageLossGuard() {
    struct sigaction action {};
    action.sa_handler = imageLostDuringRun;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGBUS, &action, &previous_);
  }
  ImageLossGuard(const ImageLossGuard&) = delete;
  ImageLossGuard& operator=(const ImageLossGuard&) = delete;
  ~ImageLossGuard() { ::sigaction(SIGBUS, &previous_, nullptr); }

 private:
  struct sigaction previous_ {};
};

// A Refusal: one line on stderr, exit 2, nothing scanned.
int run(const Arguments& args) {
  // Declared outside the try block so that the catch clauses can still print through it.
  CliWindowOps ops("", "", "", stderr);
  try {
    const auto format = refsFormatFromName(args.format);
    if (!format) {
      throw Refusal{texts::fill(cli_texts::kUnknownFormat, {args.format})};
    }
    auto asked = layoutOption(args.layout);
    if (auto* error = std::get_if<std::string>(&asked)) throw Refusal{*error};
    // The files are read (and an executable checked) before anything is
    // scanned; a raw image stays the mapped file itself.
    const ImageLossGuard guard;
    // Opened after the guard, so it is destroyed before it: the handler stays in place as long as
    // the image is held.
    auto opened = openLayout(args.file, args.odd, std::get<std::optional<LayoutKind>>(asked));
    if (auto* error = std::get_if<std::string>(&opened)) throw Refusal{*error};
    const OpenedLayout& files = std::get<OpenedLayout>(opened);
    const Layout& layout = files.layout();
    const LayoutRefsQuery query{queryFrom(args, layout), args.unrelocated};
    if (!files.note().empty()) ops.printLine(files.note());
    if (const std::string line = layoutLine(layout); !line.empty()) ops.printLine(line);
    const RefsColumns columns = refsColumnsFor(layout);
    RefFilter filter;
    filter.sureOnly = args.sureOnly;
    if (args.where) {
      auto where = parseWhereList(*args.where);
      if (auto* error = std::get_if<std::string>(&where)) throw Refusal{*error};
      filter.where = std::get<unsigned>(where);
    }
    // Uses the query's own base, so analysis and scan agree on addresses. Bad entries or an
    // unreadable map are refused here, before any output.
    auto planned =
        plannedCodeMap(layout.image(), query.query.base, analysisWithEntry(args, layout));
    if (auto* error = std::get_if<std::string>(&planned)) throw Refusal{*error};
    // The analysis runs beside the scan, or when the listing needs it where
    // no thread can be had; the listing waits for it. The work is passed as
    // a copy, which the second way still has when the first fails.
    std::future<m68k::CodeMap> analysing =
        std::async(std::launch::async | std::launch::deferred, std::get<CodeMapWork>(planned));
    // Declared before the evidence built from it, so it is destroyed after it.
    std::optional<m68k::CodeMap> codeMap;
    std::optional<RefEvidence> evidence;
    const auto evidenceWhenReady = [&]() -> const RefEvidence& {
      // A future's get may be called only once, so the result is kept and later calls return the
      // same evidence. get also rethrows whatever the analysis threw.
      if (!evidence) {
        codeMap.emplace(analysing.get());
        ops.printLine(analysisSummary(*codeMap, args.analysis.mapFile.has_value()));
        evidence.emplace(layout.image(), *codeMap, layout.relocates());
      }
      return *evidence;
    };

    // Lines go out a piece at a time, so the output never sits in memory
    // whole; it does for --save, which writes the file in one go. The header
    // goes with the first piece: a run that fails before it prints nothing.
    const std::string header = referencesHeader(*format, columns);
    bool headed = false;
    std::string saved;
    bool failed = false;
    const auto emit = [&](std::string_view text) {
      if (text.empty()) return;
      // After the first short write nothing more goes to stdout, and the failure is reported once
      // the scan ends.
      if (!failed && std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) {
        failed = true;
      }
      if (args.save) saved += text;
    };
    const auto write = [&](std::string_view piece) {
      if (!headed) {
        headed = true;
        emit(header);
      }
      emit(piece);
    };
    ReferenceWriter writer;
    writer.append = [&format, &columns](std::string& piece, const Reference& ref) {
      appendReference(piece, ref, *format, columns);
    };
    writer.write = write;
    const std::uint64_t found = runReferenceSource(
        judgedReferenceSource(layoutReferenceSource(layout, files.names(), query),
                              evidenceWhenReady, filter),
        ops, writer);
    // With no reference found no piece was written, so an empty one is sent to bring out the
    // header alone, on stdout and in the saved text.
    if (!headed) write({});
    // Buffered output may fail only when flushed, on a full disk for example, so the flush is
    // checked before success is reported. A failure returns ahead of the save, leaving the save
    // file unwritten.
    if (failed || std::fflush(stdout) != 0) {
      ops.printLine(cli_texts::kReferencesNotPrinted);
      return kRefusedOrFailed;
    }
    if (args.save) writeFileAtomically(*args.save, saved);
    return found == 0 ? kNothingFound : kFound;
  } catch (const Refusal& refusal) {
    ops.printLine(refusal.message);
  } catch (...) {
    ops.printLine(userMessageForCurrentException());
  }
  return kRefusedOrFailed;
}

}  // namespace

int runRefsCommand(int argc, char** argv) {
  Arguments args;
  const auto text = [](std::string_view view) { return std::string(view); };
  CLI::App app{text(cli_texts::kRefsDescription), text(cli_texts::kRefsProgramName)};
  app.add_option("FILE", args.file, text(cli_texts::kFileHelp))->required();
  app.add_option("TARGET", args.targets, text(cli_texts::kRefsTargetHelp));
  app.add_option("--targets", args.targetsFile, text(cli_texts::kRefsTargetsFileHelp));
  app.add_option("--kinds", args.kinds, text(cli_texts::kRefsKindsHelp));
  app.add_option("--base", args.base, text(cli_texts::kRefsBaseHelp))->capture_default_str();
  app.add_option("--within", args.within, text(cli_texts::kRefsWithinHelp));
  app.add_option("--align", args.align, text(cli_texts::kRefsAlignHelp))->capture_default_str();
  app.add_option("--format", args.format, text(cli_texts::kRefsFormatHelp))->capture_default_str();
  app.add_option("--save", args.save, text(cli_texts::kRefsSaveHelp));
  app.add_option("--layout", args.layout, text(cli_texts::kLayoutHelp))->capture_default_str();
  app.add_option("--odd", args.odd, text(cli_texts::kOddHelp));
  app.add_flag("--unrelocated", args.unrelocated, text(cli_texts::kUnrelocatedHelp));
  app.add_option("--where", args.where, text(cli_texts::kRefsWhereHelp));
  app.add_flag("--sure", args.sureOnly, text(cli_texts::kRefsSureHelp));
  addAnalysisOptions(app, args.analysis, true);

  try {
    // CallForHelp derives from ParseError, so its handler must come first; otherwise a request for
    // help would be reported as a bad argument with exit code 2.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& help) {
    return app.exit(help);
  } catch (const CLI::ParseError& error) {
    std::fprintf(stderr, "%s\n", argumentError(error).c_str());
    return kRefusedOrFailed;
  }
  return run(args);
}

}  // namespace corvalis
