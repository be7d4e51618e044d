// A stand-in for the Plangate library in the CAD import dialog's tests. The drawing file is a
// script, one command a line:
//   status P TEXT   a status text with progress P
//   unit U          the user picked unit U in the units dialog
//   ask TEXT        a question with Yes and No
//   wait            status texts with the events served in between, until the cancel flag is set
//                   (at most 2 s)
//   fail            the library's own failure: the cancel flag set, nothing written
//   write           the room file, unless cancelled
//   copy FILE       FILE as the room file
// Every call leaves the arguments it got in the room file's name + ".args".

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>
#include <fstream>
#include <string>

#include "cadreader/DxfFewTypesVisibleFromTelvo.h"

extern "C" __attribute__((visibility("default"))) void PlangateInvokeDxfReader(
    const char* ADXFFileName, const char* ASurFileName, double AScaleFactor,
    double AnAcceptableWarp, double AnAcceptablePointMargin, uint8_t AEnforceInputUnits,
    uint8_t ADoFlatPolyLine, int32_t ANCircle, uint8_t AnAddSurfaces, uint8_t AExcludeFrozenLayers,
    uint8_t ADontAllowSubtractivePolyFace, uint8_t AnUpperCaseLayerNames,
    uint8_t ARemoveUnusedPoints, TdxfCenterOrigo AdxfCenterOrigo, TCoordSys ACoordSys,
    uint8_t AInvertXAxisCheckBox, uint8_t AInvertYAxisCheckBox, uint8_t AInvertZAxisCheckBox,
    uint8_t ABoxClipping, TDxfBOX3D AMinMaxBox, uint8_t ADebugFlag, uint8_t* AIsCanceled,
    const TPlangateCallbacks* AnOwner) {
  const std::string Out = ASurFileName;
  {
    std::ofstream Args(Out + ".args");
    Args << "scale=" << AScaleFactor << "\nwarp=" << AnAcceptableWarp
         << "\nmargin=" << AnAcceptablePointMargin << "\nenforce=" << int(AEnforceInputUnits)
         << "\nflat=" << int(ADoFlatPolyLine) << "\ncircle=" << ANCircle
         << "\nglue=" << int(AnAddSurfaces) << "\nfrozen=" << int(AExcludeFrozenLayers)
         << "\nsubtractive=" << int(ADontAllowSubtractivePolyFace)
         << "\nupper=" << int(AnUpperCaseLayerNames) << "\nunused=" << int(ARemoveUnusedPoints)
         << "\norigo=" << int(AdxfCenterOrigo) << "\naxes=" << int(ACoordSys)
         << "\ninvert=" << int(AInvertXAxisCheckBox) << int(AInvertYAxisCheckBox)
         << int(AInvertZAxisCheckBox) << "\nclip=" << int(ABoxClipping) << "\nbox="
         << AMinMaxBox.min.x << " " << AMinMaxBox.min.y << " " << AMinMaxBox.min.z << " "
         << AMinMaxBox.max.x << " " << AMinMaxBox.max.y << " " << AMinMaxBox.max.z
         << "\ndebug=" << int(ADebugFlag) << "\n";
  }
  const auto Status = [AnOwner](int P, const std::string& Text) {
    if (AnOwner->StatusString) AnOwner->StatusString(AnOwner->UserData, P, Text.c_str());
    QCoreApplication::processEvents();
  };
  std::ifstream Script(ADXFFileName);
  std::string Line;
  while (std::getline(Script, Line) && !*AIsCanceled) {
    if (Line.rfind("status ", 0) == 0) {
      const size_t Blank = Line.find(' ', 7);
      Status(std::stoi(Line.substr(7, Blank - 7)), Line.substr(Blank + 1));
    } else if (Line.rfind("unit ", 0) == 0) {
      if (AnOwner->UnitPicked) AnOwner->UnitPicked(AnOwner->UserData, std::stoi(Line.substr(5)));
    } else if (Line.rfind("ask ", 0) == 0) {
      if (AnOwner->Question)
        AnOwner->Question(AnOwner->UserData, Line.substr(4).c_str(), plangateMsgConfirmation,
                          plangateButtonYes | plangateButtonNo);
    } else if (Line == "wait") {
      QElapsedTimer Clock;
      Clock.start();
      for (int I = 0; !*AIsCanceled && Clock.elapsed() < 2000; ++I) {
        Status(I % 100, "Waiting");
        QThread::msleep(2);
      }
    } else if (Line == "fail") {
      *AIsCanceled = 1;
    } else if (Line.rfind("copy ", 0) == 0) {
      std::ifstream From(Line.substr(5), std::ios::binary);
      std::ofstream Par(Out, std::ios::binary);
      Par << From.rdbuf();
    } else if (Line == "write") {
      std::ofstream Par(Out, std::ios::binary);
      Par << "###\r\nPt 1 0 0 0\r\n###\r\n";
    }
  }
  if (AnOwner->Finished) AnOwner->Finished(AnOwner->UserData);
}
