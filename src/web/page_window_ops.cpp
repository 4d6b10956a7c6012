/*
 * Relays window changes to a page object while the result list and field texts stay here as plain
 * strings. List edits raise a version number instead of calling the page, and chooseFile() hands
 * over the path that offerFile() left.
 */
#include "page_window_ops.h"

#include "image/texts.h"

namespace corvalis::web {

// The list starts as the bare header at version 0; only later edits count as changes.
PageWindowOps::PageWindowOps(emscripten::val page)
    : page_(std::move(page)), list_(texts::kListHeader) {}

void PageWindowOps::setFields(std::string address, std::string depth, std::string reach) {
  address_ = std::move(address);
  depth_ = std::move(depth);
  reach_ = std::move(reach);
}

void PageWindowOps::setResultList(std::string_view text) {
  list_.assign(text);
  ++listVersion_;
}

void PageWindowOps::appendToResultList(std::string_view text) {
  list_.append(text);
  ++listVersion_;
}

void PageWindowOps::setFileCaption(std::string_view text) {
  page_.call<void>("fileCaption", std::string(text));
}

// Stored as well as shown, so depthText() returns the rewritten value afterwards.
void PageWindowOps::setDepthText(std::string_view text) {
  depth_.assign(text);
  page_.call<void>("depthText", depth_);
}

void PageWindowOps::setReachText(std::string_view text) {
  reach_.assign(text);
  page_.call<void>("reachText", reach_);
}

void PageWindowOps::setProgressMax(int max) {
  page_.call<void>("progressMax", max);
}

void PageWindowOps::setProgressPosition(int position) {
  page_.call<void>("progressPosition", position);
}

void PageWindowOps::showMessage(std::string_view text) {
  page_.call<void>("showMessage", std::string(text));
}

std::optional<std::filesystem::path> PageWindowOps::chooseFile() {
  if (!offered_) return std::nullopt;
  std::filesystem::path chosen(*offered_);
  // One offer answers one call: without a new offerFile(), the next call returns nullopt.
  offered_.reset();
  return chosen;
}

}  // namespace corvalis::web
