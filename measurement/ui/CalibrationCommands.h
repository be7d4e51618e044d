#pragma once
// The main window's "Measurement Calibration" commands: the calibration routines with their
// file dialogs, the free-field geometry dialog and the result tables, and the recalibration of
// measured files.

class QWidget;

namespace telvo {

struct TCalibrationTable;

// A routine's result table in a window of its own (first column 200 pixels wide, the others 80).
QWidget* ShowCalibrationTable(QWidget* Parent, const TCalibrationTable& Table);

enum class TCalibrationCommand {
  SPLCalibration,
  DiffuseOneStep,
  DiffuseTwoStep,
  FreeFieldOneStep,
  FreeFieldTwoStep,
  InSituCorrection,
  FigureOf8,
};

void RunCalibrationCommand(QWidget* Parent, TCalibrationCommand Command);
// "Assign calibration to existing measurements" and "Remove calibration from existing
// measurements".
void AssignCalibrationToMeasurements(QWidget* Parent);
void RemoveCalibrationFromMeasurements(QWidget* Parent);

}  // namespace telvo
