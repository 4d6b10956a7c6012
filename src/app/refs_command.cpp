#include "refs_command.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <new>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "cli_window_ops.h"
#include "image/mapped_file.h"
#include "image/saved_list.h"
#include "image/user_error.h"
#include "search/refs.h"
#include "search/refs_format.h"
#include "search/refs_options.h"

namespace corvalis {

namespace {

constexpr int kFound = 0;
constexpr int kNothingFound = 1;
constexpr int kRefusedOrFailed = 2;

struct Arguments {
  std::string file;
  std::vector<std::string> targets;
  std::optional<std::string> targetsFile;
  std::string kinds;
  std::string base = "0";
  std::vector<std::string> within;
  std::string align = "2";
  std::string format = "text";
  std::optional<std::string> save;
};

// A refusal: one line on stderr, exit 2, nothing scanned.
struct Refusal {
  std::string message;
};

OffsetRange rangeOrRefuse(std::string_view text) {
  auto parsed = parseOffsetRange(text);
  if (auto* error = std::get_if<std::string>(&parsed)) throw Refusal{*error};
  return std::get<OffsetRange>(parsed);
}

std::string readTargetsFile(const std::string& name) {
  if (name == "-") {
    return {std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
  }
  std::FILE* file = std::fopen(name.c_str(), "rb");
  const auto refuse = [&](int error) {
    const char* reason = error == ENOENT   ? "файл не найден"
                         : error == EACCES ? "нет прав на чтение"
                         : error == EISDIR ? "это папка, а не файл"
                                           : std::strerror(error);
    throw Refusal{"Не удалось прочитать файл целей «" + name + "»: " + reason};
  };
  if (file == nullptr) refuse(errno);
  std::string text;
  char chunk[1 << 16];
  std::size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, n);
  const int error = std::ferror(file) != 0 ? errno : 0;
  std::fclose(file);
  if (error != 0) refuse(error);
  return text;
}

RefsQuery queryFrom(const Arguments& args) {
  RefsOptions options;
  for (const std::string& t : args.targets) options.targets.push_back(rangeOrRefuse(t));
  if (args.targetsFile) {
    auto parsed = parseOffsetList(readTargetsFile(*args.targetsFile));
    if (auto* error = std::get_if<std::string>(&parsed)) {
      throw Refusal{"Файл целей «" + *args.targetsFile + "», " + *error};
    }
    const auto& listed = std::get<std::vector<OffsetRange>>(parsed);
    options.targets.insert(options.targets.end(), listed.begin(), listed.end());
  }
  options.kinds = args.kinds;
  options.base = args.base;
  options.within = args.within;
  options.align = args.align;
  auto query = refsQueryFromOptions(options);
  if (auto* error = std::get_if<std::string>(&query)) throw Refusal{*error};
  return std::get<RefsQuery>(std::move(query));
}

// CLI11's complaints, in the program's language.
std::string argumentError(const CLI::ParseError& error) {
  const std::string what = error.what();
  if (error.get_name() == "RequiredError") return "Не указан файл образа";
  if (error.get_name() == "ExtrasError") return "Лишние аргументы: " + what;
  if (error.get_name() == "ArgumentMismatch") return "У параметра нет значения: " + what;
  return "Неверные аргументы: " + what;
}

int run(const Arguments& args) {
  CliWindowOps ops("", "", "", stderr);
  try {
    const RefsQuery query = queryFrom(args);
    const auto format = refsFormatFromName(args.format);
    if (!format) {
      throw Refusal{"Неверный формат «" + args.format + "»: допустимы text, jsonl, csv"};
    }
    auto loaded = mapImageFile(args.file);
    if (auto* error = std::get_if<std::string>(&loaded)) throw Refusal{*error};
    const MappedImage& image = std::get<MappedImage>(loaded);

    // Lines go out a piece at a time, so the output never sits in memory
    // whole; it does for --save, which writes the file in one go.
    std::string piece(referencesHeader(*format));
    std::string saved;
    bool failed = false;
    const auto flush = [&] {
      if (!failed && std::fwrite(piece.data(), 1, piece.size(), stdout) != piece.size()) {
        failed = true;
      }
      if (args.save) saved += piece;
      piece.clear();
    };
    constexpr std::size_t kPiece = std::size_t{1} << 18;
    const std::uint64_t found =
        runReferenceSearch(image.bytes(), query, ops, [&](const Reference& ref) {
          appendReference(piece, ref, *format);
          if (piece.size() >= kPiece) flush();
        });
    flush();
    if (failed || std::fflush(stdout) != 0) {
      ops.printLine("Не удалось вывести список ссылок");
      return kRefusedOrFailed;
    }
    if (args.save) writeFileAtomically(*args.save, saved);
    return found == 0 ? kNothingFound : kFound;
  } catch (const Refusal& refusal) {
    ops.printLine(refusal.message);
  } catch (const UserError& error) {
    ops.printLine(errorBoxText(error.what()));
  } catch (const std::bad_alloc&) {
    ops.printLine(errorBoxText("Не хватает памяти"));
  }
  return kRefusedOrFailed;
}

}  // namespace

int runRefsCommand(int argc, char** argv) {
  Arguments args;
  CLI::App app{
      "Lists every stored reference to the TARGETs in a Motorola 68000 image: absolute pointers,\n"
      "PC-relative operands, branches and self-relative displacements, sorted by target.\n"
      "Exit code: 0 with references, 1 with none, 2 when the run was refused or failed.",
      "corvalis-find refs"};
  app.add_option("FILE", args.file, "The image to search (read only, never written)")->required();
  app.add_option("TARGET", args.targets,
                 "A file offset (1F3A0) or an inclusive range (1F000-1FFFF), hexadecimal");
  app.add_option("--targets", args.targetsFile,
                 "Read more targets from this file (- for stdin), one a line; # starts a comment");
  app.add_option("--kinds", args.kinds,
                 "Kinds, comma-separated: abs32, abs24, absw, pc, branch, disp16, disp32 "
                 "(default: all but abs24)");
  app.add_option("--base", args.base,
                 "68000 address of the file's first byte, hexadecimal; for abs32, abs24, absw")
      ->capture_default_str();
  app.add_option("--within", args.within,
                 "Search only these offsets: ranges as for targets, comma-separated");
  app.add_option("--align", args.align, "2: data at even offsets only; 1: at odd ones too")
      ->capture_default_str();
  app.add_option("--format", args.format, "text, jsonl or csv")->capture_default_str();
  app.add_option("--save", args.save, "Also write the output to this file (UTF-8, LF line ends)");

  try {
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
