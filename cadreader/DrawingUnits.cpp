// The drawing's unit at load, and the check that the compiled model has the size of a room: when
// it does not, the user is told why and may pick another unit, which compiles the model again.

#include <cmath>
#include <cstdio>

#include "cadreader/ReadDxf.h"
#include "core/MessageDlg.h"
#include "core/NumberFormat.h"

namespace telvo::cadreader {

namespace {

constexpr const char* Crlf = "\r\n";

// An entry holds either a factor or a name: supported units get their name later from
// TDxfCornerList, which looks the factor up in UnitNames. Code 0 has neither, since
// SettleDrawingUnits gives it a message of its own.
struct TDrawingUnit {
  double Factor;      // 0: not supported
  const char* Name;   // of an unsupported unit
};
// By the drawing's insertion-unit code 0..20.
constexpr TDrawingUnit DrawingUnits[] = {
    {0, ""},          {0.0254, ""},      {0.3048, ""},         {1609.344, ""},    {0.001, ""},
    {0.01, ""},       {1, ""},           {1000, ""},           {0, "microinches"}, {0, "mils"},
    {0.9144, ""},     {0, "angstroms"},  {0, "nanometres"},    {0, "microns"},    {0.1, ""},
    {10, ""},         {100, ""},         {0, "gigametres"},    {0, "astronomical"},
    {0, "light years"}, {0, "parsecs"}};

// "0.00E+00" with the set-up's decimal separator.
std::string Scientific(double V) {
  char Buf[48];
  std::snprintf(Buf, sizeof Buf, "%.2E", V);
  std::string S = Buf;
  for (char& C : S)
    if (C == '.') C = DecimalSeparator();
  return S;
}

// Takes off the padding of CentreUpperCase so that the name can be compared; a string of blanks,
// the name of a factor matching no listed unit, becomes empty.
std::string Trimmed(const std::string& S) {
  const size_t A = S.find_first_not_of(' ');
  if (A == std::string::npos) return {};
  return S.substr(A, S.find_last_not_of(' ') - A + 1);
}

}  // namespace

// Pads Name with blanks to the length of Template, an odd blank going to the right: INCHES in
// HECTOMETRES gets (11 - 6) / 2 = 2 in front and 3 behind. A name longer than the template is
// returned unpadded. Only a to z are raised.
std::string TReadDxf::CentreUpperCase(const std::string& Name, const std::string& Template) {
  std::string U = Name;
  for (char& C : U)
    if (C >= 'a' && C <= 'z') C = static_cast<char>(C - 'a' + 'A');
  const int Front = (static_cast<int>(Template.size()) - static_cast<int>(U.size())) / 2;
  if (Front > 0) U.insert(0, static_cast<size_t>(Front), ' ');
  if (U.size() < Template.size()) U.append(Template.size() - U.size(), ' ');
  return U;
}

// Finds the unit by the name the corner list took from its factor. Without a list, or with a
// factor matching no listed unit, the answer is 0, metres.
int32_t TReadDxf::CurrentUnitIndex() const {
  if (!DxfCornerList) return 0;
  for (int32_t I = 0; I < 11; ++I)
    if (DxfCornerList->GetScaleFactorString() == UnitNames[I].Name) return I;
  return 0;
}

// Without a handler the user only sees the text; the value returned then makes SettleDrawingUnits
// cancel the import rather than ask for ever.
int32_t TReadDxf::AskForUnits(const std::string& Message, int32_t Case, int32_t PresetIndex) {
  if (Events.AskForUnits) return Events.AskForUnits(Message, Case, PresetIndex);
  ShowMessageDlg(Message, TMsgDlgType::mtWarning, mbOK);
  return UnitsUnanswerable;
}

// 1 is the one answer with which CheckModelSize carries on; leaving the fallback dialog other than
// by OK gives -1 and cancels.
int32_t TReadDxf::WarnGeometryDimensions(const std::string& Message, int32_t Case) {
  if (Events.WarnGeometryDimensions) return Events.WarnGeometryDimensions(Message, Case);
  return ShowMessageDlg(Message, TMsgDlgType::mtWarning, mbOK) == mrOk ? 1 : -1;
}

// An enforced unit wins and leaves ModelUnits and UnitsRead untouched. Otherwise Code is looked
// up, and the user is asked when it gives no factor. False is returned only after SetCanceled.
bool TReadDxf::SettleDrawingUnits(int32_t Code) {
  if (Opt.EnforceInputUnits) {
    ScaleFactor = customScaleFactor;
    return true;
  }
  ModelUnits = Code;
  UnitsRead = true;
  const bool Known = Code >= 0 && Code <= 20;
  if (Known && DrawingUnits[Code].Factor != 0) {
    ScaleFactor = DrawingUnits[Code].Factor;
    return true;
  }
  std::string Message;
  if (Code == 0) {
    Message = std::string("INPUT FILE CONTAINS NO UNITS INFORMATION!") + Crlf + Crlf +
              "and no units have been enforced, please select one of the" + Crlf +
              "units supported by Telvo and click OK button";
  } else {
    // A code beyond the table is an unsupported unit without a name.
    const std::string Name = Known ? DrawingUnits[Code].Name : "unknown";
    Message = std::string("INPUT FILE CONTAINS UNITS NOT SUPPORTED BY TELVO!") + Crlf + Crlf +
              "file units are " + CentreUpperCase(Name, "ASTRONOMICAL") +
              " please select one of the units" + Crlf + "supported by Telvo and click OK button";
  }
  int32_t Index = -1;
  // The dialog cannot be declined; only a caller that cannot answer at all ends the import.
  while (Index < 0 || Index > 10) {
    Index = AskForUnits(Message, 4, 0);
    // Canceled() counts even when a valid index came back, so an import stopped while the question
    // was open does not go on.
    if (Index <= UnitsUnanswerable || Canceled()) {
      SetCanceled();
      return false;
    }
  }
  // Index counts in UnitNames, not in the insertion-unit codes: 3 is millimetres here but miles in
  // DrawingUnits.
  ScaleFactor = UnitNames[Index].Factor;
  if (Events.UnitPicked) Events.UnitPicked(Index);
  // The unit is now the user's choice, so CheckModelSize must not say it was read from the file.
  UnitsRead = false;
  return true;
}

// Judges the box of the corner list, which must exist by now. A 20 m room drawn in millimetres but
// read as metres has an extent of 20000 and is reported as too large; picking millimetres takes
// the factor from 1 to 0.001 and returns Recompile.
TReadDxf::TSizeCheck TReadDxf::CheckModelSize() {
  int Axis = 0;
  const float Extent = DxfCornerList->LargestExtent(Axis);
  const float Reach = DxfCornerList->MaxAbsCoordinate();
  const std::string U = CentreUpperCase(DxfCornerList->GetScaleFactorString(), "HECTOMETRES");
  const std::string Name = Trimmed(U);
  const std::string Nl = Crlf, Empty = std::string(Crlf) + Crlf;

  std::string Head;
  bool Small = false;
  // 0 means the usual case number; only the branch for corners far from the origin sets its own.
  int32_t CaseRead = 0, CaseNotRead = 0;
  if (Extent < 1) {
    Small = true;
    Head = "MODEL IS TOO SMALL!" + Empty + "All of the model fits inside a cube of size " +
           Scientific(Extent) + " m" + Empty;
  } else if (Extent > 1000) {
    static const char* const AxisNames[] = {"X", "Y", "Z"};
    Head = "MODEL IS TOO LARGE!" + Empty + "model size on " + AxisNames[Axis] + " axis " +
           Scientific(Extent) + " m exceeds Telvo's maximum room size" + Empty;
  } else if (Reach > 2000) {
    Head = "MODEL IS TOO LARGE!" + Empty +
           "There are corners in the model further from the origin than " + Scientific(Reach) + " m" +
           Nl + "which exceeds Telvo's limit" + Empty;
    CaseRead = 8;
    CaseNotRead = 10;
  } else {
    return TSizeCheck::Pass;
  }

  // No larger unit than miles, no smaller one than millimetres: then only a warning.
  const bool Limit = Small ? Name == "MILES" : Name == "MILLIMETRES";
  std::string Tail;
  int32_t Case;
  if (!Limit) {
    const char* Way = Small ? "larger" : "smaller";
    if (UnitsRead) {
      Tail = "Current units are " + U + " which has been read from geometry file." + Nl +
             "We suggest you use a " + Way + " unit. If you want a change then select" + Nl +
             "the new units and click OK button";
      Case = CaseRead ? CaseRead : 7;
    } else {
      Tail = Small ? "Note! If wrong unit e.g. millimetres instead metres was chosen, then" + Nl +
                         "the model size would have been reduceded."
                   : "Note! If wrong unit e.g. meters instead millimetres was chosen, then" + Nl +
                         "the model size would have been increased.";
      Tail += Empty + "Current units are " + U + " and we suggest you use a " + Way + " unit." +
              Nl + "If you want a change then select the new units and click OK button";
      Case = CaseNotRead ? CaseNotRead : 9;
    }
    const int32_t Index = AskForUnits(Head + Tail, Case, CurrentUnitIndex());
    // Has to come before the range test, or keeping the unit would be taken for a cancel or a new
    // choice.
    if (Index == UnitsKeep) return TSizeCheck::Pass;
    if (Index < 0 || Index > 10) {
      SetCanceled();
      return TSizeCheck::Cancel;
    }
    oldScaleFactor = ScaleFactor;
    ScaleFactor = UnitNames[Index].Factor;
    if (Events.UnitPicked) Events.UnitPicked(Index);
    UnitsRead = false;
    // The smallest step between listed units is 0.009 (centimetres 0.01, millimetres 0.001), so a
    // change from one to another exceeds the tolerance, while the same unit picked again needs no
    // new compile.
    return std::fabs(oldScaleFactor - ScaleFactor) > 0.001 ? TSizeCheck::Recompile
                                                           : TSizeCheck::Pass;
  }
  if (Small) {
    Tail = UnitsRead ? "Current units are " + U + " which has been read from geometry file and " +
                           Nl + "no larger units are supported. Geometry dimensions are too small" +
                           Nl + "to be used by Telvo." + Empty +
                           "Click OK button to proceed with current units"
                     : "Current units are " + U + " and no larger units are supported. " + Nl +
                           "Geometry dimensions are too small to be used by Telvo." + Empty +
                           "Click OK button to proceed with current units";
    Case = UnitsRead ? 8 : 9;
  } else {
    Tail = UnitsRead ? "Current units are " + U + " which has been read from geometry file" + Nl +
                           "and no smaller units are supported. Geometry dimensions are too large " +
                           Nl + "to be used by Telvo. There might be problems importing the room." +
                           Empty + "Click OK button to proceed with current units"
                     : "Current units are " + U + " and no smaller units are supported. " + Nl +
                           "Geometry dimensions are too large to be used by Telvo. " + Nl +
                           "There might be problems importing the room." + Empty +
                           "Click OK button to proceed with current units";
    // CaseRead is set only for corners far from the origin, so it serves here as the mark of that
    // branch, whether or not the unit was read.
    Case = CaseRead ? 10 : 9;
  }
  if (WarnGeometryDimensions(Head + Tail, Case) != 1) {
    SetCanceled();
    return TSizeCheck::Cancel;
  }
  return TSizeCheck::Pass;
}

}  // namespace telvo::cadreader
