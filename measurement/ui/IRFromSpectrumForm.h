#pragma once
// "Create Impulse Response from Spectrum": one spectrum text (mono) or a left and a right one
// become a minimum-phase response written as a wave file and shown in place of the
// measured-response windows open before.

#include <QWidget>

#include <array>
#include <functional>
#include <string>
#include <vector>

class QMdiArea;
class QPlainTextEdit;
class QPushButton;

namespace telvo {

class TIRFromSpectrumForm : public QWidget {
  Q_OBJECT

 public:
  explicit TIRFromSpectrumForm(QWidget* Parent = nullptr);

  // Side 0 is left (or mono), 1 right.
  void LoadFileClick(int Side);
  void RemoveFileClick(int Side);
  void CreateIRBtnClick();

  // Test hooks for the file dialogs: the text chosen in Folder under Title, and the wave to write
  // from Proposed; empty = Cancel.
  static std::function<std::string(const std::string& Folder, const std::string& Title)>
      AskOpenFile;
  static std::function<std::string(const std::string& Proposed)> AskSaveFile;

  int NChannels = 2;
  std::array<bool, 2> ChanBool{false, false};           // Chan1Bool, Chan2Bool
  std::array<std::vector<std::string>, 2> StringLists;  // the loaded files' lines
  std::array<std::string, 2> FileName;  // FileNameLeft, FileNameRight: without extension
  std::string NewWaveFileName;

  QPushButton *LoadLeftFileBtn = nullptr, *LoadRightFileBtn = nullptr;
  QPlainTextEdit *LeftFileMemo = nullptr, *RightFileMemo = nullptr;
  QPushButton *Button1 = nullptr, *Button2 = nullptr;
  QPushButton* CreateIRBtn = nullptr;
};

TIRFromSpectrumForm* OpenIRFromSpectrumWindow(QMdiArea* Area);

}  // namespace telvo
