#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "window_ops.h"

namespace corvalis {

// The bytes of a saved result list: Windows-1251, every line ended by CR LF,
// the last one too.
std::string savedListBytes(std::string_view list);

// Replaces `path` with `bytes` only once they are completely on disk; on any
// failure throws UserError naming the path and the reason and leaves the
// previous file as it was.
void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// Button3: saves the result list as "Point.txt" in `folder` and confirms.
void saveResultList(WindowOps& ops, const std::filesystem::path& folder);

}  // namespace corvalis
