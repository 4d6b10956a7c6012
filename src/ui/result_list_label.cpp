/*
 * Paints and scrolls a list of text lines held as one UTF-8 string, with a line index that finds
 * where a line begins. setList() and appendToList() change the text without repainting; showList()
 * then resizes the widget, clamps the scroll position and repaints. Mouse, Shift keys and the drag
 * timer change the selection through select(), which also scrolls to its moving end, while the
 * wheel and plain keys end in scrollTo(). Painting, hit testing and paging all divide by
 * lineHeight(), so they agree on which line a row shows.
 */
#include "result_list_label.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimerEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "ui_texts.h"

namespace corvalis {

namespace {

QString fromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

constexpr int kWheelStep = 120;  // one notch of a wheel
// A tick moves the selection by one line, so a drag held past an edge scrolls about 20 lines a
// second.
constexpr int kDragScrollMs = 50;

}  // namespace

ResultListLabel::ResultListLabel(QWidget* parent) : QWidget(parent) {
  // A click gives it the keys, for scrolling and copying; Tab passes it by.
  setFocusPolicy(Qt::ClickFocus);
}

QString ResultListLabel::text() const {
  return fromUtf8(list_);
}

void ResultListLabel::setText(const QString& text) {
  setList(text.toStdString());
  showList();
}

void ResultListLabel::setList(std::string_view text) {
  list_.assign(text);
  // extend() takes the bytes it has seen as unchanged, so replaced text needs a cleared index
  // first.
  index_.clear();
  index_.extend(list_);
  top_ = 0;
  anchor_ = current_ = kNoLine;
  width_ = -1;
  shownWidth_ = 0;
}

// The new text may continue the last line, so the measured width is dropped. Scroll position and
// selection stay valid because the line numbers before it do not shift.
void ResultListLabel::appendToList(std::string_view text) {
  list_.append(text);
  index_.extend(list_);
  width_ = -1;
}

void ResultListLabel::reserveList(std::size_t moreBytes) {
  list_.reserve(list_.size() + moreBytes);
}

void ResultListLabel::showList() {
  adjustSize();
  // A new area or a shorter list can leave top_ past the last full page. scrollTo() returns
  // without a repaint when top_ stays the same, hence the update() after it.
  scrollTo(top_);
  update();
}

void ResultListLabel::setArea(const QRect& area) {
  area_ = area;
  move(area.topLeft());
  showList();
}

int ResultListLabel::lineHeight() const {
  // Windows spaces Tahoma's lines by its ascent plus descent, 2472/2048 of the
  // em: 13 pixels at 11. Wine's copy of the face reports tighter metrics, so
  // the list keeps at least that pitch.
  const int pixels = font().pixelSize();
  // Adding 1024, half the divisor, rounds to the nearest pixel: size 13 gives 15.69, so 16. A font
  // sized in points reports -1 here and uses its line spacing alone.
  const int windowsPitch = pixels > 0 ? (pixels * 2472 + 1024) / 2048 : 0;
  return std::max(fontMetrics().lineSpacing(), windowsPitch);
}

std::size_t ResultListLabel::pageLines() const {
  // An area lower than one line would give 0 rows, which would leave nothing to page by.
  return static_cast<std::size_t>(std::max(1, area_.height() / lineHeight()));
}

bool ResultListLabel::scrolls() const {
  return area_.isValid() && lineCount() > pageLines();
}

QSize ResultListLabel::sizeHint() const {
  const int height = lineHeight();
  if (scrolls()) return {area_.width(), static_cast<int>(pageLines()) * height};
  if (width_ < 0) {
    // The list fits, so it has few lines; a list without an area may not.
    const QFontMetricsF metrics(font());
    qreal widest = 0;
    for (std::size_t i = 0; i < lineCount(); ++i) {
      widest = std::max(widest, metrics.horizontalAdvance(lineText(i)));
    }
    width_ = static_cast<int>(std::ceil(widest));
  }
  // The cap keeps the product within Qt's largest widget size, and so within an int, for a long
  // list without an area.
  const auto lines = std::min(lineCount(), static_cast<std::size_t>(QWIDGETSIZE_MAX / height));
  return {width_, static_cast<int>(lines) * height};
}

QSize ResultListLabel::minimumSizeHint() const {
  return sizeHint();
}

QString ResultListLabel::lineText(std::size_t line) const {
  return fromUtf8(index_.line(list_, line));
}

std::size_t ResultListLabel::lineAt(int y) const {
  // A point above the widget counts as the first row; a negative row would wrap round when made
  // unsigned.
  const int row = y < 0 ? 0 : y / lineHeight();
  return std::min(top_ + static_cast<std::size_t>(row), lastLine());
}

bool ResultListLabel::isSelected(std::size_t line) const {
  if (current_ == kNoLine) return false;
  return std::min(anchor_, current_) <= line && line <= std::max(anchor_, current_);
}

QString ResultListLabel::selectedText() const {
  if (current_ == kNoLine) return {};
  // The moving end may lie above the anchor, so the two are put in order first.
  return fromUtf8(index_.lines(list_, std::min(anchor_, current_), std::max(anchor_, current_)));
}

void ResultListLabel::copySelection() const {
  if (current_ != kNoLine) QGuiApplication::clipboard()->setText(selectedText());
}

void ResultListLabel::copyAll() const {
  QGuiApplication::clipboard()->setText(text());
}

void ResultListLabel::scrollTo(std::size_t top) {
  const std::size_t last = scrolls() ? lineCount() - pageLines() : 0;
  top = std::min(top, last);
  if (top == top_) return;
  top_ = top;
  update();
}

void ResultListLabel::scrollBy(long long lines) {
  // The sum is signed so that scrolling up past the start gives a negative number, not a huge
  // line; scrollTo() limits the other end.
  const auto top = static_cast<long long>(top_) + lines;
  scrollTo(top < 0 ? 0 : static_cast<std::size_t>(top));
}

void ResultListLabel::showLine(std::size_t line) {
  if (line < top_) {
    scrollTo(line);
  } else if (line >= top_ + pageLines()) {
    scrollTo(line + 1 - pageLines());
  }
}

void ResultListLabel::select(std::size_t anchor, std::size_t current) {
  anchor_ = anchor;
  current_ = current;
  showLine(current);
  update();
}

void ResultListLabel::extendTo(std::size_t line) {
  select(current_ == kNoLine ? line : anchor_, line);
}

void ResultListLabel::paintEvent(QPaintEvent* event) {
  const int height = lineHeight();
  const std::size_t rows = scrolls() ? pageLines() : lineCount();
  const int firstRow = std::max(0, event->rect().top() / height);
  const int lastRow = event->rect().bottom() / height;
  const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;

  QPainter painter(this);
  painter.setFont(font());
  // Any extra pitch goes below the letters, so the first line stands where
  // a plain label's would.
  const int baseline = fontMetrics().ascent();
  const QRect indicator = scrollIndicator();
  if (!indicator.isEmpty()) {
    // A thin track the whole height, so the thumb reads as a part of it.
    painter.fillRect(indicator.left() + 1, 0, indicator.width() - 2, this->height(),
                     palette().color(group, QPalette::Mid));
    painter.fillRect(indicator, palette().color(group, QPalette::Dark));
    // Set after the bar is painted, so that text wider than the room left of it cannot run over
    // it.
    painter.setClipRect(0, 0, indicator.left() - 1, this->height());
  }
  for (int row = firstRow; row <= lastRow && static_cast<std::size_t>(row) < rows; ++row) {
    const std::size_t line = top_ + static_cast<std::size_t>(row);
    if (line >= lineCount()) break;
    const QString text = lineText(line);
    const int y = row * height;
    if (isSelected(line)) {
      // A selected empty line still shows a strip 3 pixels wide.
      const int width = std::max(3, fontMetrics().horizontalAdvance(text));
      painter.fillRect(0, y, width, height, palette().color(group, QPalette::Highlight));
      painter.setPen(palette().color(group, QPalette::HighlightedText));
    } else {
      painter.setPen(palette().color(group, foregroundRole()));
    }
    painter.drawText(QPoint(0, y + baseline), text);
  }
}

QRect ResultListLabel::scrollIndicator() const {
  if (!scrolls()) return {};
  // The thumb's share of the height is the share of the lines shown, but
  // never so small that it cannot be seen.
  constexpr int kShortest = 12;
  const int track = height();
  const double shown = static_cast<double>(pageLines()) / static_cast<double>(lineCount());
  const int length = std::min(track, std::max(kShortest, static_cast<int>(track * shown)));
  const std::size_t last = lineCount() - pageLines();
  const double at = last == 0 ? 0.0 : static_cast<double>(top_) / static_cast<double>(last);
  const int top = static_cast<int>(std::lround(at * (track - length)));
  const int left = std::min(width() - kIndicatorWidth - 1, widestShownLine() + kIndicatorGap);
  return {left, top, kIndicatorWidth, length};
}

// The width only grows until the list or font changes, so the bar does not jump left and right
// while scrolling.
int ResultListLabel::widestShownLine() const {
  const std::size_t end = std::min(lineCount(), top_ + pageLines());
  for (std::size_t line = top_; line < end; ++line) {
    shownWidth_ = std::max(shownWidth_, fontMetrics().horizontalAdvance(lineText(line)));
  }
  return shownWidth_;
}

void ResultListLabel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) {
    // Lines are measured one by one but painted alike only without kerning.
    if (font().kerning()) {
      QFont unkerned = font();
      unkerned.setKerning(false);
      // This sends another FontChange, which finds kerning off and so does not set the font again.
      setFont(unkerned);
    }
    width_ = -1;
    shownWidth_ = 0;
  }
  QWidget::changeEvent(event);
}

void ResultListLabel::wheelEvent(QWheelEvent* event) {
  if (!scrolls()) {
    event->ignore();
    return;
  }
  // Fine wheels send parts of a notch, so the rest is carried over: three turns of 50 make 150,
  // one step with 30 kept. A positive delta means up, hence the minus below.
  wheelDelta_ += event->angleDelta().y();
  const int steps = wheelDelta_ / kWheelStep;
  wheelDelta_ -= steps * kWheelStep;
  scrollBy(-static_cast<long long>(steps) * QApplication::wheelScrollLines());
  event->accept();
}

void ResultListLabel::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) {
    copySelection();
    return;
  }
  if (event->matches(QKeySequence::SelectAll)) {
    select(0, lastLine());
    return;
  }
  const auto page = static_cast<long long>(pageLines());
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  // Plain keys scroll; with Shift they move the selection's end instead.
  const std::size_t from = shift && current_ != kNoLine ? current_ : top_;
  long long move = 0;
  switch (event->key()) {
    case Qt::Key_Up:
      move = -1;
      break;
    case Qt::Key_Down:
      move = 1;
      break;
    case Qt::Key_PageUp:
      move = -page;
      break;
    case Qt::Key_PageDown:
      move = page;
      break;
    case Qt::Key_Home:
      move = -static_cast<long long>(from);
      break;
    case Qt::Key_End:
      move = static_cast<long long>(lastLine() - from);
      break;
    default:
      QWidget::keyPressEvent(event);
      return;
  }
  if (shift) {
    const long long to =
        std::clamp(static_cast<long long>(from) + move, 0LL, static_cast<long long>(lastLine()));
    extendTo(static_cast<std::size_t>(to));
  } else {
    scrollBy(move);
  }
}

void ResultListLabel::mousePressEvent(QMouseEvent* event) {
  const std::size_t line = lineAt(event->position().toPoint().y());
  if (event->button() == Qt::LeftButton) {
    if (event->modifiers() & Qt::ShiftModifier) {
      extendTo(line);
    } else {
      select(line, line);
    }
  } else if (event->button() == Qt::RightButton && !isSelected(line)) {
    // The menu then copies the line it was opened on.
    select(line, line);
  }
  QWidget::mousePressEvent(event);
}

void ResultListLabel::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return;
  // Kept for timerEvent(), since a pointer held still past an edge sends no more moves.
  dragY_ = event->position().toPoint().y();
  const bool outside = dragY_ < 0 || dragY_ >= height();
  if (outside && scrolls()) {
    // A running timer is left alone; restarting it on each move would keep putting off its tick.
    if (!dragScroll_.isActive()) dragScroll_.start(kDragScrollMs, this);
  } else {
    dragScroll_.stop();
  }
  dragTo(dragY_);
}

void ResultListLabel::dragTo(int y) {
  // setList() may have cleared the selection in mid-drag; the drag then does nothing until the
  // next press.
  if (current_ == kNoLine) return;
  // Below the widget, the last row stands in for the pointer, so the drag does not leap ahead by
  // its distance; the timer goes on from there line by line.
  select(anchor_, lineAt(std::min(y, height() - 1)));
}

void ResultListLabel::mouseReleaseEvent(QMouseEvent* event) {
  dragScroll_.stop();
  QWidget::mouseReleaseEvent(event);
}

void ResultListLabel::timerEvent(QTimerEvent* event) {
  if (event->timerId() != dragScroll_.timerId()) {
    QWidget::timerEvent(event);
    return;
  }
  if (current_ == kNoLine) return;
  if (dragY_ < 0) {
    select(anchor_, current_ > 0 ? current_ - 1 : 0);
  } else {
    select(anchor_, std::min(current_ + 1, lastLine()));
  }
}

void ResultListLabel::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  QAction* copy = menu.addAction(fromUtf8(ui_texts::kCopy), this, &ResultListLabel::copySelection);
  copy->setShortcut(QKeySequence::Copy);
  copy->setEnabled(current_ != kNoLine);
  menu.addAction(fromUtf8(ui_texts::kCopyAll), this, &ResultListLabel::copyAll);
  // Blocks in an event loop of its own until the menu closes. The list may change meanwhile, so
  // copySelection() checks again that something is selected.
  menu.exec(event->globalPos());
}

void ResultListLabel::focusInEvent(QFocusEvent* event) {
  // The selection and bar take their colours from the focus state, so both focus changes repaint.
  update();
  QWidget::focusInEvent(event);
}

void ResultListLabel::focusOutEvent(QFocusEvent* event) {
  update();
  QWidget::focusOutEvent(event);
}

}  // namespace corvalis
