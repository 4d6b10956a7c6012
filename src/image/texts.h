#pragma once

#include <string_view>

// The program's own texts, exactly as the user sees them.
namespace corvalis::texts {

inline constexpr std::string_view kListHeader = "Указатели:";
inline constexpr std::string_view kNoFileChosen = "Файл не выбран!";
inline constexpr std::string_view kEnterAddress = "Укажите адрес";
inline constexpr std::string_view kSmallFile = "Маленький файл";
inline constexpr std::string_view kNothingFound = "Указателей не найдено!";
inline constexpr std::string_view kFoundPrefix = "Найдено указателей: ";
inline constexpr std::string_view kOddTarget = "Не чётный указатель!";
inline constexpr std::string_view kDepthClamped = "Большой разброс!";
inline constexpr std::string_view kSavedPrefix = "Файл сохранён: ";
inline constexpr std::string_view kSavedFileName = "Point.txt";

}  // namespace corvalis::texts
