#pragma once

#include "image/text_window_ops.h"

namespace corvalis::bench {

// A window that only keeps the list and the fields: what a run costs
// without any front end.
class NullWindowOps : public TextWindowOps {
 public:
  using TextWindowOps::TextWindowOps;

  void setProgressMax(int) override {}
  void setProgressPosition(int) override {}
  void showMessage(std::string_view) override {}
};

}  // namespace corvalis::bench
