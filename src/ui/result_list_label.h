#pragma once

#include <QBasicTimer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <cstddef>
#include <string>
#include <string_view>

#include "image/big_buffer.h"
#include "line_index.h"

namespace corvalis {

// Label1, the result list. While the list fits in its area it looks and
// sizes itself like a plain-text label, one line per LF, growing down and to
// the right from its corner. A longer list keeps the area's height and
// scrolls within it: the wheel, and the arrows, Page Up/Down and Home/End
// when it has the focus, and a thin bar at its right edge shows that there
// is more than the area holds. Lines are selected with the mouse (Shift+click,
// dragging) or Shift with those keys, and copied as UTF-8 text with Ctrl+C
// or the context menu, which can also copy the whole list.
//
// The list is kept as UTF-8 in huge pages and only the lines on screen are
// ever turned into Qt strings: a million lines cost little more than their
// bytes.
class ResultListLabel : public QWidget {
  Q_OBJECT

 public:
  explicit ResultListLabel(QWidget* parent = nullptr);

  // The whole list as a Qt string, and replacing it (both show it at once).
  QString text() const;
  void setText(const QString& text);

  std::string_view list() const { return list_; }
  // Change the list without showing the change; showList() shows it.
  void setList(std::string_view text);
  void appendToList(std::string_view text);
  void reserveList(std::size_t moreBytes);
  void showList();

  // The part of the parent the list may cover, top-left corner first. A list
  // taller than this scrolls; without an area the list only grows.
  void setArea(const QRect& area);

  std::size_t lineCount() const { return index_.lineCount(); }
  std::size_t firstShownLine() const { return top_; }
  // The selected lines with the LFs between them; empty when none is.
  QString selectedText() const;
  void copySelection() const;
  void copyAll() const;

  // The thin bar that shows a longer list's extent and where the lines
  // shown lie in it: empty while the whole list fits. It stands just right
  // of the widest line shown so far, so it never covers text and stays
  // clear of the panels the window lays over the area's right part.
  QRect scrollIndicator() const;
  static constexpr int kIndicatorWidth = 4;
  static constexpr int kIndicatorGap = 8;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  static constexpr std::size_t kNoLine = static_cast<std::size_t>(-1);

  int lineHeight() const;
  // Lines that fit in the area; at least one.
  std::size_t pageLines() const;
  bool scrolls() const;
  std::size_t lastLine() const { return lineCount() - 1; }
  // The line under a point, clamped to the list.
  std::size_t lineAt(int y) const;
  bool isSelected(std::size_t line) const;
  QString lineText(std::size_t line) const;
  // Widens shownWidth_ to the lines now on screen and returns it.
  int widestShownLine() const;

  void scrollTo(std::size_t top);
  void scrollBy(long long lines);
  void showLine(std::size_t line);
  void select(std::size_t anchor, std::size_t current);
  // Moves the selection's moving end to `line`, or starts one there.
  void extendTo(std::size_t line);
  void dragTo(int y);

  std::basic_string<char, std::char_traits<char>, BigBufferAllocator<char>> list_;
  LineIndex index_;
  QRect area_;
  std::size_t top_ = 0;  // first line shown
  std::size_t anchor_ = kNoLine;
  std::size_t current_ = kNoLine;
  mutable int width_ = -1;      // of the widest line while the list fits; -1: not measured
  mutable int shownWidth_ = 0;  // of the widest line shown since the list was set
  int wheelDelta_ = 0;          // wheel turns short of one step
  int dragY_ = 0;
  QBasicTimer dragScroll_;  // scrolls while a selection is dragged past an edge
};

}  // namespace corvalis
