#pragma once

#include <functional>

namespace corvalis {

// Runs `work` on a thread of its own while this one keeps painting the
// window (user input waits), and shows the busy cursor once `work` has
// taken longer than half a second, until it ends. An exception `work`
// throws is thrown again here. `work` must not touch any widget.
void runShowingBusyCursor(const std::function<void()>& work);

// How long work runs before the busy cursor shows.
inline constexpr int kBusyCursorDelayMs = 500;

}  // namespace corvalis
