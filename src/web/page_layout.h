#pragma once

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "image/rom_file.h"
#include "layouts/layouts.h"

namespace corvalis::web {

// The chosen file (and the second of a pair) read through a layout, as
// corvalis-find opens them: the layout views these bytes, so the whole is
// kept in one place that never moves.
struct PageImage {
  RomImage file;
  RomImage odd;
  ChosenLayout chosen;
  std::vector<std::string> names;  // bare names, for the references' `file`

  const Layout& layout() const { return *chosen.layout; }
};

// `asked`: "auto", "raw", "smd"... `oddPath` empty unless a pair. Refuses
// with the command line's one line.
std::variant<std::unique_ptr<PageImage>, std::string> openPageImage(const std::string& path,
                                                                    const std::string& oddPath,
                                                                    const std::string& asked);

}  // namespace corvalis::web
