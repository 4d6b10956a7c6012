#pragma once

#include <string_view>

// Every text corvalis-find shows besides the engine's own: its help and the
// failures only a command line has.
namespace corvalis::cli_texts {

inline constexpr std::string_view kProgramName = "corvalis-find";
inline constexpr std::string_view kDescription =
    "Lists the stored references (pointers) that lead to ADDRESS in a Motorola 68000 image.\n"
    "Prints the result list on stdout and every message on stderr.\n"
    "Exit code: 0 with matches, 1 with none, 2 when the run was refused or failed.";
inline constexpr std::string_view kSearchHelp =
    "The search to run (see corvalis-find(1) for what each finds)";
inline constexpr std::string_view kFileHelp = "The image to search (read only, never written)";
inline constexpr std::string_view kAddressHelp =
    "Target offset in the file, hexadecimal, no prefix";
inline constexpr std::string_view kDepthHelp =
    "Depth: entries a relative search examines (decimal)";
inline constexpr std::string_view kReachHelp = "Upward reach of down32 (hexadecimal)";
inline constexpr std::string_view kSaveHelp =
    "Also write the list to this file (Windows-1251, CR LF line ends)";

inline constexpr std::string_view kListNotPrinted = "Не удалось вывести список указателей";
inline constexpr std::string_view kUnknownSearch = "Неизвестный поиск «{}»";

}  // namespace corvalis::cli_texts
