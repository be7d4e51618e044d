#include "gridmaps/ui/GridMapWidget.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QVBoxLayout>

#include <cstddef>

namespace telvo {

namespace {

// A modal list of check boxes with OK and Cancel; all unchecked when cancelled.
std::vector<bool> AskCheckBoxes(QWidget* Parent, const QString& Caption, int Width,
                                const QStringList& Boxes, const std::vector<bool>& Checked) {
  QDialog Dialog(Parent);
  Dialog.setWindowTitle(Caption);
  Dialog.setFixedWidth(Width);
  auto* Layout = new QVBoxLayout(&Dialog);
  std::vector<QCheckBox*> Items;
  for (int i = 0; i < Boxes.size(); ++i) {
    auto* Box = new QCheckBox(Boxes[i], &Dialog);
    Box->setChecked(static_cast<std::size_t>(i) < Checked.size() &&
                    Checked[static_cast<std::size_t>(i)]);
    Layout->addWidget(Box);
    Items.push_back(Box);
  }
  auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &Dialog);
  QObject::connect(Buttons, &QDialogButtonBox::accepted, &Dialog, &QDialog::accept);
  QObject::connect(Buttons, &QDialogButtonBox::rejected, &Dialog, &QDialog::reject);
  Layout->addWidget(Buttons);
  std::vector<bool> Result(Items.size(), false);
  if (Dialog.exec() == QDialog::Accepted)
    for (std::size_t i = 0; i < Items.size(); ++i) Result[i] = Items[i]->isChecked();
  return Result;
}

}  // namespace

T_3DGridBaseClass::T_3DGridBaseClass(QWidget* Parent) : T_3DSourcesDefinedAbstract(Parent) {
  ZoomedScale = false;
  SelectPages = [this](const QStringList& Boxes, const std::vector<bool>& Checked) {
    return AskCheckBoxes(this, "Select pages to print", 300, Boxes, Checked);
  };
}

void T_3DGridBaseClass::Initiallize() {
  TGridMapBase::Initiallize();
  ChangeFDoDrawReceivers(false);
  ChangeFDoDrawTowardsPoints(true);
}

void T_3DGridBaseClass::DrawScaleFreqAndPar(QPainter& ACanvas, float _MiddleOfDeviceBoxX,
                                            float _MiddleOfDeviceBoxY) {
  const QFontMetrics Fm(ACanvas.font());
  TScaleMetrics M;
  M.TextHeight = Fm.boundingRect("8").height();
  M.Width8 = Fm.horizontalAdvance("8");
  M.Width0 = Fm.horizontalAdvance("0");
  M.WidthDot = Fm.horizontalAdvance(".");
  M.OneCMInPixelsX = OneCMInPixelsX;
  M.Projection = GetProjection();
  M.BlackAndWhite = BlackAndWhiteMapping;
  const TScaleLayout Layout = LayoutScale(_MiddleOfDeviceBoxX, _MiddleOfDeviceBoxY, M);
  ACanvas.save();
  for (const TScaleBlock& B : Layout.Blocks)
    ACanvas.fillRect(QRect(QPoint(B.X1, B.Y1), QPoint(B.X2 - 1, B.Y2 - 1)), ColourOf(B.Color));
  ACanvas.setPen(Qt::black);
  ACanvas.setBrush(Qt::NoBrush);
  for (const TScaleText& T : Layout.Texts) {
    const QString S = QString::fromStdString(T.Text);
    const int W = Fm.horizontalAdvance(S);
    ACanvas.drawText(QRect(T.XRight - W, T.Top, W, Fm.height()), Qt::AlignRight | Qt::AlignTop, S);
  }
  ACanvas.restore();
}

void T_3DGridBaseClass::GPrint() {
  QPrinter Printer(QPrinter::HighResolution);
  QPrintDialog Dialog(&Printer, this);
  if (Dialog.exec() != QDialog::Accepted) return;
  const std::vector<bool> Pages =
      SelectPages({"3D Grid /colour map", "Calculation info"}, {true, false});
  if (!Pages.empty() && Pages[0]) PrintOn(Printer);
  // Not yet: the "Calculation info" page (the job's sources, the room and calculation settings
  // and the grid settings) needs the printed report of the job.
  SetDeviceAsScreen(width(), height(), logicalDpiX(), logicalDpiY());
}

}  // namespace telvo
