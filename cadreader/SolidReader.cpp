// Solids of STEP and IGES files through OpenCASCADE: the faces are cut into triangles at the
// import's deviation and every triangle becomes a raw face in the file's own length unit.

#include <BRepMesh_IncrementalMesh.hxx>
#include <BRep_Tool.hxx>
#include <IGESControl_Reader.hxx>
#include <IGESData_GlobalSection.hxx>
#include <IGESData_IGESModel.hxx>
#include <Interface_CheckIterator.hxx>
#include <Interface_Static.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>
#include <Poly_Triangulation.hxx>
#include <STEPControl_Reader.hxx>
#include <Standard_Failure.hxx>
#include <TColStd_SequenceOfAsciiString.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Face.hxx>
#include <TopoDS_Shape.hxx>
#include <XSControl_Reader.hxx>
#include <XSControl_WorkSession.hxx>

#include <cmath>

#include "cadreader/ReadDxf.h"
#include "core/MessageDlg.h"
#include "core/TextHelpers.h"

namespace telvo::cadreader {

namespace {

struct TUnitCode {
  const char* Name;
  int32_t Code;   // the drawing unit code of the units table
  double Millimetres;
};
// OpenCASCADE hands coordinates over in millimetres; they go back to the file's unit, whose code
// then settles the scale as a drawing's unit does.
constexpr TUnitCode FileUnits[] = {
    {"MM", 4, 1},        {"M", 6, 1000},        {"CM", 5, 10},          {"KM", 7, 1e6},
    {"INCH", 1, 25.4},   {"IN", 1, 25.4},       {"FT", 2, 304.8},       {"MI", 3, 1609344},
    {"UM", 13, 0.001},   {"MIL", 9, 0.0254},
    {"DM", 14, 100},     {"YD", 10, 914.4},     {"UIN", 8, 0.0000254},
    // STEP names its units in words
    {"MILLIMETRE", 4, 1}, {"METRE", 6, 1000},   {"CENTIMETRE", 5, 10},  {"KILOMETRE", 7, 1e6},
    {"DECIMETRE", 14, 100}, {"MICROMETRE", 13, 0.001}, {"FOOT", 2, 304.8}, {"MILE", 3, 1609344}};

const TUnitCode* FindUnit(const std::string& Name) {
  const std::string U = AsciiUpperCase(Name);
  for (const TUnitCode& C : FileUnits)
    if (U == C.Name) return &C;
  return nullptr;
}

// IGES unit flags of the global section and their names.
const char* IgesUnitName(int Flag) {
  switch (Flag) {
    case 1: return "IN";
    case 2: return "MM";
    case 4: return "FT";
    case 5: return "MI";
    case 6: return "M";
    case 7: return "KM";
    case 8: return "MIL";
    case 9: return "UM";
    case 10: return "CM";
    case 11: return "UIN";
    default: return "";
  }
}

// OpenCASCADE's transfer can run for ever on a file whose syntax or references are broken, so
// a file with any failure in the reader's checks is not transferred.
bool HasFails(XSControl_Reader& R) {
  const Handle(XSControl_WorkSession) WS = R.WS();
  if (WS.IsNull()) return true;
  return !WS->ModelCheckList().IsEmpty(Standard_True);
}
constexpr const char* DamagedMessage = "the file is damaged (its syntax or references are broken)";

}  // namespace

bool TReadDxf::ReadSolidFile() {
  const int Kind = GetDxfFileTypeIndex(Opt.DxfFileName);
  const bool Step = Kind == 8 || Kind == 9;
  // OpenCASCADE's reports would go to standard output.
  Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
  TopoDS_Shape Shape;
  std::string UnitName;
  std::string Error;
  try {
    if (Step) {
      STEPControl_Reader R;
      if (R.ReadFile(Opt.DxfFileName.c_str()) != IFSelect_RetDone) {
        Error = "not a readable STEP file";
      } else if (HasFails(R)) {
        Error = DamagedMessage;
      } else {
        TColStd_SequenceOfAsciiString Lengths, Angles, Solids;
        R.FileUnits(Lengths, Angles, Solids);
        if (Lengths.Length() > 0) UnitName = Lengths.Value(1).ToCString();
        R.TransferRoots();
        Shape = R.OneShape();
      }
    } else {
      IGESControl_Reader R;
      if (R.ReadFile(Opt.DxfFileName.c_str()) != IFSelect_RetDone) {
        Error = "not a readable IGES file";
      } else if (HasFails(R)) {
        Error = DamagedMessage;
      } else {
        const Handle(IGESData_IGESModel) Model = R.IGESModel();
        if (!Model.IsNull()) UnitName = IgesUnitName(Model->GlobalSection().UnitFlag());
        R.TransferRoots();
        Shape = R.OneShape();
      }
    }
  } catch (const Standard_Failure& F) {
    Error = F.GetMessageString() ? F.GetMessageString() : "damaged file";
  }
  if (Error.empty() && Shape.IsNull()) Error = "the file holds no shape";
  if (!Error.empty()) {
    ShowMessageDlg("The file " + Opt.DxfFileName + " could not be read:\r\n" + Error,
                   TMsgDlgType::mtError, mbOK);
    SetCanceled();
    return false;
  }
  // A file without a unit the table knows asks for the unit like a drawing without one.
  const TUnitCode* Unit = FindUnit(UnitName);
  const double ToFileUnits = Unit ? 1 / Unit->Millimetres : 1;
  if (!SettleDrawingUnits(Unit ? Unit->Code : 0)) return false;
  SendStatusString("Creating Surface model for Telvo", 0);

  try {
    // The deviation is in the shape's units (millimetres here), as the mesher takes it.
    BRepMesh_IncrementalMesh Mesher(Shape, FDeviationCoefficient);
    for (TopExp_Explorer Ex(Shape, TopAbs_FACE); Ex.More() && !Canceled(); Ex.Next()) {
      const TopoDS_Face& Face = TopoDS::Face(Ex.Current());
      TopLoc_Location Loc;
      const Handle(Poly_Triangulation) T = BRep_Tool::Triangulation(Face, Loc);
      if (T.IsNull()) continue;
      const gp_Trsf Trsf = Loc.Transformation();
      const bool Reversed = Face.Orientation() == TopAbs_REVERSED;
      TCoordinatesArray Tri(3);
      for (Standard_Integer I = 1; I <= T->NbTriangles(); ++I) {
        Standard_Integer N[3];
        T->Triangle(I).Get(N[0], N[1], N[2]);
        if (Reversed) std::swap(N[1], N[2]);
        for (int K = 0; K < 3; ++K) {
          const gp_Pnt P = T->Node(N[K]).Transformed(Trsf);
          Tri[static_cast<size_t>(K)] = {P.X() * ToFileUnits, P.Y() * ToFileUnits, P.Z() * ToFileUnits};
        }
        AddRawFaceFromList(Tri, FLayerName.empty() ? "0" : FLayerName, true);
      }
    }
  } catch (const Standard_Failure& F) {
    ShowMessageDlg("The solids of " + Opt.DxfFileName + " could not be cut into triangles:\r\n" +
                       (F.GetMessageString() ? F.GetMessageString() : "damaged shape"),
                   TMsgDlgType::mtError, mbOK);
    SetCanceled();
    return false;
  }
  return !Canceled();
}

}  // namespace telvo::cadreader
