#pragma once

#include <string>
#include <string_view>

namespace corvalis {

// UTF-8 to Windows-1251. A character the code page lacks, or a byte that is
// not valid UTF-8, becomes '?', as the Windows conversion does.
std::string utf8ToCp1251(std::string_view text);

}  // namespace corvalis
