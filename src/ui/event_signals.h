#pragma once

#include <QObject>
#include <QString>
#include <Qt>

class QWidget;

namespace corvalis {

// Qt delivers key presses, pointer moves and resizes as events, not signals.
// These adapters watch one widget's events and re-emit the ones the window's
// handlers want as signals, so every handler is bound by connect.

// The characters typed into a field, one at a time. A slot that sets the
// character to 0 drops the key stroke; keys that type nothing are not seen.
class KeyPressSignals : public QObject {
  Q_OBJECT
 public:
  explicit KeyPressSignals(QWidget* field);

 signals:
  void keyPress(char16_t& key);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// Click, pointer movement and leaving of a label used as a link.
class LinkSignals : public QObject {
  Q_OBJECT
 public:
  explicit LinkSignals(QWidget* label);

 signals:
  void click();
  void mouseMove(Qt::KeyboardModifiers shift, int x, int y);
  void mouseLeave();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool pressed_ = false;
};

// A window's resizes, with a flag a slot could clear. The window is of fixed
// size, so clearing it changes nothing.
class ResizeSignals : public QObject {
  Q_OBJECT
 public:
  explicit ResizeSignals(QWidget* window);

 signals:
  void canResize(int& newWidth, int& newHeight, bool& resize);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

// Files dropped onto a window: one existing file that is not a folder is
// taken, as the file dialog would take it. Other drags are left to the
// widgets under them.
class FileDropSignals : public QObject {
  Q_OBJECT
 public:
  explicit FileDropSignals(QWidget* window);
  // Takes files dropped onto a child that handles drops of its own.
  void watch(QWidget* widget);

 signals:
  void fileDrop(const QString& path);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace corvalis
