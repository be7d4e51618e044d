#pragma once
// T_3DDirectivityForm: the window that shows one directivity file as a balloon, with the band and
// the level range beside it and the view commands in its menu.

#include <QWidget>

#include <string>

class QComboBox;
class QAction;
class QMenuBar;

namespace telvo {

class T_3DDirectivity;

class T_3DDirectivityForm : public QWidget {
  Q_OBJECT

 public:
  explicit T_3DDirectivityForm(QWidget* Parent = nullptr);
  ~T_3DDirectivityForm() override;

  // Loads the file; on failure (the view has shown the error) the window closes.
  bool LoadDirectivityFile(const std::string& AFileName);
  void SetCaption();
  // The balloon on a report page with the caption as its description: into PdfFileName, or after
  // the print dialog.
  bool PrintForm(const std::string& PdfFileName = {});
  QAction* Action(const QString& Text) const;

  std::string FileName;
  T_3DDirectivity* View = nullptr;
  QComboBox *BandComboBox = nullptr, *RangeComboBox = nullptr;
  QMenuBar* Menu = nullptr;

 protected:
  void wheelEvent(QWheelEvent* Event) override;
};

// The open balloon window of FileName (compared without case) brought to the front, else a new
// one that loads it; nullptr when loading failed.
T_3DDirectivityForm* ShowDirectivityBalloon(const std::string& FileName, QWidget* Owner);

}  // namespace telvo
