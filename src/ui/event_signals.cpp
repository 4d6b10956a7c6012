/*
 * Turns widget events into signals through event filters. Each adapter is a child of the widget
 * given to its constructor, so it is destroyed with it, and installs itself there as a filter. The
 * filter's result steers the event: true swallows it, false lets the widget handle it. Key and
 * resize values go out by reference, but only the key's is read back after the emit, so a slot
 * that drops keys needs a direct connection.
 */
#include "event_signals.h"

#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QUrl>
#include <QWidget>

#include "field_keys.h"

namespace corvalis {

KeyPressSignals::KeyPressSignals(QWidget* field) : QObject(field) {
  field->installEventFilter(this);
}

bool KeyPressSignals::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
  const auto typed = typedCharacters(*static_cast<QKeyEvent*>(event));
  if (!typed) return false;
  // A stroke that types several characters passes only if all of them do.
  bool dropped = false;
  // The loop works on copies: setting one to 0 drops the whole stroke, while any other new value
  // never reaches the field.
  for (char16_t key : *typed) {
    emit keyPress(key);
    if (key == 0) dropped = true;
  }
  return dropped;
}

LinkSignals::LinkSignals(QWidget* label) : QObject(label) {
  label->installEventFilter(this);
}

bool LinkSignals::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseMove: {
      const auto* move = static_cast<QMouseEvent*>(event);
      const QPoint at = move->position().toPoint();
      emit mouseMove(move->modifiers(), at.x(), at.y());
      break;
    }
    case QEvent::Leave:
      emit mouseLeave();
      break;
    case QEvent::MouseButtonPress:
      // Pressing another button clears the flag, so left press, right press, left release gives no
      // click.
      pressed_ = static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
      break;
    case QEvent::MouseButtonRelease: {
      const auto* release = static_cast<QMouseEvent*>(event);
      // Qt sends the release to the widget that got the press even when the pointer has left it,
      // so the position decides whether this is a click.
      const bool inside =
          static_cast<QWidget*>(watched)->rect().contains(release->position().toPoint());
      if (pressed_ && release->button() == Qt::LeftButton && inside) {
        // Cleared before the emit, so a slot that runs an event loop of its own finds no press
        // pending.
        pressed_ = false;
        emit click();
      }
      pressed_ = false;
      break;
    }
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

ResizeSignals::ResizeSignals(QWidget* window) : QObject(window) {
  window->installEventFilter(this);
}

bool ResizeSignals::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Resize) {
    const QSize size = static_cast<QResizeEvent*>(event)->size();
    int width = size.width();
    int height = size.height();
    bool resize = true;
    emit canResize(width, height, resize);
  }
  return QObject::eventFilter(watched, event);
}

namespace {

// The one file a drag carries, or an empty text.
QString droppableFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return {};
  const QList<QUrl> urls = data->urls();
  if (urls.size() != 1 || !urls.front().isLocalFile()) return {};
  const QString path = urls.front().toLocalFile();
  const QFileInfo file(path);
  if (!file.exists() || file.isDir()) return {};
  return file.absoluteFilePath();
}

}  // namespace

FileDropSignals::FileDropSignals(QWidget* window) : QObject(window) {
  watch(window);
}

void FileDropSignals::watch(QWidget* widget) {
  widget->setAcceptDrops(true);
  widget->installEventFilter(this);
}

bool FileDropSignals::eventFilter(QObject* watched, QEvent* event) {
  const auto type = event->type();
  if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop) {
    return QObject::eventFilter(watched, event);
  }
  // Drag enter and drag move events derive from QDropEvent, so one cast serves all three types.
  auto* drop = static_cast<QDropEvent*>(event);
  const QString path = droppableFile(drop->mimeData());
  // Anything else goes on as usual: a field takes dropped text as pasted.
  if (path.isEmpty()) return QObject::eventFilter(watched, event);
  // Enter and move must be accepted too, or Qt would not deliver the drop; the path is emitted
  // only for the drop itself.
  drop->acceptProposedAction();
  if (type == QEvent::Drop) emit fileDrop(path);
  return true;
}

}  // namespace corvalis
