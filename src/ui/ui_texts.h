#pragma once

#include <string_view>

// The window's own texts that are not captions of its design (those stay in
// tform1.ui), kept together as the user reads them.
namespace corvalis::ui_texts {

// The about box, around the publisher's settings.
inline constexpr std::string_view kVersionWord = "версия";
inline constexpr std::string_view kOurSite = "Наш сайт: ";
inline constexpr std::string_view kOurForum = "Наш Форум: ";

// The result list's context menu.
inline constexpr std::string_view kCopy = "Копировать";
inline constexpr std::string_view kCopyAll = "Копировать всё";

// Shown above a page's address when no browser would open it.
inline constexpr std::string_view kPageNotOpened =
    "Не удалось открыть страницу в браузере. Скопируйте адрес и откройте его сами:";

}  // namespace corvalis::ui_texts
