/*
 * Connects the calibration routines, which know nothing of Qt, to real dialogs and windows.
 * RunCalibrationCommand packs the dialogs into a set of callbacks, passes them with one shared
 * calibration state to the chosen routine, and the routine calls back whenever it needs a file, a
 * number, the geometry or a table shown. The two recalibration commands work on wave files picked
 * by the user instead; assigning also copies two flags of the calibration file into the shared
 * state. Exceptions derived from std::exception that come out of the routines end as an error
 * message.
 */
#include "measurement/ui/CalibrationCommands.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QTableView>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

#include "core/MessageDlg.h"
#include "core/ui/AdvStringGridForm.h"
#include "core/ui/GetFloatForm.h"
#include "core/ui/UiHelpers.h"
#include "measurement/CalibrationRoutines.h"
#include "measurement/Recalibration.h"
#include "measurement/ui/ShowWaveForm.h"
#include "measurement/ui/SweepForm.h"
#include "setup/ProgramSetup.h"

namespace fs = std::filesystem;

namespace telvo {

namespace {

// The main window's calibration state, kept between the steps of the routines.
TCalibrationState& State() {
  // Built on the first call and kept until the program ends. It is handed out by reference, so
  // what one command changes is what the next one finds.
  static TCalibrationState S;
  return S;
}

// "Calibration file (*.Calibration)|*.Calibration" as a Qt filter.
QString QtFilter(const std::string& Filter) {
  // The part after the bar is dropped because Qt reads the pattern from the brackets in the
  // description; a filter without a bar passes unchanged.
  const auto Bar = Filter.find('|');
  return QString::fromStdString(Bar == std::string::npos ? Filter : Filter.substr(0, Bar));
}

std::string MeasurementsFolder() {
  std::error_code Ec;
  // The error_code overload reports a failure through Ec instead of throwing, so the configured
  // path is returned even if the folder could not be made.
  fs::create_directories(SetupStrings.MeasurementsDirectory, Ec);
  return SetupStrings.MeasurementsDirectory;
}

std::vector<std::string> ChooseWaves(QWidget* Parent, const std::string& Title,
                                     const std::string& Folder) {
  // Stays empty when the user cancels, so callers can't tell a cancel from an empty choice and
  // need not.
  std::vector<std::string> Files;
  for (const QString& F : QFileDialog::getOpenFileNames(Parent, QString::fromStdString(Title),
                                                        QString::fromStdString(Folder),
                                                        QStringLiteral("Wave file (*.wav)")))
    Files.push_back(F.toStdString());
  return Files;
}

// Returns source height, receiver height and distance in metres, in that order, or nothing if the
// dialog is closed other than by OK. The dialog lives on the stack and owns the spin boxes through
// its layouts, so the values are copied out before it goes.
std::optional<std::array<double, 3>> AskGeometry(QWidget* Parent) {
  QDialog D(Parent);
  D.setWindowTitle(QStringLiteral("Free Field Calibration"));
  auto* Layout = new QVBoxLayout(&D);
  auto* Group = new QGroupBox(QStringLiteral("Geometric Values"));
  auto* Form = new QFormLayout(Group);
  std::array<QDoubleSpinBox*, 3> Spins{};
  const char* Captions[] = {"Source Height", "Receiver Height", "Source Receiver Distance"};
  for (std::size_t i = 0; i < 3; ++i) {
    Spins[i] = new QDoubleSpinBox;
    // The lower limit keeps zero and negative lengths out of the geometry.
    Spins[i]->setRange(0.01, 20);
    Spins[i]->setSingleStep(0.01);
    Spins[i]->setValue(1);
    Spins[i]->setSuffix(QStringLiteral(" metres"));
    Form->addRow(QString::fromUtf8(Captions[i]), Spins[i]);
  }
  Layout->addWidget(Group);
  auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
  QObject::connect(Buttons, &QDialogButtonBox::accepted, &D, &QDialog::accept);
  Layout->addWidget(Buttons);
  if (D.exec() != QDialog::Accepted) return std::nullopt;
  return std::array<double, 3>{Spins[0]->value(), Spins[1]->value(), Spins[2]->value()};
}

// Each callback captures Parent by value, so Parent must outlive the returned set;
// RunCalibrationCommand uses the set only for the length of one routine.
TCalibrationDialogs QtDialogs(QWidget* Parent) {
  TCalibrationDialogs D;
  D.ChooseWaveFiles = [Parent](const std::string& Title, const std::string& Folder) {
    return ChooseWaves(Parent, Title, Folder);
  };
  D.AskNumber = [Parent](const std::string& Caption, double Min, double Max,
                         double Default) -> std::optional<double> {
    // The number-entry dialog: its spin edit holds the value within the limits.
    TGetFloatForm Form(Parent);
    Form.setWindowTitle(QString::fromStdString(Caption));
    // The limits go in before the default, since a Qt spin box clamps a value to the range in
    // force at the time.
    Form.AdvSpinEdit->setRange(Min, Max);
    Form.AdvSpinEdit->setValue(Default);
    if (Form.exec() != mrOk) return std::nullopt;
    return Form.AdvSpinEdit->value();
  };
  D.AskFreeFieldGeometry = [Parent] { return AskGeometry(Parent); };
  D.ChooseOpenFile = [Parent](const std::string& Title, const std::string& Filter,
                              const std::string& Folder, const std::string&) {
    return QFileDialog::getOpenFileName(Parent, QString::fromStdString(Title),
                                        QString::fromStdString(Folder), QtFilter(Filter))
        .toStdString();
  };
  // Calibration files live in one folder: a name chosen elsewhere is saved there all the same.
  D.ChooseSaveFile = [Parent](const std::string& Title, const std::string& Filter,
                              const std::string& Folder) {
    const QString Chosen = QFileDialog::getSaveFileName(
        Parent, QString::fromStdString(Title), QString::fromStdString(Folder), QtFilter(Filter));
    // A cancel has to be caught before the path is built, otherwise the caller would get the bare
    // folder with a slash instead of an empty string. A choice of other/Hall.Calibration comes
    // back as Folder/Hall.Calibration.
    if (Chosen.isEmpty()) return std::string();
    return Folder + "/" + fs::path(Chosen.toStdString()).filename().string();
  };
  D.ShowTable = [Parent](const TCalibrationTable& T) { ShowCalibrationTable(Parent, T); };
  D.CloseSweepWindows = [] {
    // The sweep windows are found by type among all widgets of the application, so no list of open
    // ones has to be kept.
    for (QWidget* W : QApplication::allWidgets())
      if (auto* Sweep = qobject_cast<TSweepForm*>(W)) Sweep->close();
  };
  return D;
}

}  // namespace

namespace {

// The figure-of-eight table in the read-only grid window: the band captions over their two
// sub-columns, the sub-columns in row 1, the files, the merged rows and one empty row at the end;
// the window's menu copies the cells.
QWidget* ShowBandPairTable(QWidget* Parent, const TCalibrationTable& T) {
  auto* Form = new TAdvStringGridForm(Parent);
  Form->setWindowFlag(Qt::Window);
  Form->setWindowTitle(QString::fromStdString(T.Caption));
  const int Cols = static_cast<int>(T.Header.size());
  Form->SetColCount(Cols);
  // The three extra rows are the two heading rows and the empty last one; 8 data rows make a grid
  // of 11.
  Form->SetRowCount(static_cast<int>(T.Rows.size()) + 3);
  const auto Put = [&](int Row, const std::vector<std::string>& Cells) {
    for (std::size_t c = 0; c < Cells.size(); ++c)
      Form->SetCell(static_cast<int>(c), Row, QString::fromStdString(Cells[c]));
  };
  Put(0, T.Header);
  Put(1, T.SubHeader);
  // Column 0 holds the row captions, so pairs start at column 1. With 7 columns the merges begin
  // at 1, 3 and 5; the test on c + 1 stops a merge from reaching past the last column.
  for (int c = 1; c + 1 < Cols; c += 2) Form->MergeCells(c, 0, 2, 1);
  for (std::size_t r = 0; r < T.Rows.size(); ++r) {
    // Data starts below the two heading rows, so data row 0 is grid row 2. MergedRows counts data
    // rows, which is why the search uses r and the merge uses Row.
    const int Row = static_cast<int>(r) + 2;
    Put(Row, T.Rows[r]);
    if (std::find(T.MergedRows.begin(), T.MergedRows.end(), r) != T.MergedRows.end())
      for (int c = 1; c + 1 < Cols; c += 2) Form->MergeCells(c, Row, 2, 1);
  }
  // The captions are ordinary cells in rows 0 and 1, so the grid's own headers would only add
  // numbering.
  Form->AdvStringGrid1->horizontalHeader()->hide();
  Form->AdvStringGrid1->verticalHeader()->hide();
  Form->AdvStringGrid1->setColumnWidth(0, 200);
  Form->resize(1500, 60 + 30 * (Form->RowCount() + 1));
  Form->show();
  return Form;
}

}  // namespace

// A table with a second heading row goes to the band-pair grid; others get a plain table widget.
// That plain window is deleted when closed, so the returned pointer must not be kept beyond that.
QWidget* ShowCalibrationTable(QWidget* Parent, const TCalibrationTable& T) {
  if (!T.SubHeader.empty()) return ShowBandPairTable(Parent, T);
  auto* Table = new QTableWidget(static_cast<int>(T.Rows.size()), static_cast<int>(T.Header.size()));
  Table->setAttribute(Qt::WA_DeleteOnClose);
  Table->setWindowFlag(Qt::Window);
  // Giving the parent together with the window flag keeps the table a separate window while Parent
  // still owns it; without the flag it would be embedded in Parent.
  Table->setParent(Parent, Qt::Window);
  Table->setWindowTitle(QString::fromStdString(T.Caption));
  QStringList Header;
  for (const auto& H : T.Header) Header << QString::fromStdString(H);
  Table->setHorizontalHeaderLabels(Header);
  Table->verticalHeader()->hide();
  for (std::size_t r = 0; r < T.Rows.size(); ++r)
    for (std::size_t c = 0; c < T.Rows[r].size(); ++c) {
      auto* Item = new QTableWidgetItem(QString::fromStdString(T.Rows[r][c]));
      // Editing is switched off cell by cell, leaving the other flags alone so that cells can
      // still be selected.
      Item->setFlags(Item->flags() & ~Qt::ItemIsEditable);
      if (c > 0) Item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      // Compares r + 1 with the row count rather than r with the count less one, which would wrap
      // round for an unsigned size of zero.
      if (T.LastRowGrey && r + 1 == T.Rows.size()) Item->setBackground(Qt::lightGray);
      Table->setItem(static_cast<int>(r), static_cast<int>(c), Item);
    }
  Table->setColumnWidth(0, 200);
  for (int c = 1; c < Table->columnCount(); ++c) Table->setColumnWidth(c, 80);
  // "SPL@1000 Hz" needs more than 80 pixels in this system's header font.
  FitColumnsToHeadings(Table);
  // Summed after the columns are fitted, so widened headings count. Five columns that kept their
  // widths give 200 + 4 * 80 = 520, and 40 more make a window 560 wide; ten rows give a height of
  // 60 + 30 * 11 = 390.
  int Width = 0;
  for (int c = 0; c < Table->columnCount(); ++c) Width += Table->columnWidth(c);
  Table->resize(std::min(1500, Width + 40), 60 + 30 * (Table->rowCount() + 1));
  Table->show();
  return Table;
}

// The routine runs to its end inside this call. Changes it made to the shared state before an
// exception are not rolled back here.
void RunCalibrationCommand(QWidget* Parent, TCalibrationCommand Command) {
  const TCalibrationDialogs D = QtDialogs(Parent);
  TCalibrationState& S = State();
  try {
    switch (Command) {
      case TCalibrationCommand::SPLCalibration: SPLCalibrationRoutine(S, D); break;
      case TCalibrationCommand::DiffuseOneStep: DiffuseFieldOneStep(S, D); break;
      case TCalibrationCommand::DiffuseTwoStep: DiffuseFieldTwoStep(S, D); break;
      case TCalibrationCommand::FreeFieldOneStep: FreeFieldOneStep(S, D); break;
      case TCalibrationCommand::FreeFieldTwoStep: FreeFieldTwoStep(S, D); break;
      case TCalibrationCommand::InSituCorrection: InSituCorrection(S, D); break;
      case TCalibrationCommand::FigureOf8: FigureOf8Calibration(S, D); break;
    }
  } catch (const std::exception& E) {
    ShowMessageDlg(E.what(), TMsgDlgType::mtError, mbOK);
  }
}

void AssignCalibrationToMeasurements(QWidget* Parent) {
  const std::string Calibration =
      QFileDialog::getOpenFileName(Parent, QString(), QString::fromStdString(CalibrationsFolder()),
                                   QStringLiteral("Measurement calibration file (*.Calibration)"))
          .toStdString();
  // An empty name means the dialog was cancelled; either way nothing has been changed yet.
  if (Calibration.empty() || !fs::exists(Calibration)) return;
  try {
    TCalibrationSettings C;
    ReadCalibrationFile(Calibration, C);
    // The flags are stored before the wave files are asked for, so they take the values of the
    // chosen calibration whatever is picked next.
    State().GCalibBoolean = C.GCalib;
    State().Fig8CalibBoolean = C.Fig8;
    const auto Files = ChooseWaves(Parent, "Open impulse response file(s) - for recalibration",
                                   MeasurementsFolder());
    const TAssignCalibrationOutcome Outcome = AssignCalibration(Files, Calibration, C);
    // Only files that were really rewritten are opened. If there are none, the closing message,
    // which is built from the same outcome, gets the error icon.
    for (const auto& F : Outcome.Rewritten) OpenMeasuredResponseWindow(F, "");
    ShowMessageDlg(AssignCalibrationMessage(Outcome, C),
                   Outcome.Rewritten.empty() ? TMsgDlgType::mtError : TMsgDlgType::mtInformation,
                   mbOK);
  } catch (const std::exception& E) {
    ShowMessageDlg(E.what(), TMsgDlgType::mtError, mbOK);
  }
}

void RemoveCalibrationFromMeasurements(QWidget* Parent) {
  const auto Files = ChooseWaves(Parent, "Open impulse response file(s) - for recalibration",
                                 MeasurementsFolder());
  // Without this a cancelled dialog would still lead to the message that the calibration was
  // removed.
  if (Files.empty()) return;
  try {
    RemoveCalibration(Files);
    ShowMessageDlg(CalibrationRemovedMessage, TMsgDlgType::mtInformation, mbOK);
  } catch (const std::exception& E) {
    ShowMessageDlg(E.what(), TMsgDlgType::mtError, mbOK);
  }
}

}  // namespace telvo
