/*
 * Shows two windows for the assigned room: an editor for its notes and a table of its counts,
 * extents and revision numbers. The notes are read once when the window is built, live in Memo1
 * while it is open, and are written back by closeEvent. Both ways of printing end in
 * PrintOn(TReportPrinter&), which works on a report already started with PrintIt. The information
 * window takes one TRoomInformation at construction and turns it into labels, with no refresh
 * afterwards.
 */
#include "views/ui/RoomWindows.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QVBoxLayout>

#include <string>
#include <vector>

#include "core/MessageDlg.h"
#include "report/ui/ReportPrinter.h"
#include "views/RoomInformation.h"

namespace telvo {

// ---- notes ---------------------------------------------------------------------------------------

TTextForm::TTextForm(QWidget* Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("TextForm"));
  setWindowTitle(QStringLiteral("Notes on the room"));
  // Qt destroys the window once a close is accepted, so a plain pointer to it must not be used
  // after that.
  setAttribute(Qt::WA_DeleteOnClose);
  resize(632, 453);
  auto* L = new QVBoxLayout(this);
  L->setContentsMargins(0, 0, 0, 0);
  auto* Bar = new QMenuBar(this);
  L->setMenuBar(Bar);
  Memo1 = new QPlainTextEdit(this);
  // The Tab key types a tab into the notes instead of moving the focus.
  Memo1->setTabChangesFocus(false);
  L->addWidget(Memo1);
  QMenu* M = Bar->addMenu(QStringLiteral("Notes on the room"));
  M->addAction(QStringLiteral("Copy"), QKeySequence(Qt::CTRL | Qt::Key_C), Memo1, &QPlainTextEdit::copy);
  M->addAction(QStringLiteral("Paste"), QKeySequence(Qt::CTRL | Qt::Key_V), Memo1, &QPlainTextEdit::paste);
  M->addAction(QStringLiteral("Select all"), QKeySequence(Qt::CTRL | Qt::Key_A), Memo1,
               &QPlainTextEdit::selectAll);
  Memo1->setPlainText(QString::fromStdString(ReadRoomNotes()));
}

void TTextForm::closeEvent(QCloseEvent* Event) {
  // Written at every close, changed or not; closing is never refused.
  std::string Error;
  if (!WriteRoomNotes(Memo1->toPlainText().toStdString(), Error))
    ShowMessageDlg(Error, TMsgDlgType::mtError, mbOK, 0);
  Event->accept();
}

void TTextForm::PrintForm() {
  // Tested before the report is made, so an empty memo brings up no print dialog. A memo holding
  // just a line break does not count as empty.
  if (Memo1->document()->isEmpty()) return;
  TReportPrinter Report(this, 0, true);
  if (Report.PrintIt()) PrintOn(Report);
}

void TTextForm::PrintOn(QPrinter& Printer) {
  // Wraps the caller's printer. There is no empty test on this path: empty notes go on as one
  // empty line.
  TReportPrinter Report(Printer, 0, true);
  if (Report.PrintIt()) PrintOn(Report);
}

void TTextForm::PrintOn(TReportPrinter& Report) {
  std::vector<std::string> Lines;
  // split keeps empty parts, so blank lines survive: "a", a blank line and "b" give three entries,
  // and a trailing line break adds an empty last one.
  for (const QString& L : Memo1->toPlainText().split(QLatin1Char('\n'))) Lines.push_back(L.toStdString());
  PrintLines(Report, windowTitle().toStdString(), Lines);
}

// ---- room information ----------------------------------------------------------------------------

TRoomInformationForm::TRoomInformationForm(QWidget* Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("RoomInformationForm"));
  setWindowTitle(QStringLiteral("Room information"));
  setAttribute(Qt::WA_DeleteOnClose);
  const TRoomInformation I = GetRoomInformation();
  auto* L = new QVBoxLayout(this);
  // N is deduced from all four arrays together, so a group whose captions, values, units and texts
  // differ in number does not compile.
  const auto Group = [&]<int N>(const char* Title, const char* const (&Captions)[N],
                                QLabel* (&Values)[N], const char* const (&Units)[N],
                                const QString (&Texts)[N]) {
    auto* G = new QGroupBox(QString::fromLatin1(Title), this);
    auto* Grid = new QGridLayout(G);
    for (int r = 0; r < N; ++r) {
      Grid->addWidget(new QLabel(QString::fromUtf8(Captions[r]), G), r, 0);
      // Handed back through the caller's array; the group box owns the label.
      Values[r] = new QLabel(Texts[r], G);
      Values[r]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      Grid->addWidget(Values[r], r, 1);
      Grid->addWidget(new QLabel(QString::fromUtf8(Units[r]), G), r, 2);
    }
    L->addWidget(G);
  };
  const auto S = [](const std::string& T) { return QString::fromStdString(T); };
  // Filled by Group in row order. An empty I.Volume is shown as "-" so that its row is not blank.
  QLabel* Quantities[4];
  QLabel* Dimensions[3];
  QLabel* Revisions[3];
  // The volume is the one the calculation uses: set in the room set-up, else enclosed by the walls.
  Group("Quantities",
        {"Number of corners in room ", "Number of surfaces in room", "Total surface area",
         I.VolumeSetByUser ? "Volume (set in Room setup)" : "Volume"},
        Quantities, {"", "", "m²", "m³"},
        {QString::number(I.Corners), QString::number(I.Surfaces), S(I.Area),
         I.Volume.empty() ? QStringLiteral("-") : S(I.Volume)});
  Group("Dimensions", {"Max. X - Min. X", "Max. Y - Min. Y", "Max. Z - Min. Z"}, Dimensions,
        {"m", "m", "m"}, {S(I.DimX), S(I.DimY), S(I.DimZ)});
  Group("Revision number", {"Geometry version", "Material version", "Source version"}, Revisions,
        {"", "", ""},
        {QString::number(I.GeometryVersion), QString::number(I.MaterialVersion),
         QString::number(I.SourceVersion)});
  // Assigned by position: moving a row in a Group call means changing its index here too.
  NCornersLabel = Quantities[0];
  NWallsLabel = Quantities[1];
  AreaLabel = Quantities[2];
  VolumeLabel = Quantities[3];
  DimXLabel = Dimensions[0];
  DimYLabel = Dimensions[1];
  DimZLabel = Dimensions[2];
  GeometryLabel = Revisions[0];
  MaterialLabel = Revisions[1];
  SourceLabel = Revisions[2];
  // Comes last because the size hint depends on the finished groups. The numbers are minimums: a
  // hint of 300 by 240 opens at 300 by 267.
  resize(std::max(251, sizeHint().width()), std::max(267, sizeHint().height()));
}

}  // namespace telvo
