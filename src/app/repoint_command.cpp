/*
 * Turns one command line into a planned move of a block inside an image and, unless it is a dry
 * run, into patch or image files. Parsed options land in Arguments, requestFrom turns them into a
 * RepointRequest, and run opens the layout, finds and marks the references, plans, prints the plan
 * to stdout and then writes. Helpers report trouble by throwing CommandRefusal, which run catches,
 * prints to stderr and turns into exit code 2. The order in run matters: output names and sizes
 * are checked before planning, and files are written after the plan has been printed and found
 * free of a refusal.
 */
#include "repoint_command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli_texts.h"
#include "command_support.h"
#include "evidence_options.h"
#include "image/saved_list.h"
#include "image/texts.h"
#include "image/user_error.h"
#include "layouts/layout_encode.h"
#include "layouts/layout_files.h"
#include "patch/ips_writer.h"
#include "patch/layout_output.h"
#include "patch/plan_evidence.h"
#include "patch/plan_format.h"
#include "patch/repoint_plan.h"
#include "patch_texts.h"
#include "refs/refs_evidence.h"
#include "refs/refs_options.h"

namespace corvalis {

namespace {

// Also the result of a dry run that the plan does not refuse, though nothing is written then.
constexpr int kWritten = 0;
constexpr int kRefused = 2;

// Holds option values mostly as raw text; requestFrom parses them, so a bad number or mode is
// reported as a refusal, not as a CLI11 error. An empty optional means the option was not given,
// which differs from an empty value. The initialisers double as the defaults that the help shows.
struct Arguments {
  std::string file;
  std::string layout = "auto";
  std::optional<std::string> odd;
  std::string block;
  std::string dest;
  bool copy = false;
  std::optional<std::string> kinds;
  std::string base = "0";
  EvidenceOptions evidence;
  std::optional<std::string> where;
  bool skipUnsure = false;
  // Two flags rather than one, so that requestFrom can tell "neither given" from --data and can
  // refuse both together.
  bool code = false;
  bool data = false;
  std::string fill = "FF";
  bool force = false;
  std::string checksum = "auto";
  std::optional<std::string> patch;
  std::optional<std::string> out;
  bool dryRun = false;
  std::string format = "text";
};

enum class PatchKind { Ips, Bps };

// Chooses the patch format by extension in either case: "ROM.IPS" gives Ips, while "rom" or
// "rom.zip" is refused. The lambda takes unsigned char because std::tolower is undefined for
// negative char values.
PatchKind patchKindOf(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (ext == ".ips") return PatchKind::Ips;
  if (ext == ".bps") return PatchKind::Bps;
  throw CommandRefusal{"Неизвестный вид патча «" + path +
                       "»: имя должно кончаться на .ips или .bps"};
}

// A pair's second file is written beside the first: "new.bin" and
// "new-odd.bin", "rom.ips" and "rom-odd.ips".
std::filesystem::path oddOutputPath(const std::filesystem::path& path) {
  // Only the last extension is split off, so "v1.2.bin" becomes "v1.2-odd.bin". A name without a
  // directory stays relative, as the parent path is then empty.
  return path.parent_path() / (path.stem().string() + "-odd" + path.extension().string());
}

// What --patch or --out names: one file, or two for a pair.
std::vector<std::filesystem::path> outputPaths(const std::string& path, LayoutKind kind) {
  // The order is relied on: writeOutputs matches these paths by index with the encoded files and
  // patches.
  std::vector<std::filesystem::path> out{path};
  if (kind == LayoutKind::Pair) out.push_back(oddOutputPath(path));
  return out;
}

// Size of each written file, as opposed to the image: for an image of 0x100000 bytes, Smd gives
// 0x100200 and each half of a Pair 0x80000.
std::uint64_t fileSizeOf(LayoutKind kind, std::uint64_t imageSize) {
  if (kind == LayoutKind::Smd) return imageSize + 512;
  if (kind == LayoutKind::Pair) return imageSize / 2;
  return imageSize;
}

std::string shownPaths(const std::string& path, LayoutKind kind) {
  std::string out;
  for (const auto& each : outputPaths(path, kind)) {
    out += (out.empty() ? "«" : " и «") + each.string() + "»";
  }
  return out;
}

RepointRequest requestFrom(const Arguments& args) {
  RepointRequest request;
  // The parsers used here return a variant whose std::string alternative is the error text, so
  // each result is tested for a string before the value is taken.
  auto block = parseOffsetRange(args.block);
  if (auto* error = std::get_if<std::string>(&block)) throw CommandRefusal{"Блок: " + *error};
  request.block = std::get<OffsetRange>(block);
  request.dest = hexOrRefuse(args.dest, "Место назначения");

  // Borrows the option parser of the refs command to read --kinds and --base, so both commands
  // accept the same spellings. The block stands in as the target; just kinds and base are taken
  // from the query.
  RefsOptions options;
  options.targets = {request.block};
  options.kinds = args.kinds;
  options.base = args.base;
  auto query = refsQueryFromOptions(options);
  if (auto* error = std::get_if<std::string>(&query)) throw CommandRefusal{*error};
  request.kinds = std::get<RefsQuery>(query).kinds;
  request.base = std::get<RefsQuery>(query).base;

  request.copy = args.copy;
  if (args.where) {
    auto where = parseWhereNames(*args.where);
    if (auto* error = std::get_if<std::string>(&where)) throw CommandRefusal{*error};
    request.accepted = std::get<std::vector<RefWhere>>(std::move(where));
  }
  request.skipUnsure = args.skipUnsure;
  if (args.code && args.data) throw CommandRefusal{"Укажите что-то одно: --code или --data"};
  // With neither flag request.code keeps its default, which leaves the question open for the
  // planner; otherwise --code stores true and --data false.
  if (args.code || args.data) request.code = args.code;
  const std::uint32_t fill = hexOrRefuse(args.fill, "Байт заполнения");
  // Checked on the wide value before the cast, which would silently turn 100 (hex) into 0.
  if (fill > 0xFF) throw CommandRefusal{"Байт заполнения «" + args.fill + "» больше FF"};
  request.fill = static_cast<std::uint8_t>(fill);
  request.force = args.force;
  if (args.checksum == "auto") {
    request.checksum = ChecksumMode::Auto;
  } else if (args.checksum == "on") {
    request.checksum = ChecksumMode::On;
  } else if (args.checksum == "off") {
    request.checksum = ChecksumMode::Off;
  } else {
    throw CommandRefusal{"Неверный режим контрольной суммы «" + args.checksum +
                         "»: допустимы auto, on, off"};
  }
  return request;
}

// Builds the closing line for stderr. The rewritten count is always given, the others only when
// they are not zero. A dry run returns before any output name is mentioned, even if --patch or
// --out was passed.
std::string verdictOf(const RepointPlan& plan, const Arguments& args, LayoutKind kind) {
  std::string counts = "переписать ссылок: " + std::to_string(plan.rewritten);
  // A written run got this far only with --skip-unsure and --force: those
  // references stay as they were.
  if (plan.unsure > 0) counts += ", не уверен (оставлены как есть): " + std::to_string(plan.unsure);
  if (plan.cannot > 0) counts += ", нельзя (оставлены как есть): " + std::to_string(plan.cannot);
  if (plan.blockEnds > 0) counts += ", конец блока: " + std::to_string(plan.blockEnds);
  if (plan.checksumFixed) counts += ", контрольная сумма пересчитана";
  if (args.dryRun) return "Пробный прогон, ничего не записано: " + counts;
  std::string written;
  const bool two = kind == LayoutKind::Pair;
  if (args.patch) written += (two ? "патчи " : "патч ") + shownPaths(*args.patch, kind);
  if (args.out) {
    // The comma appears when a patch was named first. Wrapping the noun in std::string makes the
    // additions string concatenation instead of arithmetic on two literals.
    written += (written.empty() ? "" : ", ") + std::string(two ? "файлы " : "образ ") +
               shownPaths(*args.out, kind);
  }
  return "Записано (" + written + "): " + counts;
}

// Every byte is made before the first file is written: a patch IPS cannot
// hold refuses the run with nothing written.
void writeOutputs(const Arguments& args, LayoutKind kind,
                  const std::vector<std::span<const std::uint8_t>>& inputs,
                  const std::vector<std::uint8_t>& image) {
  auto encoded = newLayoutFiles(kind, image, inputs.front());
  if (auto* error = std::get_if<std::string>(&encoded)) throw CommandRefusal{*error};
  const auto& newFiles = std::get<std::vector<FileBytes>>(encoded);
  std::vector<std::pair<std::filesystem::path, std::string>> writes;
  if (args.patch) {
    // Patches go from the input files to the newly encoded ones, file by file, so a pair yields
    // two. The patch name was already accepted in run, so patchKindOf does not throw here.
    auto patches = layoutPatches(inputs, newFiles, patchKindOf(*args.patch) == PatchKind::Bps);
    if (auto* error = std::get_if<std::string>(&patches)) throw CommandRefusal{*error};
    const auto paths = outputPaths(*args.patch, kind);
    auto& bytes = std::get<std::vector<std::string>>(patches);
    for (std::size_t i = 0; i < paths.size(); ++i)
      writes.emplace_back(paths[i], std::move(bytes[i]));
  }
  if (args.out) {
    const auto paths = outputPaths(*args.out, kind);
    for (std::size_t i = 0; i < paths.size(); ++i) {
      writes.emplace_back(paths[i], std::string(newFiles[i].begin(), newFiles[i].end()));
    }
  }
  for (const auto& [path, bytes] : writes) writeFileAtomically(path, bytes);
}

int run(const Arguments& args) {
  try {
    // Options that can be judged without the image are checked first, so a mistyped format or
    // patch name is refused before openLayout touches the file.
    const auto format = refsFormatFromName(args.format);
    if (!format) throw CommandRefusal{texts::fill(cli_texts::kUnknownFormat, {args.format})};
    if (!args.patch && !args.out && !args.dryRun) {
      throw CommandRefusal{"Укажите, что записать: --patch, --out или --dry-run"};
    }
    std::optional<PatchKind> patchKind;
    if (args.patch) patchKind = patchKindOf(*args.patch);
    RepointRequest request = requestFrom(args);
    auto asked = layoutOption(args.layout);
    if (auto* error = std::get_if<std::string>(&asked)) throw CommandRefusal{*error};
    auto opened = openLayout(args.file, args.odd, std::get<std::optional<LayoutKind>>(asked));
    if (auto* error = std::get_if<std::string>(&opened)) throw CommandRefusal{*error};
    // files refers into the variant opened, and image is a span that owns nothing, so opened has
    // to stay alive and unmoved until the outputs are written.
    const OpenedLayout& files = std::get<OpenedLayout>(opened);
    const MappedImageGuard guard;
    const Layout& layout = files.layout();
    const LayoutKind kind = layout.kind();
    const std::span<const std::uint8_t> image = layout.image();
    // Notes, warnings and the verdict go to stderr, leaving stdout to the plan so that its output
    // can be piped.
    if (!files.note().empty()) std::fprintf(stderr, "%s\n", files.note().c_str());
    if (const std::string line = layoutLine(layout); !line.empty()) {
      std::fprintf(stderr, "%s\n", line.c_str());
    }
    // Naming an output refuses such a layout even together with --dry-run; a dry run without
    // --patch and --out goes on to the plan.
    if ((args.patch || args.out) && !isEncodable(kind)) {
      throw CommandRefusal{"Исполняемый файл (" + std::string(layoutTitle(kind)) +
                           ") не записать заново: его образ — не байты файла (заголовок, "
                           "перемещения, bss); доступен только --dry-run"};
    }
    // The unit depends on the layout, so requestFrom could not set it; it has to be in place
    // before the request is checked.
    request.sizeUnit = imageSizeUnit(kind);
    if (auto error = checkRepointRequest(image, request)) throw CommandRefusal{*error};
    // Both names of a pair are compared with both inputs, since the derived "-odd" name could also
    // hit a source file.
    for (const auto* output : {&args.patch, &args.out}) {
      if (!*output) continue;
      for (const auto& path : outputPaths(**output, kind)) {
        checkOutputPath(path, args.file);
        if (args.odd) checkOutputPath(path, *args.odd);
      }
    }
    const std::uint64_t newSize = request.newSize(image.size());
    // The limit applies to each file, not to the image: a 20 MiB pair makes two 10 MiB files and
    // passes. Without --patch the empty optional compares unequal to Ips.
    if (patchKind == PatchKind::Ips && fileSizeOf(kind, newSize) > kIpsMaxSize) {
      throw CommandRefusal{"Файл больше 16 МиБ не описать патчем IPS: выберите .bps"};
    }
    // 0x200 is 512 bytes, and the message gives the size in hex. Just the explicit "on" is refused
    // here; "auto" goes on to the planner.
    if (request.checksum == ChecksumMode::On && newSize < 0x200) {
      throw CommandRefusal{"Образ меньше 200 байт: в нём нет заголовка Mega Drive"};
    }
    auto evidence = Evidence::fromOptions(args.evidence, image, request.base, &layout);
    if (auto* error = std::get_if<std::string>(&evidence)) throw CommandRefusal{*error};

    PlanReferences refs = findPlanReferences(image, request);
    // Iterates over pointers so the marks land in refs itself, not in copies. Marking and
    // addCodeFacts both come before planRepoint, which gets the completed lists.
    for (auto* list : {&refs.intoBlock, &refs.intoDest, &refs.outOfBlock}) {
      std::get<Evidence>(evidence).mark(*list);
    }
    addCodeFacts(image, std::get<Evidence>(evidence).map(), request, refs);
    auto planned = planRepoint(image, request, refs);
    if (auto* error = std::get_if<std::string>(&planned)) throw CommandRefusal{*error};
    const RepointPlan& plan = std::get<RepointPlan>(planned);

    // The plan is printed before its refusal is examined, so the user sees the references behind a
    // refusal. A failed write or flush of stdout ends the run before a file is written.
    const std::string text = formatPlan(plan, *format);
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
        std::fflush(stdout) != 0) {
      throw CommandRefusal{"Не удалось вывести план"};
    }
    for (const std::string& warning : plan.warnings) std::fprintf(stderr, "%s\n", warning.c_str());
    // Applies to dry runs too, so a dry run returns 2 for a plan that a real run would refuse.
    if (!plan.refusal.empty()) throw CommandRefusal{"Отказ, ничего не записано: " + plan.refusal};
    if (!args.dryRun) writeOutputs(args, kind, files.fileBytes(), plan.image);
    std::fprintf(stderr, "%s\n", verdictOf(plan, args, kind).c_str());
    return kWritten;
  } catch (const CommandRefusal& refusal) {
    std::fprintf(stderr, "%s\n", refusal.message.c_str());
  } catch (...) {
    // Has to be called inside the handler, where the current exception is still available. Both
    // handlers fall through to kRefused, so failures do not escape as exceptions.
    std::fprintf(stderr, "%s\n", userMessageForCurrentException().c_str());
  }
  return kRefused;
}

}  // namespace

// Binds each option to a field of args, which CLI11 fills during parse. FILE, BLOCK and DEST are
// positional and are matched in the order they are added here, so moving those calls changes the
// command line.
int runRepointCommand(int argc, char** argv) {
  Arguments args;
  const auto text = [](std::string_view view) { return std::string(view); };
  CLI::App app{text(patch_texts::kRepointDescription), text(patch_texts::kRepointProgramName)};
  app.add_option("FILE", args.file, text(patch_texts::kFileHelp))->required();
  // capture_default_str reads the field now, so the help shows the initialiser from Arguments.
  app.add_option("--layout", args.layout, text(cli_texts::kLayoutHelp))->capture_default_str();
  app.add_option("--odd", args.odd, text(cli_texts::kOddHelp));
  app.add_option("BLOCK", args.block, text(patch_texts::kBlockHelp))->required();
  app.add_option("DEST", args.dest, text(patch_texts::kDestHelp))->required();
  app.add_flag("--copy", args.copy, text(patch_texts::kCopyHelp));
  app.add_option("--kinds", args.kinds, text(patch_texts::kKindsHelp));
  app.add_option("--base", args.base, text(patch_texts::kBaseHelp))->capture_default_str();
  app.add_option("--entry", args.evidence.entries, text(patch_texts::kEntryHelp));
  app.add_option("--entries", args.evidence.entriesFile, text(patch_texts::kEntriesHelp));
  app.add_option("--map", args.evidence.map, text(patch_texts::kMapHelp));
  app.add_option("--where", args.where, text(patch_texts::kWhereHelp));
  app.add_flag("--skip-unsure", args.skipUnsure, text(patch_texts::kSkipUnsureHelp));
  app.add_flag("--code", args.code, text(patch_texts::kCodeHelp));
  app.add_flag("--data", args.data, text(patch_texts::kDataHelp));
  app.add_option("--fill", args.fill, text(patch_texts::kRepointFillHelp))->capture_default_str();
  app.add_flag("--force", args.force, text(patch_texts::kForceHelp));
  app.add_option("--checksum", args.checksum, text(patch_texts::kChecksumHelp))
      ->capture_default_str();
  app.add_option("--patch", args.patch, text(patch_texts::kPatchHelp));
  app.add_option("--out", args.out, text(patch_texts::kOutHelp));
  app.add_flag("--dry-run", args.dryRun, text(patch_texts::kDryRunHelp));
  app.add_option("--format", args.format, text(patch_texts::kFormatHelp))->capture_default_str();
  try {
    // CallForHelp derives from ParseError, so its handler must come first; otherwise a request for
    // help would be reported as an argument error with code 2.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& help) {
    return app.exit(help);
  } catch (const CLI::ParseError& error) {
    std::fprintf(stderr, "%s\n", commandArgumentError(error).c_str());
    return kRefused;
  }
  return run(args);
}

}  // namespace corvalis
