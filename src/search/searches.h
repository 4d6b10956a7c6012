#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "image/run_frame.h"
#include "image/search_state.h"
#include "image/window_ops.h"

namespace corvalis {

// The seven searches, by the button that starts each.
enum class SearchKind {
  Displacement16,  // Button5, "0xFFFF" under pointer searches
  Displacement32,  // Button6, "0x00FFFFFF" under pointer searches
  Call,            // Button1, "0x6100FFFF"
  Upward16,        // Button7
  Upward32,        // Button8
  Downward16,      // Button9
  Downward32,      // Button10
};

// Every search, in the order the command line lists their names.
inline constexpr std::array<SearchKind, 7> kAllSearchKinds = {
    SearchKind::Displacement16, SearchKind::Displacement32, SearchKind::Call,
    SearchKind::Upward16,       SearchKind::Upward32,       SearchKind::Downward16,
    SearchKind::Downward32,
};

// One search run, as its button's click runs it: prepare, refuse, scan,
// append the lines, count message. Errors the user caused (a field that does
// not convert, a negative reach) escape as UserError after what was already
// shown.
RunOutcome runSearch(SearchKind kind, SearchState& state, WindowOps& ops);

// The command line's names: disp16, disp32, call, up16, up32, down16, down32.
std::optional<SearchKind> searchKindFromName(std::string_view name);
std::string_view searchKindName(SearchKind kind);

}  // namespace corvalis
