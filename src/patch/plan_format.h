#pragma once

#include <string>

#include "refs/refs_format.h"
#include "repoint_plan.h"

namespace corvalis {

// The plan in text, JSON lines or CSV, in UTF-8, every line ended by LF:
// at, new_at (for a line that moves with the block), kind, old_target,
// new_target, before, after, status, reason.
std::string formatPlan(const RepointPlan& plan, RefsFormat format);

}  // namespace corvalis
