/*
 * Maps each search kind to the click handler that carries it out, handing on the state and the
 * window and returning the handler's result unchanged.
 */
#include "literal_searches.h"

#include "literal_handlers.h"

namespace corvalis::literal {

LiteralRun runSearch(SearchKind kind, SearchState& state, WindowOps& ops) {
  switch (kind) {
    case SearchKind::Displacement16:
      return Button5Click(state, ops);
    case SearchKind::Displacement32:
      return Button6Click(state, ops);
    case SearchKind::Call:
      return Button1Click(state, ops);
    case SearchKind::Upward16:
      return Button7Click(state, ops);
    case SearchKind::Upward32:
      return Button8Click(state, ops);
    case SearchKind::Downward16:
      return Button9Click(state, ops);
    case SearchKind::Downward32:
      return Button10Click(state, ops);
  }
  // Reached only by a value outside the cases above; no handler runs, so passes stays 0.
  return {};
}

}  // namespace corvalis::literal
