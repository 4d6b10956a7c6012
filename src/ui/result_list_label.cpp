#include "result_list_label.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>

namespace corvalis {

ResultListLabel::ResultListLabel(QWidget* parent) : QLabel(parent) {}

int ResultListLabel::lineHeight() const {
  // Windows spaces Tahoma's lines by its ascent plus descent, 2472/2048 of the
  // em: 13 pixels at 11. Wine's copy of the face reports tighter metrics, so
  // the list keeps at least that pitch.
  const int pixels = font().pixelSize();
  const int windowsPitch = pixels > 0 ? (pixels * 2472 + 1024) / 2048 : 0;
  return std::max(fontMetrics().lineSpacing(), windowsPitch);
}

void ResultListLabel::index() const {
  const QString text = this->text();
  if (indexValid_ && text.isSharedWith(indexed_)) return;

  // Summing cached advances is what keeps this fast; kerning is off in
  // changeEvent, so the sum is what painting uses.
  const QFontMetricsF metrics(font());
  std::array<qreal, 0x500> advances;
  advances.fill(-1);
  auto advance = [&](QChar c) {
    const char16_t code = c.unicode();
    if (code >= advances.size()) return metrics.horizontalAdvance(c);
    if (advances[code] < 0) advances[code] = metrics.horizontalAdvance(c);
    return advances[code];
  };

  lineStarts_.assign(1, 0);
  qreal widest = 0;
  qreal line = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == u'\n') {
      widest = std::max(widest, line);
      line = 0;
      lineStarts_.push_back(i + 1);
    } else {
      line += advance(c);
    }
  }
  widest = std::max(widest, line);
  width_ = static_cast<int>(std::ceil(widest));
  indexed_ = text;
  indexValid_ = true;
}

QSize ResultListLabel::sizeHint() const {
  index();
  const qsizetype lines = static_cast<qsizetype>(lineStarts_.size());
  const qsizetype height = std::min<qsizetype>(lines * lineHeight(), QWIDGETSIZE_MAX);
  return {width_, static_cast<int>(height)};
}

QSize ResultListLabel::minimumSizeHint() const {
  return sizeHint();
}

void ResultListLabel::paintEvent(QPaintEvent* event) {
  index();
  const QString text = this->text();
  const int height = lineHeight();
  const QRect area = event->rect();
  const auto lines = static_cast<qsizetype>(lineStarts_.size());
  const qsizetype first = std::max(0, area.top() / height);
  const qsizetype last = std::min<qsizetype>(lines - 1, area.bottom() / height);

  QPainter painter(this);
  painter.setFont(font());
  painter.setPen(palette().color(foregroundRole()));
  // Any extra pitch goes below the letters, so the first line stands where
  // a plain label's would.
  const int baseline = fontMetrics().ascent();
  for (qsizetype i = first; i <= last; ++i) {
    const qsizetype start = lineStarts_[static_cast<std::size_t>(i)];
    const qsizetype end =
        i + 1 < lines ? lineStarts_[static_cast<std::size_t>(i + 1)] - 1 : text.size();
    painter.drawText(QPoint(0, static_cast<int>(i) * height + baseline),
                     text.mid(start, end - start));
  }
}

void ResultListLabel::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) {
    if (font().kerning()) {
      QFont unkerned = font();
      unkerned.setKerning(false);
      setFont(unkerned);
    }
    indexValid_ = false;
  }
  QLabel::changeEvent(event);
}

}  // namespace corvalis
