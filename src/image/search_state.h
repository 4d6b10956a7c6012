#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "rom_file.h"
#include "window_ops.h"

namespace corvalis {

// What every search works on. Lives as long as the window (or the command
// line run) and is filled afresh by each search run.
struct SearchState {
  std::filesystem::path RomFileName;  // empty: no file chosen yet
  RomImage RomData;
  std::int32_t RomSize = 0;
  std::int32_t TargetAddress = 0;
  int NoFileChosen = 0;
  int TargetRejected = 0;
  int FileUnreadable = 0;  // the chosen file could not be read this run
};

// Loads the chosen file afresh, resets the result list and reads and checks
// the address in Edit1. Refusals are shown and flagged; an address that does
// not convert throws UserError.
void PrepareSearch(SearchState& state, WindowOps& ops);

// Button2: lets the user choose the image and shows its name in Label2.
void chooseImageFile(SearchState& state, WindowOps& ops);

// Takes `path` as the chosen image, as a confirmed choice in the dialog does.
void useImageFile(SearchState& state, WindowOps& ops, std::filesystem::path path);

// Label2's text for a path: whole up to 24 characters, else the first 3,
// "..." and the last 15.
std::string shortenFileCaption(const std::string& path);

// Where "Point.txt" goes: beside the image last chosen, or the folder the
// program started in before any choice.
std::filesystem::path saveFolder(const SearchState& state,
                                 const std::filesystem::path& startFolder);

}  // namespace corvalis
