#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

// Every text the engine (loading, the run frame, the searches, saving) shows
// the user, exactly as the user sees it. "{}" marks where `fill` puts a value.
namespace corvalis::texts {

// The result list and the searches' messages.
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

// Field texts that do not read as numbers. The quoted text is cut to its
// first bytes plus kCutMark when it is long.
inline constexpr std::string_view kNotAnInteger = "«{}» не является допустимым целым числом";
inline constexpr std::string_view kCutMark = "…";
inline constexpr std::string_view kNegativeReach =
    "Глубина просчёта вверх «{}» не подходит: это отрицательное число (80000000 и больше)";

// Loading the image: {} is the path, then the reason.
inline constexpr std::string_view kCannotOpen = "Не удалось открыть файл «{}»: {}";
inline constexpr std::string_view kCannotRead = "Не удалось прочитать файл «{}»: {}";
inline constexpr std::string_view kTooLarge =
    "Файл «{}» слишком большой: {} байт, а можно не больше {}";
inline constexpr std::string_view kNotARegularFile =
    "это не обычный файл (устройство, канал или сокет)";

// Saving the list: {} is the path, then the reason.
inline constexpr std::string_view kCannotSave = "Не удалось сохранить файл «{}»: {}";
inline constexpr std::string_view kSaveTargetIsSymlink = "это символическая ссылка, а не файл";
inline constexpr std::string_view kSaveTargetIsSpecial = "это не обычный файл";
inline constexpr std::string_view kSaveTargetReadOnly = "файл только для чтения";

// Reasons the system gives for a failed open, read or write.
inline constexpr std::string_view kNoSuchFile = "файл не найден";
inline constexpr std::string_view kNoSuchFolder = "папка не найдена";
inline constexpr std::string_view kNoReadPermission = "нет прав на чтение";
inline constexpr std::string_view kNoWritePermission = "нет прав на запись";
inline constexpr std::string_view kIsAFolder = "это папка, а не файл";
inline constexpr std::string_view kPathPartNotAFolder = "часть пути не является папкой";
inline constexpr std::string_view kNameTooLong = "слишком длинное имя";
inline constexpr std::string_view kTooManyLinks = "слишком много символических ссылок";
inline constexpr std::string_view kInputOutputError = "ошибка ввода-вывода";
inline constexpr std::string_view kOutOfMemoryReason = "не хватает памяти";
inline constexpr std::string_view kReadOnlyDisk = "диск только для чтения";
inline constexpr std::string_view kDiskFull = "на диске нет места";
inline constexpr std::string_view kFileTooLargeForSystem = "файл слишком большой для системы";
inline constexpr std::string_view kTooManyOpenFiles = "открыто слишком много файлов";
inline constexpr std::string_view kBusy = "файл занят другой программой";
inline constexpr std::string_view kTryAgain = "файл сейчас недоступен, попробуйте ещё раз";
inline constexpr std::string_view kStaleFile = "файл на сетевом диске больше недоступен";
inline constexpr std::string_view kTimedOut = "система не дождалась ответа от диска";
inline constexpr std::string_view kNoDevice = "устройство недоступно";
inline constexpr std::string_view kOtherSystemError = "ошибка системы (код {})";

// Errors that end an action however they arose.
inline constexpr std::string_view kOutOfMemory = "Не хватает памяти";
inline constexpr std::string_view kCannotEncode =
    "Не удалось перевести список в кодировку Windows-1251: в системе нет такого преобразования";
inline constexpr std::string_view kUnexpectedError = "Непредвиденная ошибка, действие прервано";
inline constexpr std::string_view kUnexpectedErrorWithDetail =
    "Непредвиденная ошибка, действие прервано ({})";

// `pattern` with each "{}" replaced by the next of `values`, in order.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> values);

}  // namespace corvalis::texts
