#pragma once

#include "image/search_state.h"
#include "image/window_ops.h"
#include "literal_searches.h"

// One function per button, each its click handler written out pass by pass.
namespace corvalis::literal {

LiteralRun Button5Click(SearchState& state, WindowOps& ops);
LiteralRun Button6Click(SearchState& state, WindowOps& ops);
LiteralRun Button1Click(SearchState& state, WindowOps& ops);
LiteralRun Button7Click(SearchState& state, WindowOps& ops);
LiteralRun Button8Click(SearchState& state, WindowOps& ops);
LiteralRun Button9Click(SearchState& state, WindowOps& ops);
LiteralRun Button10Click(SearchState& state, WindowOps& ops);

}  // namespace corvalis::literal
