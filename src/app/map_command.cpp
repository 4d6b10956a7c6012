/*
 * Lists the regions the code analysis finds in one image. The arguments go from the parser to run,
 * which checks the format and base, maps the file, analyses it and formats all regions into one
 * string before printing. Unlike the commands that throw refusals, run returns them through a
 * small lambda that prints the line and gives the exit code. The list goes to stdout and the
 * closing summary to stderr.
 */
#include "map_command.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>
#include <variant>

#include "analysis_arguments.h"
#include "cli_texts.h"
#include "image/mapped_file.h"
#include "image/texts.h"
#include "image/user_error.h"
#include "refs/analysis_input.h"

namespace corvalis {

namespace {

constexpr int kListed = 0;
constexpr int kRefusedOrFailed = 2;

struct Arguments {
  std::string file;
  std::string base = "0";
  std::string format = "text";
  AnalysisArguments analysis;
};

void printLine(std::string_view line) {
  // A string_view need not end in a zero byte, so its length is passed along.
  std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

int run(const Arguments& args) {
  const auto refuse = [](std::string_view message) {
    printLine(message);
    return kRefusedOrFailed;
  };
  try {
    // Checked before the file is opened, so a mistyped format costs no analysis.
    if (args.format != "text" && args.format != "jsonl") {
      return refuse(texts::fill(cli_texts::kUnknownMapFormat, {args.format}));
    }
    const auto base = parseBaseAddress(args.base);
    if (const auto* error = std::get_if<std::string>(&base)) return refuse(*error);
    auto loaded = mapImageFile(args.file);
    if (const auto* error = std::get_if<std::string>(&loaded)) return refuse(*error);
    // Refers into `loaded`, which must therefore live as long as the image is read.
    const MappedImage& image = std::get<MappedImage>(loaded);
    auto analysed = codeMapFor(image.bytes(), std::get<std::uint32_t>(base), args.analysis);
    if (const auto* error = std::get_if<std::string>(&analysed)) return refuse(*error);
    const auto& map = std::get<m68k::CodeMap>(analysed);
    // The choice has two outcomes because any name but text and jsonl was refused above.
    const std::string out =
        formatRegions(map.regions(), args.format == "text" ? MapFormat::Text : MapFormat::Jsonl);
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
      return refuse(cli_texts::kMapNotPrinted);
    }
    // Comes after the flush, so the summary appears only when the whole listing went out.
    printLine(analysisSummary(map, false));
    return kListed;
  } catch (...) {
    return refuse(userMessageForCurrentException());
  }
}

}  // namespace

int runMapCommand(int argc, char** argv) {
  Arguments args;
  const auto text = [](std::string_view view) { return std::string(view); };
  CLI::App app{text(cli_texts::kMapDescription), text(cli_texts::kMapProgramName)};
  app.add_option("FILE", args.file, text(cli_texts::kFileHelp))->required();
  app.add_option("--base", args.base, text(cli_texts::kMapBaseHelp))->capture_default_str();
  app.add_option("--format", args.format, text(cli_texts::kMapFormatHelp))->capture_default_str();
  addAnalysisOptions(app, args.analysis, false);
  try {
    // --help is thrown as CallForHelp, a kind of ParseError; its handler stands first so that it
    // exits with 0 and not as a refusal.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& help) {
    return app.exit(help);
  } catch (const CLI::ParseError& error) {
    printLine(texts::fill(cli_texts::kBadArguments, {error.what()}));
    return kRefusedOrFailed;
  }
  return run(args);
}

}  // namespace corvalis
