/*
 * Shows the directivity balloon beside two lists and passes commands on to the balloon view. The
 * view holds the current band and range, and the lists mirror it. A user's pick goes to the view
 * through activated, which Qt does not emit when code sets the index, so the writes back into the
 * lists after a load or a band step cause no loop.
 */
#include "sources/ui/ArrayFarFieldPage.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

#include "room/RoomData.h"
#include "sources/ui/DirectivityBalloon.h"

namespace telvo {

TArrayFarFieldPage::TArrayFarFieldPage(QWidget* Parent) : QWidget(Parent) {
  auto* Box = new QHBoxLayout(this);
  _3DDirectivity = new T_3DDirectivity(this);
  Box->addWidget(_3DDirectivity, 1);
  auto* Side = new QVBoxLayout;
  Side->addWidget(new QLabel(QStringLiteral("Frequency"), this));
  FrequencyList = new QComboBox(this);
  Side->addWidget(FrequencyList);
  Side->addWidget(new QLabel(QStringLiteral("Max. Range"), this));
  RangeList = new QComboBox(this);
  Side->addWidget(RangeList);
  Side->addStretch(1);
  Box->addLayout(Side);
  // Band numbers start at 1 and list indexes at 0, hence the + 1 and - 1 wherever the two meet:
  // index 0 is band 1.
  for (int b = 1; b <= 8; ++b) FrequencyList->addItem(QString::number(OctaveBandFrequencies[b]) + " Hz");
  for (int r = 10; r <= 150; r += 10) RangeList->addItem(QString::number(r) + " dB");
  connect(FrequencyList, &QComboBox::activated, this, [this](int Index) { _3DDirectivity->SetCurrentBand(Index + 1); });
  connect(RangeList, &QComboBox::activated, this,
          [this](int Index) { _3DDirectivity->SetMaxRange(static_cast<float>(Index * 10 + 10)); });
}

bool TArrayFarFieldPage::LoadBalloon(const std::string& FileName) {
  if (!_3DDirectivity->LoadDirectivityFile(FileName)) return false;
  FrequencyList->setCurrentIndex(_3DDirectivity->CurrentBand() - 1);
  // Inverse of the range list's formula: 50 dB gives (50 - 10) / 10 = 4, the entry "50 dB".
  // Rounding keeps a slightly inexact float from landing one entry too low.
  RangeList->setCurrentIndex(static_cast<int>(std::lround((_3DDirectivity->MaxRange() - 10) / 10)));
  return true;
}

void TArrayFarFieldPage::ChangeView(int Operation) {
  if (Operation >= cv_D_Side) _3DDirectivity->SetProjection(false);
  _3DDirectivity->ChangeView(static_cast<TDirectivityViewOperation>(Operation));
}

void TArrayFarFieldPage::SetSmallSteps(bool On) { _3DDirectivity->SetSmallSteps(On); }
void TArrayFarFieldPage::SetProjection(bool On) { _3DDirectivity->SetProjection(On); }
bool TArrayFarFieldPage::Projection() const { return _3DDirectivity->Projection(); }

void TArrayFarFieldPage::StepBand(bool Up) {
  if (Up)
    _3DDirectivity->IncFreq();
  else
    _3DDirectivity->DecFreq();
  FrequencyList->setCurrentIndex(_3DDirectivity->CurrentBand() - 1);
}

void TArrayFarFieldPage::CopyToClipboard() { _3DDirectivity->MetaFileIt(); }

bool TArrayFarFieldPage::Print(const std::string& Title, const std::string& PdfFileName) {
  return _3DDirectivity->GPrint(Title, PdfFileName);
}

}  // namespace telvo
