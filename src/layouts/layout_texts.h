/*
 * Holds the wording of the layout messages as patterns over string literals, which live as long as
 * the program. A reader passes a pattern and its values to texts::fill, or returns a plain one as
 * the reason for its choice. The placeholders carry no names, so their order is a contract with
 * the calling code: reordering a sentence means reordering the arguments too.
 */
#pragma once

#include <string_view>

// What the layouts say to the user. "{}" marks where texts::fill puts a
// value; a refusal starts with the file's name in «».
namespace corvalis::layout_texts {

// Why a layout was chosen.
inline constexpr std::string_view kAsked = "задано --layout";
inline constexpr std::string_view kOddGiven = "задан --odd";
inline constexpr std::string_view kSmdCopierHeader = "заголовок копировщика";
inline constexpr std::string_view kSmdSegaInBlock =
    "«SEGA» по адресу 100 после разбора первого блока";
inline constexpr std::string_view kPrgMagic = "метка 60 1A и размеры разделов";
// detectHunk returns this as the reason once the first long matches; nothing further has been
// checked by then.
inline constexpr std::string_view kHunkMagic = "метка 00 00 03 F3 (HUNK_HEADER)";

// Under auto: a format that looked likely but does not read.
inline constexpr std::string_view kReadAsRaw = "{}; файл читается как есть";
inline constexpr std::string_view kOddNeedsPair =
    "--odd задаёт второй файл пары: с --layout {} он не нужен";
inline constexpr std::string_view kPairNeedsOdd = "Для --layout pair нужен второй файл: --odd ФАЙЛ";

// Refusals: {} first is the file's name.
inline constexpr std::string_view kTooLarge = "«{}»: образ слишком велик: больше {} байт";
inline constexpr std::string_view kSmdShortHeader =
    "«{}»: заголовок SMD обрезан: в файле {} байт, нужно не меньше 512";
inline constexpr std::string_view kSmdNoBlocks =
    "«{}»: в файле SMD нет ни одного блока после заголовка";
inline constexpr std::string_view kSmdPartBlock =
    "«{}»: последний блок SMD неполный: после заголовка {} байт, а не кратное 16 КиБ";
inline constexpr std::string_view kSwapOddSize =
    "«{}»: нечётный размер ({} байт): слова с переставленными байтами не делятся на пары";
inline constexpr std::string_view kPairSizes =
    "«{}» и «{}» разного размера ({} и {} байт): это не пара чётных и нечётных байтов";
inline constexpr std::string_view kPrgShortHeader =
    "«{}»: заголовок программы обрезан: в файле {} байт, нужно не меньше 28";
inline constexpr std::string_view kPrgNoMagic = "«{}»: нет метки 60 1A в начале программы";
inline constexpr std::string_view kPrgPastEnd =
    "«{}»: разделы программы (text {}, data {}, символы {} байт) выходят за конец файла ({} байт)";
inline constexpr std::string_view kPrgRelocCut =
    "«{}»: таблица перемещений обрывается на смещении {}";
inline constexpr std::string_view kPrgRelocOutside =
    "«{}»: перемещение по смещению {} выходит за text и data ({} байт)";
inline constexpr std::string_view kRelocTargetOutside =
    "«{}»: перемещённый адрес по смещению {} ведёт на {}, за конец образа ({} байт)";
// The offset is the file's size in hexadecimal, not the position of the read that failed.
inline constexpr std::string_view kHunkCut = "«{}»: файл хунков обрывается на смещении {}";
// The reader tests the mark itself and does not rely on detection. A file under four bytes gets
// kHunkCut instead, as the first read already fails.
inline constexpr std::string_view kHunkNoMagic =
    "«{}»: нет метки 00 00 03 F3 в начале файла хунков";
// Also given when the numbers agree with each other but the rest of the file is too short for that
// many hunks.
inline constexpr std::string_view kHunkAbsurdTable =
    "«{}»: нелепая таблица хунков: всего {}, первый {}, последний {}";
// Block type without its flag bits, then the block's offset, both hexadecimal, then the hunk's
// index from 0.
inline constexpr std::string_view kHunkUnknownBlock =
    "«{}»: неизвестный блок {} на смещении {} (хунк {})";
// Both sizes are in bytes, already multiplied from the longs in the file.
inline constexpr std::string_view kHunkTooMuchData =
    "«{}»: у хунка {} данных {} байт, а в таблице ему отведено {}";
// The last value is a count and the hunks are numbered from 0, so with 3 hunks a target of 3 is
// refused.
inline constexpr std::string_view kHunkRelocToNowhere =
    "«{}»: перемещение в хунке {} ведёт в хунк {}, а их всего {}";
// The offset is within the hunk, not the file, and the size is the one from the header's table.
inline constexpr std::string_view kHunkRelocOutside =
    "«{}»: перемещение по смещению {} выходит за хунк {} ({} байт)";
inline constexpr std::string_view kHunkMissing = "«{}»: в файле {} хунков из {}";

}  // namespace corvalis::layout_texts
