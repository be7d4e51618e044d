#pragma once
// The about box: the program title, the revision date and, when the program folder holds
// "TELVO.JPG", that picture. It frees itself when it closes.

#include <QDialog>

class QLabel;
class QPushButton;
class QWidget;

namespace telvo {

class TAboutBox : public QDialog {
  Q_OBJECT

 public:
  explicit TAboutBox(QWidget* Owner = nullptr);

  QLabel* Billede = nullptr;  // the picture, shown only when the file is there
  QLabel* ProductName = nullptr;
  QLabel* DateTitle = nullptr;
  QLabel* HtmlLabel = nullptr;
  QPushButton* OKButton = nullptr;
};

// AboutClick: raises the open about box of Owner, or creates one (owned by Owner), with pending
// events processed before and after, and brings it to the front. Returns the box.
TAboutBox* ShowAboutBox(QWidget* Owner);

}  // namespace telvo
