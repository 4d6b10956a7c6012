#pragma once

#include <QLabel>
#include <QString>
#include <vector>

namespace corvalis {

// Label1, the result list. A QLabel lays out and paints its whole text at
// every size query and paint; with 100 000 lines that takes seconds. This one
// indexes the lines once per new text and paints only the lines in the
// region being painted. Otherwise it is a plain-text label that sizes itself
// to its text, one line per LF.
class ResultListLabel : public QLabel {
  Q_OBJECT

 public:
  explicit ResultListLabel(QWidget* parent = nullptr);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // Brings the line index up to date with text() and the font.
  void index() const;
  int lineHeight() const;

  mutable QString indexed_;  // shares data with text() while the index holds
  mutable bool indexValid_ = false;
  mutable std::vector<qsizetype> lineStarts_;
  mutable int width_ = 0;
};

}  // namespace corvalis
