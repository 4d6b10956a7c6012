#pragma once

class QFileDialog;
class QWidget;

namespace corvalis {

// OpenDialog1: a dialog for choosing one existing file. Its completion list
// closes with it: Qt's own dialog can leave the list on screen, holding the
// keyboard, after a typed path is confirmed with Return.
QFileDialog* makeOpenDialog(QWidget* parent);

}  // namespace corvalis
