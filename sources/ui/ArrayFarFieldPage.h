#pragma once
// The "Far field balloon" page of the array source editor: the balloon of the array's summed
// directivity with its band and level-range lists, and the view commands of its menu.

#include <QWidget>

#include <string>

class QComboBox;

namespace telvo {

class T_3DDirectivity;

class TArrayFarFieldPage : public QWidget {
  Q_OBJECT

 public:
  explicit TArrayFarFieldPage(QWidget* Parent = nullptr);

  // Loads the balloon file and sets both lists from the view; False when it could not be read.
  bool LoadBalloon(const std::string& FileName);
  // The menu's view commands, numbered as the view's operations; 10..12 switch to parallel
  // projection.
  void ChangeView(int Operation);
  void SetSmallSteps(bool On);
  void SetProjection(bool On);
  bool Projection() const;
  void StepBand(bool Up);
  void CopyToClipboard();
  bool Print(const std::string& Title, const std::string& PdfFileName);

  T_3DDirectivity* _3DDirectivity = nullptr;
  QComboBox *FrequencyList = nullptr, *RangeList = nullptr;
};

}  // namespace telvo
