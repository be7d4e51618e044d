/*
 * Keeps the CAD import options in an ini text file and holds the tables that their index values
 * refer to. Loading parses the whole file into a map keyed by section and key, then asks for each
 * option with its own default and pulls the margins and list indexes into range. Saving builds the
 * whole text in memory under the same names and replaces the file in one step. A section or key
 * renamed on one side only makes loading fall back to the default without an error. The kind of a
 * drawing is found separately, from its file name.
 */
#include "cadreader/DxfParamsOptions.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>

#include "core/Exceptions.h"
#include "core/FileHelpers.h"
#include "core/NumberFormat.h"
#include "core/TextHelpers.h"

namespace telvo {

// The position is what GetDxfFileTypeIndex returns and has to match TDxfFileKind: ".STEP" stands
// at 9, as dxfKindStep does. Entries need the dot and upper case, because the extension is brought
// to that form before it is compared.
const std::array<const char*, 12> DxfFileExtensions = {
    "*", ".DXF", ".DWG", ".STL", ".3DS", ".OBJ", ".PLY", ".CAD", ".STP", ".STEP", ".IGS", ".IGES"};

const std::array<const char*, 11> DxfUnitTexts = {
    "metres  ",
    "decimetres (0.1 metres)",
    "centimetres (0.01 metres)",
    "millimetres (0.001 metres)",
    "decametres (10 metres)",
    "hectometres (100 metres)",
    "kilometres (1000 metres)",
    "Inches (0.0254 metres)",
    "feet (0.3048 metres)",
    "yards (0.9144 metres)",
    "miles (1609.344 metres)"};
// Parallel to DxfUnitTexts: index 7 is inches in both, here 0.0254. The options file stores the
// index and not the unit, so reordering the tables would change the meaning of files already
// saved.
const std::array<double, 11> DxfUnitFactors = {1,    0.1,    0.01,   0.001,  10,      100,
                                               1000, 0.0254, 0.3048, 0.9144, 1609.344};
const std::array<const char*, 6> DxfCoordSysTexts = {"(x,y,z) - as in DXF file!", "(x,z,y)",
                                                      "(y,x,z)", "(y,z,x)", "(z,x,y)", "(z,y,x)"};
const std::array<const char*, 5> DxfCenterOrigoTexts = {
    "Default - as in DXF file!",
    "As in DXF file if origin inside room /if outside adjust to Lower XZ edge - centre Y",
    "Lower XZ edge  - centre Y", " Centre of floor", "Lower corner"};

int GetDxfFileTypeIndex(const std::string& FileName) {
  const size_t Dot = FileName.rfind('.');
  const size_t Slash = FileName.rfind('/');
  // A dot before the last slash belongs to a folder: in "plans.v2/house" the dot is at 5 and the
  // slash at 8, so the name has no extension.
  if (Dot == std::string::npos || (Slash != std::string::npos && Dot < Slash)) return 0;
  std::string Ext = FileName.substr(Dot);
  for (char& C : Ext)
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
  for (size_t I = 1; I < DxfFileExtensions.size(); ++I)
    if (Ext == DxfFileExtensions[I]) return static_cast<int>(I);
  return 0;
}

std::string DxfParamsOptionsFile(const std::string& Folder) {
  return Folder + "/DxfParamsForm.ini";
}

double ReadStoredNumber(const std::string& Text, double Default) {
  // Written with either separator: the separator is never a thousands mark here.
  std::string S = Text;
  // "0,005" becomes "0.005", since from_chars accepts only the point, whatever the locale. A text
  // with both marks, such as "1,234.5", turns into "1.234.5" and ends as Default.
  std::replace(S.begin(), S.end(), ',', '.');
  S.erase(0, S.find_first_not_of(" \t"));
  // For a blank text the line above has already erased everything; the search then gives npos,
  // which plus 1 wraps to 0, so this erase is valid on the empty string.
  S.erase(S.find_last_not_of(" \t") + 1);
  double V = 0;
  const char* End = S.data() + S.size();
  const auto [Ptr, Ec] = std::from_chars(S.data(), End, V);
  // The number must fill the whole text, so "12 mm" gives Default, as does a value too large for a
  // double.
  return Ec == std::errc() && Ptr == End && !S.empty() ? V : Default;
}

namespace {

using TIni = std::map<std::pair<std::string, std::string>, std::string>;

// Lines that are neither a section header nor contain '=' are skipped. Keys and values are kept as
// written, without trimming, and keys before the first header fall under an empty section name.
TIni ReadIni(std::istream& In) {
  TIni Ini;
  std::string Line, Section;
  while (std::getline(In, Line)) {
    // The stream is opened in binary mode, so the '\r' of a "\r\n" ending is still there; left in
    // place it would hide the closing bracket of a header and make Int refuse its values.
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    if (Line.size() >= 2 && Line.front() == '[' && Line.back() == ']') {
      Section = Line.substr(1, Line.size() - 2);
    } else if (const size_t Eq = Line.find('='); Eq != std::string::npos) {
      // The split is at the first '=', so a value may contain more of them. emplace does not
      // overwrite: of a key given twice in a section the first value counts.
      Ini.emplace(std::make_pair(Section, Line.substr(0, Eq)), Line.substr(Eq + 1));
    }
  }
  return Ini;
}

// Typed access to the parsed map. It refers to the map without copying it, so the map must outlive
// the reader and the pointers that Find returns.
struct TIniReader {
  const TIni& Ini;
  const std::string* Find(const char* Section, const char* Key) const {
    const auto It = Ini.find({Section, Key});
    return It == Ini.end() ? nullptr : &It->second;
  }
  bool Bool(const char* Section, const char* Key, bool Default) const {
    const std::string* V = Find(Section, Key);
    if (!V) return Default;
    // The fraction is cut off before the test: "-1" and "2" are true, "0.5" is false. Default goes
    // in as 1 or 0 so that an unreadable text comes back as Default.
    const long long N = static_cast<long long>(ReadStoredNumber(*V, Default ? 1 : 0));
    return N != 0;
  }
  int Int(const char* Section, const char* Key, int Default) const {
    const std::string* V = Find(Section, Key);
    if (!V) return Default;
    int N = 0;
    const auto [Ptr, Ec] = std::from_chars(V->data(), V->data() + V->size(), N);
    // Stricter than ReadStoredNumber: "3.0" and "3 " leave characters over and give Default.
    return Ec == std::errc() && Ptr == V->data() + V->size() ? N : Default;
  }
  double Number(const char* Section, const char* Key, double Default) const {
    const std::string* V = Find(Section, Key);
    return V ? ReadStoredNumber(*V, Default) : Default;
  }
};

}  // namespace

bool LoadDxfParamsOptions(const std::string& FileName, TDxfParamsOptions& O) {
  std::ifstream In(FileName, std::ios::binary);
  if (!In) return false;
  const TIni Ini = ReadIni(In);
  const TIniReader R{Ini};
  O.GlueSurfaces = R.Bool("CheckMark", "GlueSurfacesCheckBox", true);
  O.DontAllowSubtractivePolyFace = R.Bool("CheckMark", "DontAllowSubtractivePolyFaceCheckBox", true);
  O.ExcludeFrozenLayers = R.Bool("CheckMark", "ExcludeFrozenLayersCheckBox", false);
  O.DoFlatPolyLine = R.Bool("CheckMark", "_3DPolyCheckBox", false);
  O.UpperCaseLayerNames = R.Bool("CheckMark", "UpperCaseLayerNamesCheckBox", true);
  O.RemoveUnusedPoints = R.Bool("CheckMark", "RemoveUnusedPointsCheckBox", true);
  O.SketchUpCompatibleParFile = R.Bool("CheckMark", "SketchUpCompatibleParFileCheckBox", true);
  O.BoxClipping = R.Bool("CheckMark", "BoxClippingCheckBox", false);
  O.InvertX = R.Bool("CoordSys", "InvertXAxisCheckBox", false);
  O.InvertY = R.Bool("CoordSys", "InvertYAxisCheckBox", false);
  O.InvertZ = R.Bool("CoordSys", "InvertZAxisCheckBox", false);
  // A negative margin becomes 0. With 0.0 as the first argument std::max also returns 0 for a
  // stored "nan", because the comparison with it is false.
  O.MaxPointMargin = std::max(0.0, R.Number("Margins", "MaxPointMargin", 0));
  O.MaxWarp = std::max(0.0, R.Number("Margins", "MaxWarp", 0));
  O.Unit = R.Int("Units", "Unit", 0);
  O.NArcs = R.Int("Cylinder", "NArcs", 96);
  O.OrigoOption = R.Int("CoordSys", "OrigoOption", 0);
  O.AxisOrder = R.Int("CoordSys", "AxisOrder", 0);
  O.Box.min = {R.Number("Box", "MinX", -100), R.Number("Box", "MinY", -100),
               R.Number("Box", "MinZ", -100)};
  O.Box.max = {R.Number("Box", "MaxX", 100), R.Number("Box", "MaxY", 100),
               R.Number("Box", "MaxZ", 100)};
  // An index outside its list would leave the list without a selection, and the import without
  // a scale factor: take the first entry.
  const auto Within = [](int& Index, size_t Count) {
    // With the eleven units, indexes 0 to 10 stay and 11 or -1 becomes 0.
    if (Index < 0 || Index >= static_cast<int>(Count)) Index = 0;
  };
  Within(O.Unit, DxfUnitTexts.size());
  Within(O.OrigoOption, DxfCenterOrigoTexts.size());
  Within(O.AxisOrder, DxfCoordSysTexts.size());
  return true;
}

void SaveDxfParamsOptions(const std::string& FileName, const TDxfParamsOptions& O) {
  std::ostringstream T;
  const auto B = [&T](const char* Key, bool V) { T << Key << '=' << (V ? "1" : "0") << "\r\n"; };
  // Digits beyond the sixth decimal are lost on saving. The separator may be a comma or a point,
  // since ReadStoredNumber takes both.
  const auto N = [&T](const char* Key, double V) {
    T << Key << '=' << FloatToStrFixed(6, V) << "\r\n";
  };
  const auto I = [&T](const char* Key, int V) { T << Key << '=' << V << "\r\n"; };
  T << "[CheckMark]\r\n";
  B("GlueSurfacesCheckBox", O.GlueSurfaces);
  B("DontAllowSubtractivePolyFaceCheckBox", O.DontAllowSubtractivePolyFace);
  B("ExcludeFrozenLayersCheckBox", O.ExcludeFrozenLayers);
  B("_3DPolyCheckBox", O.DoFlatPolyLine);
  B("UpperCaseLayerNamesCheckBox", O.UpperCaseLayerNames);
  B("RemoveUnusedPointsCheckBox", O.RemoveUnusedPoints);
  B("SketchUpCompatibleParFileCheckBox", O.SketchUpCompatibleParFile);
  B("BoxClippingCheckBox", O.BoxClipping);
  T << "[CoordSys]\r\n";
  B("InvertXAxisCheckBox", O.InvertX);
  B("InvertYAxisCheckBox", O.InvertY);
  B("InvertZAxisCheckBox", O.InvertZ);
  // The origin and the axis order go into the section that the inversions opened.
  I("OrigoOption", O.OrigoOption);
  I("AxisOrder", O.AxisOrder);
  T << "[Margins]\r\n";
  N("MaxPointMargin", O.MaxPointMargin);
  N("MaxWarp", O.MaxWarp);
  T << "[Units]\r\n";
  I("Unit", O.Unit);
  T << "[Cylinder]\r\n";
  I("NArcs", O.NArcs);
  T << "[Box]\r\n";
  N("MinX", O.Box.min.x);
  N("MinY", O.Box.min.y);
  N("MinZ", O.Box.min.z);
  N("MaxX", O.Box.max.x);
  N("MaxY", O.Box.max.y);
  N("MaxZ", O.Box.max.z);
  std::string Error;
  // Every result other than Replaced counts as a failure and is raised with the text left in
  // Error.
  if (ReplaceFileAtomically(FileName, T.str(), Error) != TReplaceFileResult::Replaced)
    throw EWriteError(Error);
}

}  // namespace telvo
