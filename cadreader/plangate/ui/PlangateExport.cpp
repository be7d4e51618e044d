// The export of the Plangate library. It installs its own message handler, editor launcher and
// event pump for the call (the caller's hooks where given), runs the import and reports its end.

#include <QCoreApplication>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cadreader/DxfFewTypesVisibleFromTelvo.h"
#include "cadreader/ReadDxf.h"
#include "cadreader/plangate/ui/PlangateDialogs.h"
#include "cadreader/ui/UnitDialogs.h"
#include "core/MessageDlg.h"
#include "core/MessagePump.h"
#include "core/TextEditor.h"

namespace {

using namespace telvo;

class TPlangateMessages : public TMessageHandler {
 public:
  explicit TPlangateMessages(const TPlangateCallbacks* Owner) : FOwner(Owner) {}
  int Show(const TMessageRequest& R) override {
    if (FOwner && FOwner->Question)
      return FOwner->Question(FOwner->UserData, R.Msg.c_str(), static_cast<int32_t>(R.DlgType),
                              R.Buttons);
    if (plangate::CanShowDialogs()) return plangate::ShowPlangateDialog(R);
    // Without a window nobody can answer: the text goes to the error output, and a question is
    // declined, so nothing is started.
    std::fprintf(stderr, "%s\n", R.Msg.c_str());
    return (R.Buttons & mbNo) ? mrNo : DefaultAnswer(R.Buttons);
  }

 private:
  const TPlangateCallbacks* FOwner;
};

// Puts the library's handlers in place for one call and takes them away again.
class TCallScope {
 public:
  explicit TCallScope(const TPlangateCallbacks* Owner) {
    FPreviousHandler = SetMessageHandler(std::make_shared<TPlangateMessages>(Owner));
    if (Owner && Owner->StartProgram) {
      FPreviousLauncher = SetEditorLauncher([Owner](const std::vector<std::string>& Argv) {
        std::vector<const char*> Args;
        for (const std::string& A : Argv) Args.push_back(A.c_str());
        Owner->StartProgram(Owner->UserData, Args.data(), static_cast<int32_t>(Args.size()));
        return true;
      });
      FLauncherSet = true;
    }
    SetMessagePump(
        [] {
          if (QCoreApplication::instance()) QCoreApplication::processEvents();
        },
        [] { return false; });
  }
  ~TCallScope() {
    SetMessagePump(nullptr, nullptr);
    if (FLauncherSet) SetEditorLauncher(FPreviousLauncher);
    SetMessageHandler(FPreviousHandler);
  }
  TCallScope(const TCallScope&) = delete;
  TCallScope& operator=(const TCallScope&) = delete;

 private:
  std::shared_ptr<TMessageHandler> FPreviousHandler;
  TProgramLauncher FPreviousLauncher;
  bool FLauncherSet = false;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) void PlangateInvokeDxfReader(
    const char* ADXFFileName, const char* ASurFileName, double AScaleFactor,
    double AnAcceptableWarp, double AnAcceptablePointMargin, uint8_t AEnforceInputUnits,
    uint8_t ADoFlatPolyLine, int32_t ANCircle, uint8_t AnAddSurfaces, uint8_t AExcludeFrozenLayers,
    uint8_t ADontAllowSubtractivePolyFace, uint8_t AnUpperCaseLayerNames,
    uint8_t ARemoveUnusedPoints, TdxfCenterOrigo AdxfCenterOrigo, TCoordSys ACoordSys,
    uint8_t AInvertXAxisCheckBox, uint8_t AInvertYAxisCheckBox, uint8_t AInvertZAxisCheckBox,
    uint8_t ABoxClipping, TDxfBOX3D AMinMaxBox, uint8_t ADebugFlag, uint8_t* AIsCanceled,
    const TPlangateCallbacks* AnOwner) {
  uint8_t Scratch = 0;
  uint8_t* Cancel = AIsCanceled ? AIsCanceled : &Scratch;
  auto Finished = [AnOwner] {
    if (AnOwner && AnOwner->Finished) AnOwner->Finished(AnOwner->UserData);
  };
  try {
    TCallScope Scope(AnOwner);
    cadreader::TImportOptions O;
    O.DxfFileName = ADXFFileName ? ADXFFileName : "";
    O.SurFileName = ASurFileName ? ASurFileName : "";
    O.ScaleFactor = AScaleFactor;
    O.AcceptableWarp = AnAcceptableWarp;
    O.AcceptablePointMargin = AnAcceptablePointMargin;
    O.EnforceInputUnits = AEnforceInputUnits != 0;
    O.DoFlatPolyLine = ADoFlatPolyLine != 0;
    O.NCircle = ANCircle;
    O.AddSurfaces = AnAddSurfaces != 0;
    O.ExcludeFrozenLayers = AExcludeFrozenLayers != 0;
    O.DontAllowSubtractivePolyFace = ADontAllowSubtractivePolyFace != 0;
    O.UpperCaseLayerNames = AnUpperCaseLayerNames != 0;
    O.RemoveUnusedPoints = ARemoveUnusedPoints != 0;
    O.CenterOrigo = AdxfCenterOrigo;
    O.CoordSys = ACoordSys;
    O.InvertX = AInvertXAxisCheckBox != 0;
    O.InvertY = AInvertYAxisCheckBox != 0;
    O.InvertZ = AInvertZAxisCheckBox != 0;
    O.BoxClipping = ABoxClipping != 0;
    O.MinMaxBox = AMinMaxBox;
    O.DebugFlag = ADebugFlag != 0;
    cadreader::TImportEvents Events;
    if (AnOwner && AnOwner->StatusString)
      Events.StatusString = [AnOwner](int32_t Progress, const std::string& Text) {
        AnOwner->StatusString(AnOwner->UserData, Progress, Text.c_str());
      };
    if (AnOwner && AnOwner->UnitPicked)
      Events.UnitPicked = [AnOwner](int32_t Unit) { AnOwner->UnitPicked(AnOwner->UserData, Unit); };
    // The unit questions: the caller's hooks, else the library's dialogs, else nobody can answer
    // (the text goes to the error output; a size warning keeps the factor).
    if (AnOwner && AnOwner->AskForUnits) {
      Events.AskForUnits = [AnOwner](const std::string& Text, int32_t Case, int32_t Preset) {
        return AnOwner->AskForUnits(AnOwner->UserData, Text.c_str(), Case, Preset);
      };
    } else if (plangate::CanShowDialogs()) {
      Events.AskForUnits = cadreader::AskForUnitsDialog;
    } else {
      Events.AskForUnits = [](const std::string& Text, int32_t, int32_t) {
        std::fprintf(stderr, "%s\n", Text.c_str());
        return cadreader::UnitsUnanswerable;
      };
    }
    if (AnOwner && AnOwner->WarnGeometryDimensions) {
      Events.WarnGeometryDimensions = [AnOwner](const std::string& Text, int32_t Case) {
        return AnOwner->WarnGeometryDimensions(AnOwner->UserData, Text.c_str(), Case);
      };
    } else if (plangate::CanShowDialogs()) {
      Events.WarnGeometryDimensions = cadreader::WarnGeometryDimensionsDialog;
    } else {
      Events.WarnGeometryDimensions = [](const std::string& Text, int32_t) {
        std::fprintf(stderr, "%s\n", Text.c_str());
        return int32_t{1};
      };
    }
    cadreader::RunImport(O, Cancel, Events, Finished);
  } catch (...) {
    // Only the set-up of the call itself can get here (out of memory); the end is still reported.
    *Cancel = 1;
    Finished();
  }
}
