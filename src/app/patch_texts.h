/*
 * Keeps the help texts of the free and repoint subcommands in one place, apart from the code that
 * registers the options. They are compile-time string views; runFreeCommand copies each one it
 * uses into a std::string for CLI11. The texts state ranges, defaults and exit codes that the code
 * decides, so a change there has to be made here too.
 */
#pragma once

#include <string_view>

// The help of corvalis-find free and repoint.
namespace corvalis::patch_texts {

// Spelled out in both words because the subcommand receives argv[0] as just "free".
inline constexpr std::string_view kFreeProgramName = "corvalis-find free";
// Adjacent literals join without a gap, so each line break is written by hand. The exit codes
// named here are those run returns in free_command.cpp.
inline constexpr std::string_view kFreeDescription =
    "Lists the runs of one byte value (00 and FF by default) that no reference leads into:\n"
    "space a moved block may use. Exit code: 0 with runs, 1 with none, 2 when refused.";
inline constexpr std::string_view kRepointProgramName = "corvalis-find repoint";
inline constexpr std::string_view kRepointDescription =
    "Moves (or copies) BLOCK to DEST and rewrites every reference into it, writing a patch\n"
    "or a new image; the input is never written. Prints the plan on stdout, the verdict last\n"
    "on stderr. A file read through --layout smd, swap or pair is written (and patched) in that\n"
    "layout; an executable (prg, hunk) only plans (--dry-run).\n"
    "Exit code: 0 when written (or a dry run), 2 when refused.";

inline constexpr std::string_view kFileHelp = "The image (read only, never written)";
// With a base of 200, the byte at file offset 10 has the address 210.
inline constexpr std::string_view kBaseHelp = "68000 address of the file's first byte, hexadecimal";
// One offset per use; free collects repeated uses into a list.
inline constexpr std::string_view kEntryHelp = "A code entry offset for the analysis (hexadecimal)";
inline constexpr std::string_view kEntriesHelp = "A file of code entry offsets, one a line";
inline constexpr std::string_view kMapHelp = "A map of code and data for the analysis";
inline constexpr std::string_view kFormatHelp = "text, jsonl or csv";
// The default is not named because free registers this option with capture_default_str, which
// shows it in the help.
inline constexpr std::string_view kFreeFillHelp =
    "Byte values of a run, hexadecimal, comma-separated";
// The value is hexadecimal, so free's default of 100 means 256 bytes.
inline constexpr std::string_view kMinHelp = "Shortest run, hexadecimal";
inline constexpr std::string_view kWithinHelp =
    "Look only in these offsets: ranges, comma-separated";

// The end belongs to the block: 100-1FF is 200 hexadecimal bytes long.
inline constexpr std::string_view kBlockHelp =
    "The block: an inclusive range START-END, hexadecimal";
// The 68000 fetches instructions, words and longs from even addresses, hence the demand for an
// even offset.
inline constexpr std::string_view kDestHelp =
    "Where the block will live: an even offset, hexadecimal";
inline constexpr std::string_view kCopyHelp = "Keep the old bytes (copy instead of move)";
inline constexpr std::string_view kKindsHelp =
    "Kinds rewritten, comma-separated (default: all but abs24)";
// The space closing the first literal keeps the two parts apart once they are joined.
inline constexpr std::string_view kWhereHelp =
    "Where an unconfirmed reference may stand to be rewritten: code,table,data,inside "
    "(default code,table)";
inline constexpr std::string_view kSkipUnsureHelp = "Leave unconfirmed references as they are";
inline constexpr std::string_view kCodeHelp = "Treat the block as code";
inline constexpr std::string_view kDataHelp = "Treat the block as data";
inline constexpr std::string_view kRepointFillHelp =
    "Byte for the old place and any gap, hexadecimal (default FF)";
inline constexpr std::string_view kForceHelp =
    "Write even when some references cannot be rewritten";
inline constexpr std::string_view kChecksumHelp = "Mega Drive checksum: auto, on or off";
inline constexpr std::string_view kPatchHelp =
    "Write a patch of FILE in its layout: OUT.ips or OUT.bps (a pair: also OUT-odd.ips for --odd)";
inline constexpr std::string_view kOutHelp =
    "Write the new file in FILE's layout (a pair: NEW and NEW-odd, the even and odd bytes)";
inline constexpr std::string_view kDryRunHelp = "Print the plan and write nothing";

}  // namespace corvalis::patch_texts
