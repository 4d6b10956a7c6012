/*
 * Keeps the wording of the command line in one place, as inline constants that all including
 * sources share. Help and descriptions are in English, failure messages in Russian. A {} stands
 * for a value put in by the caller, as analysis_arguments.cpp does with texts::fill, so the number
 * and order of placeholders must agree with the values passed there. Messages have no line end of
 * their own, except the one meant for a signal handler; CliWindowOps::printLine adds it for what
 * it prints.
 */
#pragma once

#include <string_view>

// Every text corvalis-find shows besides the engine's own: its help and the
// failures only a command line has.
namespace corvalis::cli_texts {

inline constexpr std::string_view kProgramName = "corvalis-find";
// The exit codes are a promise to scripts: refs states the same three meanings in its own
// description, so the two texts have to change together.
inline constexpr std::string_view kDescription =
    "Lists the stored references (pointers) that lead to ADDRESS in a Motorola 68000 image.\n"
    "Prints the result list on stdout and every message on stderr.\n"
    "Exit code: 0 with matches, 1 with none, 2 when the run was refused or failed.";
inline constexpr std::string_view kSearchHelp =
    "The search to run (see corvalis-find(1) for what each finds)";
inline constexpr std::string_view kFileHelp = "The image to search (read only, never written)";
inline constexpr std::string_view kAddressHelp =
    "Target offset in the file, hexadecimal, no prefix";
// Decimal, unlike the address and the reach: 100 typed here is one hundred, while 100 as an
// address is offset 256.
inline constexpr std::string_view kDepthHelp =
    "Depth: entries a relative search examines (decimal)";
inline constexpr std::string_view kReachHelp = "Upward reach of down32 (hexadecimal)";
// Differs from the file refs saves, which is UTF-8 with LF, so the two help texts cannot be
// merged.
inline constexpr std::string_view kSaveHelp =
    "Also write the list to this file (Windows-1251, CR LF line ends)";

inline constexpr std::string_view kListNotPrinted = "Не удалось вывести список указателей";
inline constexpr std::string_view kUnknownSearch = "Неизвестный поиск «{}»";

// corvalis-find refs.
inline constexpr std::string_view kRefsDescription =
    "Lists every stored reference to the TARGETs in a Motorola 68000 image: absolute pointers,\n"
    "PC-relative operands, branches and self-relative displacements, sorted by target.\n"
    "Exit code: 0 with references, 1 with none, 2 when the run was refused or failed.";
inline constexpr std::string_view kRefsProgramName = "corvalis-find refs";
// Both ends count: 1F000-1FFFF covers 0x1000 offsets, that is 4096.
inline constexpr std::string_view kRefsTargetHelp =
    "A file offset (1F3A0) or an inclusive range (1F000-1FFFF), hexadecimal";
inline constexpr std::string_view kRefsTargetsFileHelp =
    "Read more targets from this file (- for stdin), one a line; # starts a comment";
inline constexpr std::string_view kRefsKindsHelp =
    "Kinds, comma-separated: abs32, abs24, absw, pc, branch, disp16, disp32 "
    "(default: all but abs24)";
inline constexpr std::string_view kRefsBaseHelp =
    "68000 address of the file's first byte, hexadecimal; for abs32, abs24, absw";
inline constexpr std::string_view kRefsWithinHelp =
    "Search only these offsets: ranges as for targets, comma-separated";
// The 68000 reads words and longs at even addresses only, so data at odd offsets matters just
// where code picks it up byte by byte.
inline constexpr std::string_view kRefsAlignHelp =
    "2: data at even offsets only; 1: at odd ones too";
// The accepted names appear again in kUnknownFormat; a new format must be added to both. The map
// command has its own pair, without csv.
inline constexpr std::string_view kRefsFormatHelp = "text, jsonl or csv";
inline constexpr std::string_view kRefsSaveHelp =
    "Also write the output to this file (UTF-8, LF line ends)";

inline constexpr std::string_view kLayoutHelp =
    "How the file holds the image: auto, raw, smd, swap, pair, prg, hunk (see corvalis-find(1))";
// The bytes alternate: image offset 0 comes from FILE, offset 1 from this file, offset 2 from FILE
// again.
inline constexpr std::string_view kOddHelp =
    "The second file of a pair: FILE holds the even bytes, this one the odd ones";
// A loader adjusts only the longs its relocation table names, so any other long that looks like a
// pointer may be a chance match.
inline constexpr std::string_view kUnrelocatedHelp =
    "In an executable, also list abs32 longs its relocation table does not name";

inline constexpr std::string_view kInfoDescription =
    "Shows how FILE is read as a 68000 image: layout, sizes, sections or hunks, entry point,\n"
    "and a Mega Drive header's fields with its checksum checked.";
inline constexpr std::string_view kInfoProgramName = "corvalis-find info";
// The code analysis (refs and map).
inline constexpr std::string_view kEntryHelp =
    "68000 addresses where code starts, hexadecimal, base included, comma-separated";
// Adds to --entry and does not replace it: plannedCodeMap gathers both into one list.
inline constexpr std::string_view kEntriesHelp =
    "Read more entry addresses from this file, one a line; # starts a comment";
inline constexpr std::string_view kMapFileHelp =
    "Take the code, tables and data from this map (as `map` writes it) instead of analysing";
inline constexpr std::string_view kRefsWhereHelp =
    "List only references standing here: code, table, data, inside, comma-separated";
inline constexpr std::string_view kRefsSureHelp = "List only references the analysis makes certain";
inline constexpr std::string_view kMapDescription =
    "Lists the regions of a Motorola 68000 image that the code analysis finds: code, tables\n"
    "and data, in order, each with its first and last offset.";
inline constexpr std::string_view kMapProgramName = "corvalis-find map";
inline constexpr std::string_view kMapFormatHelp = "text or jsonl";
// With -1C the first byte has address FFFFFFE4, and the byte at offset 1C has address 0.
inline constexpr std::string_view kMapBaseHelp =
    "68000 address of the file's first byte, hexadecimal (-1C: 2^32 - 1C)";
// The placeholder takes the text as typed, sign included. A range gets this message too, even one
// with equal ends.
inline constexpr std::string_view kBadBase =
    "Неверная база «{}»: нужно одно шестнадцатеричное число не больше FFFFFFFF, можно со знаком "
    "минус";
inline constexpr std::string_view kUnknownMapFormat = "Неверный формат «{}»: допустимы text, jsonl";
inline constexpr std::string_view kMapNotPrinted = "Не удалось вывести карту";
// The file name comes first, then the system's reason.
inline constexpr std::string_view kCannotReadEntries =
    "Не удалось прочитать файл точек входа «{}»: {}";
// The comma lets the parser's own message continue the sentence, so that message has to read as
// its second half. kBadMap is built the same way.
inline constexpr std::string_view kBadEntries = "Файл точек входа «{}», {}";
inline constexpr std::string_view kCannotReadMap = "Не удалось прочитать карту «{}»: {}";
inline constexpr std::string_view kBadMap = "Карта «{}», {}";
// Returned before the map file is opened, so it comes up even when that file cannot be read.
inline constexpr std::string_view kMapAndEntries =
    "Карта (--map) уже говорит, где код: точки входа (--entry, --entries) с ней не указываются";

inline constexpr std::string_view kCannotReadTargets = "Не удалось прочитать файл целей «{}»: {}";
inline constexpr std::string_view kBadTargetsFile = "Файл целей «{}», {}";
inline constexpr std::string_view kUnknownFormat =
    "Неверный формат «{}»: допустимы text, jsonl, csv";
inline constexpr std::string_view kReferencesNotPrinted = "Не удалось вывести список ссылок";
// Written from a signal handler when the mapped image shrinks under the
// scan, so it is one fixed line.
inline constexpr std::string_view kImageChangedDuringRun =
    "Файл образа изменился или стал нечитаемым во время поиска: поиск прерван\n";
inline constexpr std::string_view kNoImageFile = "Не указан файл образа";
inline constexpr std::string_view kExtraArguments = "Лишние аргументы: {}";
inline constexpr std::string_view kOptionWithoutValue = "У параметра нет значения: {}";
inline constexpr std::string_view kBadArguments = "Неверные аргументы: {}";

}  // namespace corvalis::cli_texts
