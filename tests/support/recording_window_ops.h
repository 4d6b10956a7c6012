/*
 * Stands in for the window so that the engine can run without one: setters overwrite or extend
 * public fields, and getters hand back their current values. A test fills the fields before a run
 * and reads them afterwards. Progress positions and messages pile up in lists, which a test that
 * reuses the object has to clear itself if it wants one run's entries alone.
 */
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image/window_ops.h"

namespace corvalis::testing {

// Records what the engine does to the window, in order.
class RecordingWindowOps : public WindowOps {
 public:
  // The controls' current state.
  std::string list = "Указатели:";
  std::string fileCaption = "Файл не выбран";
  std::string address = "FF";
  std::string depth = "40";
  std::string reach = "18";
  int progressMax = 100;
  int progressPosition = 0;
  std::vector<int> progressMoves;  // every position the bar was set to, in order
  int stillWorkingCalls = 0;
  std::vector<std::string> messages;
  std::optional<std::filesystem::path> nextChoice;  // what the file dialog answers

  std::string resultList() override { return list; }
  void setResultList(std::string_view text) override { list = std::string(text); }
  void appendToResultList(std::string_view text) override { list.append(text); }
  void setFileCaption(std::string_view text) override { fileCaption = std::string(text); }
  std::string addressText() override { return address; }
  std::string depthText() override { return depth; }
  void setDepthText(std::string_view text) override { depth = std::string(text); }
  std::string reachText() override { return reach; }
  void setReachText(std::string_view text) override { reach = std::string(text); }
  void setProgressMax(int max) override {
    progressMax = max;
    // Lowering the maximum pulls the position down with it, 80 becoming 50 for a maximum of 50,
    // without adding to progressMoves.
    if (progressPosition > max) progressPosition = max;
  }
  void setProgressPosition(int position) override {
    // Stored as given, even above progressMax.
    progressPosition = position;
    progressMoves.push_back(position);
  }
  void stillWorking() override { ++stillWorkingCalls; }
  void showMessage(std::string_view text) override { messages.emplace_back(text); }
  std::optional<std::filesystem::path> chooseFile() override { return nextChoice; }
};

}  // namespace corvalis::testing
