// A small window that drags one file away when pressed, as a file manager
// does, so the real-display test can drop a file through the desktop's own
// drag and drop. Prints the action the drop target chose, and stays a while
// to hand the file's name over: the target asks for it after the drop.
//   corvalis_drag_source FILE

#include <QApplication>
#include <QDrag>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextStream>
#include <QTimer>
#include <QUrl>

namespace {

constexpr int kStayMs = 10000;

class DragSource : public QLabel {
 public:
  explicit DragSource(QString path) : path_(std::move(path)) {
    setWindowTitle(QStringLiteral("corvalis drag source"));
    setText(QFileInfo(path_).fileName());
    setAlignment(Qt::AlignCenter);
    setFixedSize(160, 80);
  }

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    auto* drag = new QDrag(this);
    auto* payload = new QMimeData;
    payload->setUrls({QUrl::fromLocalFile(path_)});
    drag->setMimeData(payload);
    const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::LinkAction);
    QTextStream(stdout) << "drop action " << static_cast<int>(action) << Qt::endl;
    QTimer::singleShot(kStayMs, qApp, &QApplication::quit);
  }

 private:
  QString path_;
};

}  // namespace

int main(int argc, char* argv[]) {
  QApplication application(argc, argv);
  if (argc != 2) {
    QTextStream(stderr) << "usage: corvalis_drag_source FILE\n";
    return 2;
  }
  DragSource source(QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath());
  source.move(0, 0);
  source.show();
  return QApplication::exec();
}
