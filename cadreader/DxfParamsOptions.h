#pragma once
// What Telvo's CAD import dialog keeps and passes to Plangate, without the window: the kind of
// drawing by its extension, the unit table, the option texts and the options file
// "DxfParamsForm.ini" with its defaults.

#include <array>
#include <string>

#include "cadreader/DxfFewTypesVisibleFromTelvo.h"

namespace telvo {

// The drawing kinds, indexed as Plangate indexes them; entry 0 matches no extension.
extern const std::array<const char*, 12> DxfFileExtensions;
enum TDxfFileKind {
  dxfKindUnknown = 0, dxfKindDxf, dxfKindDwg, dxfKindStl, dxfKind3ds, dxfKindObj, dxfKindPly,
  dxfKindCad, dxfKindStp, dxfKindStep, dxfKindIgs, dxfKindIges
};
// The index of FileName's extension compared in upper case; 0 when none matches.
int GetDxfFileTypeIndex(const std::string& FileName);

// The eleven drawing units, in Plangate's order, and the metres per drawing unit of each.
extern const std::array<const char*, 11> DxfUnitTexts;
extern const std::array<double, 11> DxfUnitFactors;
extern const std::array<const char*, 6> DxfCoordSysTexts;
extern const std::array<const char*, 5> DxfCenterOrigoTexts;

struct TDxfParamsOptions {
  bool GlueSurfaces = true;
  bool DontAllowSubtractivePolyFace = true;
  bool ExcludeFrozenLayers = false;
  bool DoFlatPolyLine = true;
  bool UpperCaseLayerNames = true;
  bool RemoveUnusedPoints = true;
  bool SketchUpCompatibleParFile = true;
  bool BoxClipping = false;
  bool InvertX = false, InvertY = false, InvertZ = false;
  double MaxPointMargin = 0.01;
  double MaxWarp = 0.005;
  int Unit = 0;
  int NArcs = 96;
  int OrigoOption = 1;
  int AxisOrder = 0;
  TDxfBOX3D Box{{-100, -100, -100}, {100, 100, 100}};
};

// FileName + nothing: the options file of the dialog in Folder.
std::string DxfParamsOptionsFile(const std::string& Folder);

// Reads the options file over O; a missing key takes its default of the file (which differs
// from the creation values for the 3DPoly box, the margins and the origin). A unit, origin or
// axis order outside its list selects entry 0. False, O unchanged, when the file is missing.
bool LoadDxfParamsOptions(const std::string& FileName, TDxfParamsOptions& O);
// Writes every key, numbers with six decimals and the set-up's separator. Raises EWriteError.
void SaveDxfParamsOptions(const std::string& FileName, const TDxfParamsOptions& O);

// A stored number written with either separator; Default when it is no number.
double ReadStoredNumber(const std::string& Text, double Default);

}  // namespace telvo
