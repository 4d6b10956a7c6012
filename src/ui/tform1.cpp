#include "tform1.h"

#include <QFile>
#include <QFileDialog>
#include <QPalette>
#include <QScreen>
#include <QUrl>
#include <exception>
#include <utility>

#include "busy_cursor.h"
#include "event_signals.h"
#include "field_keys.h"
#include "image/program_facts.h"
#include "image/saved_list.h"
#include "image/texts.h"
#include "image/user_error.h"
#include "link_style.h"
#include "open_dialog.h"
#include "publisher_texts.h"
#include "ui_texts.h"
#include "user_dialogs.h"
#include "window_font.h"

namespace corvalis {

namespace {

QString toQt(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

TForm1::TForm1(SearchState& state, std::filesystem::path startFolder, UserDialogs& dialogs,
               QWidget* parent)
    : QWidget(parent), state_(state), startFolder_(std::move(startFolder)), dialogs_(dialogs) {
  setFont(windowFont(11));
  setupUi(this);
  // The depth and the reach start as corvalis-find's defaults do.
  Edit2->setText(toQt(std::string(kStartDepthText)));
  Edit3->setText(toQt(std::string(kStartReachText)));

  // The dialog is not part of the drawn design; it is made last, as it is
  // created last.
  OpenDialog1 = makeOpenDialog(this);

  Label4->setText(toQt(publisherName()));
  setUpWindow();
  ops_ = std::make_unique<FormWindowOps>(
      FormControls{this, Label1, Label2, Edit1, Edit2, Edit3, ProgressBar1, OpenDialog1}, dialogs_);
  bindEvents();
}

TForm1::~TForm1() = default;

void TForm1::setUpWindow() {
  setWindowTitle(toQt(windowCaption()));
  setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                 Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setFixedSize(538, 460);

  QPalette colours = palette();
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    colours.setColor(group, QPalette::Window, colours.color(group, QPalette::Button));
  }
  setPalette(colours);

  Label10->setFont(windowFont(16));
  for (QLabel* label : std::initializer_list<QLabel*>{Label2, Label3, Label4, Label5, Label6,
                                                      Label7, Label8, Label9, Label10}) {
    label->adjustSize();
  }
  // The list reaches right to the window's edge, under the frames as a long
  // label would, and down to the bar; a longer list scrolls there.
  Label1->setArea(QRect(Label1->pos(), QPoint(width() - 1, ProgressBar1->y() - 1)));

  // Focus starts in the address field with its text selected, so typing
  // replaces it.
  Edit1->selectAll();
  Edit1->setFocus();

  if (const QScreen* screen = this->screen()) {
    const QRect area = screen->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
}

// Every event the window handles is bound here, by handler name.
void TForm1::bindEvents() {
  connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
  connect(new KeyPressSignals(Edit1), &KeyPressSignals::keyPress, this, &TForm1::Edit1KeyPress);
  connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
  connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
  connect(new ResizeSignals(this), &ResizeSignals::canResize, this, &TForm1::FormCanResize);
  connect(Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
  auto* label4 = new LinkSignals(Label4);
  connect(label4, &LinkSignals::click, this, &TForm1::Label4Click);
  connect(label4, &LinkSignals::mouseMove, this, &TForm1::Label4MouseMove);
  connect(label4, &LinkSignals::mouseLeave, this, &TForm1::Label4MouseLeave);
  connect(Button5, &QPushButton::clicked, this, &TForm1::Button5Click);
  connect(Button6, &QPushButton::clicked, this, &TForm1::Button6Click);
  connect(Button7, &QPushButton::clicked, this, &TForm1::Button7Click);
  connect(new KeyPressSignals(Edit2), &KeyPressSignals::keyPress, this, &TForm1::Edit2KeyPress);
  connect(Button8, &QPushButton::clicked, this, &TForm1::Button8Click);
  connect(Button9, &QPushButton::clicked, this, &TForm1::Button9Click);
  connect(Button10, &QPushButton::clicked, this, &TForm1::Button10Click);
  connect(new KeyPressSignals(Edit3), &KeyPressSignals::keyPress, this, &TForm1::Edit3KeyPress);
  auto* label10 = new LinkSignals(Label10);
  connect(label10, &LinkSignals::click, this, &TForm1::Label10Click);
  connect(label10, &LinkSignals::mouseMove, this, &TForm1::Label10MouseMove);
  connect(label10, &LinkSignals::mouseLeave, this, &TForm1::Label10MouseLeave);

  auto* drops = new FileDropSignals(this);
  for (QWidget* field : std::initializer_list<QWidget*>{Edit1, Edit2, Edit3}) drops->watch(field);
  connect(drops, &FileDropSignals::fileDrop, this, &TForm1::fileDropped);
}

void TForm1::guarded(const std::function<void()>& work) {
  busy_ = true;
  try {
    work();
  } catch (...) {
    ops_->showResultList();
    dialogs_.error(this, toQt(userMessageForCurrentException()));
  }
  ops_->showResultList();
  busy_ = false;
  showPageNotice();
}

void TForm1::search(SearchKind kind) {
  guarded([&] { runSearch(kind, state_, *ops_); });
}

void TForm1::fieldKey(char16_t& key, bool accepted) {
  if (accepted) return;
  if (key == kEnterKey) Button1->setFocus();
  key = 0;
}

void TForm1::setLinkUnderline(QLabel& link, bool underline) {
  const QFont font = linkFont(link.font(), Label1->font(), underline);
  // Moves come at every pixel; an unchanged font must not repaint.
  if (font != link.font()) link.setFont(font);
}

void TForm1::fileDropped(const QString& path) {
  // A large image may still be loading.
  if (busy_) return;
  guarded([&] { useImageFile(state_, *ops_, QFile::encodeName(path).toStdString()); });
  showChosenPathTip();
}

void TForm1::showChosenPathTip() {
  if (state_.RomFileName.empty()) return;
  const QString path = QFile::decodeName(QByteArray::fromStdString(state_.RomFileName.native()));
  // Tooltips read markup; a file may be named like markup.
  Label2->setToolTip(QStringLiteral("<p style='white-space:pre'>") + path.toHtmlEscaped() +
                     QStringLiteral("</p>"));
}

void TForm1::openPage(const std::string& address) {
  const QString page = toQt(address);
  dialogs_.openUrl(this, QUrl(page), [this, page] {
    // Without a browser the user still gets the address, to copy. A run in
    // progress shows it when it ends.
    pageNotice_ = toQt(std::string(ui_texts::kPageNotOpened)) + "\n\n" + page;
    if (!busy_) showPageNotice();
  });
}

void TForm1::showPageNotice() {
  if (pageNotice_.isEmpty()) return;
  const QString notice = std::exchange(pageNotice_, QString());
  dialogs_.error(this, notice);
}

void TForm1::Button1Click() {
  search(SearchKind::Call);
}

void TForm1::Edit1KeyPress(char16_t& Key) {
  fieldKey(Key, isHexFieldKey(Key));
}

void TForm1::Button2Click() {
  // The dialog opens in the current folder, which the last confirmed choice
  // sets, however that choice was made.
  OpenDialog1->setDirectory(
      QFile::decodeName(QByteArray::fromStdString(saveFolder(state_, startFolder_).native())));
  guarded([&] { chooseImageFile(state_, *ops_); });
  showChosenPathTip();
}

// As saveResultList, with the writing on a thread of its own so that a slow
// disk shows the busy cursor while the window still paints.
void TForm1::Button3Click() {
  guarded([&] {
    const std::string bytes = savedListBytes(ops_->resultList());
    const auto path = saveFolder(state_, startFolder_) / std::string(texts::kSavedFileName);
    runShowingBusyCursor([&] { writeFileAtomically(path, bytes); });
    ops_->showMessage(std::string(texts::kSavedPrefix) + std::string(texts::kSavedFileName));
  });
}

void TForm1::FormCanResize(int& /*NewWidth*/, int& /*NewHeight*/, bool& /*Resize*/) {}

void TForm1::Button4Click() {
  guarded([&] { ops_->showMessage(aboutText()); });
}

void TForm1::Label4Click() {
  openPage(siteLinkAddress());
}

void TForm1::Label4MouseMove(Qt::KeyboardModifiers /*Shift*/, int /*X*/, int /*Y*/) {
  setLinkUnderline(*Label4, true);
}

void TForm1::Label4MouseLeave() {
  setLinkUnderline(*Label4, false);
}

void TForm1::Button5Click() {
  search(SearchKind::Displacement16);
}

void TForm1::Button6Click() {
  search(SearchKind::Displacement32);
}

void TForm1::Button7Click() {
  search(SearchKind::Upward16);
}

void TForm1::Edit2KeyPress(char16_t& Key) {
  fieldKey(Key, isDecimalFieldKey(Key));
}

void TForm1::Button8Click() {
  search(SearchKind::Upward32);
}

void TForm1::Button9Click() {
  search(SearchKind::Downward16);
}

void TForm1::Button10Click() {
  search(SearchKind::Downward32);
}

void TForm1::Edit3KeyPress(char16_t& Key) {
  fieldKey(Key, isHexFieldKey(Key));
}

void TForm1::Label10Click() {
  openPage(instructionsAddress());
}

void TForm1::Label10MouseMove(Qt::KeyboardModifiers /*Shift*/, int /*X*/, int /*Y*/) {
  setLinkUnderline(*Label10, true);
}

void TForm1::Label10MouseLeave() {
  setLinkUnderline(*Label10, false);
}

}  // namespace corvalis
