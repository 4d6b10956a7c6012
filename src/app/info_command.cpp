/*
 * Prints a description of how a file was read. The asked layout is turned into a kind, openLayout
 * reads the file or pair, and describe builds the whole text in memory from the resulting Layout
 * before anything goes to stdout. Errors and the layout's note go to stderr, so the description
 * can be piped on its own. Refusals here are returned as strings in variants, while file system
 * failures arrive as exceptions.
 */
#include "info_command.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <optional>
#include <string>

#include "cli_texts.h"
#include "image/user_error.h"
#include "layouts/layout_files.h"
#include "layouts/megadrive_header.h"
#include "refs/layout_refs.h"

namespace corvalis {

namespace {

struct Arguments {
  std::string file;
  std::string layout = "auto";
  std::optional<std::string> odd;
};

// Pads to at least eight digits and lets larger values grow: 1A0 gives 000001A0. A 64-bit value
// needs at most 16 digits and the closing zero, which fits in 24.
std::string hex8(std::uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%08llX", static_cast<unsigned long long>(value));
  return text;
}

// Gives decimal first, then hexadecimal: 512 becomes "512 байт (00000200)".
std::string size(std::uint64_t bytes) {
  return std::to_string(bytes) + " байт (" + hex8(bytes) + ")";
}

void describeSections(std::string& out, const Layout& layout) {
  if (layout.sections().empty()) return;
  out += layout.namesBySection() ? "Хунки:\n" : "Разделы:\n";
  for (std::size_t i = 0; i < layout.sections().size(); ++i) {
    const Section& s = layout.sections()[i];
    out += "  ";
    // Hunks are shown with their index, counted from 0, because places in such a layout are named
    // by section.
    if (layout.namesBySection()) out += std::to_string(i) + " ";
    out += s.name + "  " + hex8(s.start) + ", " + size(s.size);
    // A section with no bytes in the file gets no file position, as its fileStart would mean
    // nothing.
    if (s.fileSize != 0)
      out += ", в файле с " + hex8(s.fileStart) + ": " + std::to_string(s.fileSize) + " байт";
    out += "\n";
  }
}

void describeMegaDrive(std::string& out, const MegaDriveHeader& h) {
  out += "Заголовок Mega Drive:\n";
  out += "  Система: " + h.system + "\n";
  out += "  Авторские права: " + h.copyright + "\n";
  out += "  Название (Япония): " + h.domesticName + "\n";
  out += "  Название (мир): " + h.overseasName + "\n";
  out += "  Серийный номер: " + h.serial + "\n";
  out += "  Регион: " + h.region + "\n";
  out += "  Начало ПЗУ: " + hex8(h.romStart) + "\n";
  out += "  Конец ПЗУ: " + hex8(h.romEnd) + "\n";
  // Cyrillic letters take two bytes each in UTF-8, so the buffer is sized in bytes: with
  // four-digit sums this line needs a little over 100.
  char sums[160];
  std::snprintf(sums, sizeof sums,
                "  Контрольная сумма: записана %04X, подсчитана по 200..конец %04X, ",
                h.storedChecksum, h.computedChecksum);
  out += sums;
  // A mismatch is only reported; it does not change the exit code.
  out += h.storedChecksum == h.computedChecksum ? "совпадает\n" : "не совпадает\n";
}

// `fileSizes` must hold a size for each name in `files`, in the same order, since both are read by
// one index.
std::string describe(const OpenedLayout& files, const std::vector<std::uint64_t>& fileSizes) {
  const Layout& layout = files.layout();
  std::string out;
  for (std::size_t i = 0; i < files.names().size(); ++i) {
    out +=
        (i == 0 ? "Файл: " : "Второй файл: ") + files.names()[i] + ", " + size(fileSizes[i]) + "\n";
  }
  // layoutLine may have nothing to say about a layout; its plain title is printed then.
  const std::string line = layoutLine(layout);
  out += "Раскладка: " + (line.empty() ? std::string(layoutTitle(layout.kind())) : line) + "\n";
  out += "Образ: " + size(layout.image().size()) + "\n";
  describeSections(out, layout);
  // An entry point known to the layout wins. Only without one is the reset vector shown, and only
  // if the image is long enough to hold bytes 4 to 7.
  if (layout.entry()) {
    out += "Точка входа: " + hex8(*layout.entry());
    if (layout.namesBySection()) out += " (" + sectionPlaceText(layout, *layout.entry()) + ")";
    out += "\n";
  } else if (layout.image().size() >= 8) {
    const auto image = layout.image();
    // The 68000 stores longs high byte first, so 00 00 02 00 gives 00000200. Each shifted byte is
    // widened first because a byte of 80 or more shifted by 24 would not fit a signed int.
    const std::uint64_t reset = std::uint64_t{image[4]} << 24 | std::uint64_t{image[5]} << 16 |
                                std::uint64_t{image[6]} << 8 | image[7];
    out += "Точка входа (вектор сброса по адресу 4): " + hex8(reset) + "\n";
  }
  if (layout.relocates()) {
    out += "Перемещений в таблице: " + std::to_string(layout.relocations().size()) + "\n";
  }
  // The header is looked for in the image as the layout presents it, not in the raw file; nothing
  // is printed when none is found.
  if (const auto header = readMegaDriveHeader(layout.image())) describeMegaDrive(out, *header);
  return out;
}

int run(const Arguments& args) {
  try {
    auto asked = layoutOption(args.layout);
    if (auto* error = std::get_if<std::string>(&asked)) {
      std::fprintf(stderr, "%s\n", error->c_str());
      return 2;
    }
    auto opened = openLayout(args.file, args.odd, std::get<std::optional<LayoutKind>>(asked));
    if (auto* error = std::get_if<std::string>(&opened)) {
      std::fprintf(stderr, "%s\n", error->c_str());
      return 2;
    }
    const OpenedLayout& files = std::get<OpenedLayout>(opened);
    if (!files.note().empty()) std::fprintf(stderr, "%s\n", files.note().c_str());
    std::vector<std::uint64_t> sizes;
    // Sizes are taken from the files themselves, as the image may differ from them in length. The
    // order, FILE then --odd, is the one describe relies on. A failure throws and ends in the
    // handler below.
    sizes.push_back(std::filesystem::file_size(args.file));
    if (args.odd) sizes.push_back(std::filesystem::file_size(*args.odd));
    const std::string out = describe(files, sizes);
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
      return 2;
    }
    return 0;
  } catch (...) {
    std::fprintf(stderr, "%s\n", userMessageForCurrentException().c_str());
    return 2;
  }
}

}  // namespace

int runInfoCommand(int argc, char** argv) {
  Arguments args;
  const auto text = [](std::string_view view) { return std::string(view); };
  CLI::App app{text(cli_texts::kInfoDescription), text(cli_texts::kInfoProgramName)};
  app.add_option("FILE", args.file, text(cli_texts::kFileHelp))->required();
  app.add_option("--layout", args.layout, text(cli_texts::kLayoutHelp))->capture_default_str();
  app.add_option("--odd", args.odd, text(cli_texts::kOddHelp));
  try {
    // The help request is a ParseError too, so it is caught ahead of the general handler and
    // leaves through app.exit with code 0.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& help) {
    return app.exit(help);
  } catch (const CLI::ParseError& error) {
    std::fprintf(stderr, "%s\n",
                 error.get_name() == "RequiredError"
                     ? std::string(cli_texts::kNoImageFile).c_str()
                     : (std::string("Неверные аргументы: ") + error.what()).c_str());
    return 2;
  }
  return run(args);
}

}  // namespace corvalis
