#pragma once
// One CAD import: reads a drawing, mesh or corner-and-plane file, merges its points into corners,
// compiles its faces and polygons into surfaces, cleans them up, clips them, moves the origin and
// writes the room geometry file. The whole import runs inside Run(); the written file and the
// cancel flag are its only results.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cadreader/DxfCornerList.h"
#include "cadreader/DxfKit.h"
#include "cadreader/DxfFewTypesVisibleFromTelvo.h"
#include "cadreader/ImportRecords.h"

namespace telvo::cadreader {

// The options of the export, as the caller's dialog chose them.
struct TImportOptions {
  std::string DxfFileName;  // UTF-8
  std::string SurFileName;
  double ScaleFactor = 1;
  double AcceptableWarp = 0.01;
  double AcceptablePointMargin = 0.01;
  bool EnforceInputUnits = false;
  bool DoFlatPolyLine = false;
  int32_t NCircle = 48;
  bool AddSurfaces = false;
  bool ExcludeFrozenLayers = false;
  bool DontAllowSubtractivePolyFace = false;
  bool UpperCaseLayerNames = false;
  bool RemoveUnusedPoints = false;
  TdxfCenterOrigo CenterOrigo = dxfOrigoNone;
  TCoordSys CoordSys = csXYZ;
  bool InvertX = false, InvertY = false, InvertZ = false;
  bool BoxClipping = false;
  TDxfBOX3D MinMaxBox{};
  bool DebugFlag = false;
};

// What the import reports to its caller.
struct TImportEvents {
  std::function<void(int32_t Progress, const std::string& Text)> StatusString;
  std::function<void(int32_t UnitIndex)> UnitPicked;
  // The units dialog: the chosen unit index 0..10, -1 when it was closed without OK,
  // UnitsKeep to keep the factor in force (size questions only), or UnitsUnanswerable when
  // nobody can answer (the import then stops). Not set: nobody can answer.
  std::function<int32_t(const std::string& Message, int32_t Case, int32_t PresetIndex)> AskForUnits;
  // The size warning: 1 on OK, -1 otherwise. Not set: the warning is shown as a message.
  std::function<int32_t(const std::string& Message, int32_t Case)> WarnGeometryDimensions;
};

// The layer of mesh triangles whose material has no name.
inline constexpr const char* DefaultMeshMaterialName = "DefaultDxfMaterialName";

constexpr int32_t UnitsUnanswerable = plangateUnitsUnanswerable;
constexpr int32_t UnitsKeep = plangateUnitsKeep;

// The texts that the import shows when it cannot read a drawing.
extern const char* const DwgNotReadableMessage;
extern const char* const BinaryDxfNotReadableMessage;

// The index 0..11 of the name's upper-cased extension in "*", ".DXF", ".DWG", ".STL", ".3DS",
// ".OBJ", ".PLY", ".CAD", ".STP", ".STEP", ".IGS", ".IGES"; 0 when it is none of them.
int GetDxfFileTypeIndex(const std::string& FileName);

// 1 - round(log10(Margin)) in single precision, halves to even: the decimals of coordinates.
int32_t DecimalsForPointMargin(double Margin);

// A coordinate of the geometry file: V rounded to Decimals decimals (halves to even), trailing
// zeros removed, a point as separator, as FloatToStrTrimmed gives it.
std::string FormatParCoordinate(int32_t Decimals, double V);

// A name as the geometry file may hold it: the characters that the geometry reader takes as a
// comment, a comment brace or a quote become "_".
std::string SafeParName(const std::string& Name);

class TReadDxf {
 public:
  // Stores the options; IsCanceled is the caller's flag, read between steps and set on failure.
  TReadDxf(const TImportOptions& Options, uint8_t* IsCanceled, TImportEvents Events);
  ~TReadDxf();
  TReadDxf(const TReadDxf&) = delete;
  TReadDxf& operator=(const TReadDxf&) = delete;

  // The whole import (the caller sends the end of the run).
  void ReadAndTranslateFile();

  // ---- Stores of the readers ----
  int32_t NextUniqueTagNo() { return ++CurrentUniqueTagNo; }
  void AddRaw3DFace(bool IsPFace, bool DoScale, T3DFaceInfo Face, int32_t Tag);
  void AddRawPolygon(bool DoScale, TRawPolygon Polygon);
  void AddRawFaceFromList(const TCoordinatesArray& Points, const std::string& LayerName,
                          bool DoScale);
  void AddRawPolygonFromList(const TCoordinatesArray& Points, const std::string& LayerName,
                             bool DoScale);

  // ---- Steps ----
  bool ReadCADFile();  // false after a file error
  void CompilePolygons();
  void CompileRaw3DFaces();
  void CompileRaw3DFace(const T3DFaceInfo& Face);
  void RemoveDuplicateFaces();
  void FacesToSurfaces();
  // Joins the coplanar triangles of each layer that share edges into polygons.
  void GlueCoplanarSurfaces();
  void StraightenGluedPolygon(TCornerNumberArr& P) const;
  // Corners that lie inside another edge of the outline are inserted into that edge.
  void RepairJunctions(TCornerNumberArr& P) const;
  void RemoveDuplicateSurfaces();
  void RemoveSurfacesOutsideBox();
  void PlaceOrigin();
  void WriteParFile();

  // ---- Meshes and solids ----
  // .STL, .3DS, .OBJ, .PLY through Assimp; false when the import stops (a message was shown).
  bool ReadMeshFile();
  // .STP, .STEP, .IGS, .IGES through OpenCASCADE; false when the import stops.
  bool ReadSolidFile();
  // Largest deviation of the solids' triangles from the true surface, in the shape's units.
  double FDeviationCoefficient = 0.01;

  // ---- Drawings ----
  // Loads the drawing, settles its units and translates its entities; false when the import
  // stops (a message has been shown and the cancel flag set).
  bool ReadDxfDrawing();
  bool ReadCADEntity(const TCadEntity& Entity);
  void TranslateCircle(const TCadEntity& E);
  void TranslatePolyline(const TCadEntity& E);
  void TranslatePolygonMesh(const TCadEntity& E);
  void TranslatePolyFaceMesh(const TCadEntity& E);
  void Translate3DFace(const TCadEntity& E);
  void TranslateSolid(const TCadEntity& E);
  void TranslateLine(const TCadEntity& E);
  // A hatched area: its outlines and holes become faces, polygons or loop surfaces.
  void TranslateHatch(const TCadEntity& E);
  void TranslateMeshEntity(const TCadEntity& E);
  void AddLoopSurfaceFromRegion(const std::vector<TCoordinatesArray>& Loops,
                                const std::string& LayerName, bool DoScale);
  void AddRawLSurf(bool DoScale, TRawLSurf RawLSurf);
  // Compiles the raw loop surfaces into surfaces with holes.
  void CompileRawLoopSurfaces();
  TDxfPt3D ExtrusionVector(const TDxfPt3D& P0, const TDxfPt3D& Direction, double Thickness) const;
  double WidthInWorld(double W) const;
  TDxfPt3D ToWorld(const TDxfPt3D& P) const;

  // ---- Units and model size ----
  enum class TSizeCheck { Pass, Recompile, Cancel };
  // The drawing's unit code at load; false when the import stops.
  bool SettleDrawingUnits(int32_t Code);
  TSizeCheck CheckModelSize();
  int32_t AskForUnits(const std::string& Message, int32_t Case, int32_t PresetIndex);
  int32_t WarnGeometryDimensions(const std::string& Message, int32_t Case);
  int32_t CurrentUnitIndex() const;
  static std::string CentreUpperCase(const std::string& Name, const std::string& Template);

  void SendStatusString(const std::string& Text, int32_t Progress);
  bool Canceled() const { return *IsCanceled != 0; }
  void SetCanceled() { *IsCanceled = 1; }
  void AddReportLine(const std::string& Label, int64_t Number);

  TImportOptions Opt;
  uint8_t* IsCanceled;
  TImportEvents Events;
  std::string ReportString;
  int32_t CurrentUniqueTagNo = -1;
  int32_t NumbOfDecInOutPut = 3;
  bool SecondPassDuplCheck = true;
  double customScaleFactor = 1;
  double ScaleFactor = 1;
  std::unique_ptr<TDxfCornerList> DxfCornerList;
  TIndexedPolygonsList IndexedPolygons;
  TDxfSurfaceNumberAndCornerList DxfSurfaceNumberAndCornerList;
  TDoubleDictOfLayerNameAndNo DbleDictOfLayerNameLayerNo;
  std::vector<T3DFaceInfo> Raw3DFaces;
  std::vector<TRawPolygon> RawPolygons;
  std::vector<TRawLSurf> RawLSurfs;
  // Drawing state: the iteration record, the entity's layer, the scratch lists, the ACIS
  // entities met (by kind) and the units.
  std::unique_ptr<TDxfDrawing> DxfDrawing;  // while the drawing is read
  TCadIterateParams FCADParams;
  std::string FLayerName;
  TCoordinatesArray ListOfPolyPoints_WCS, ListOfArrows_WCS;
  std::map<std::string, int64_t> AcisEntities;
  int64_t HatchesWithSplines = 0;
  int32_t ModelUnits = 0;
  double oldScaleFactor = 1;
  bool UnitsRead = false;  // the factor in force came from the drawing's own unit

 private:
  // The geometry file's text, built whole before it is written.
  std::string BuildParText();
  std::string WriteCornerSection();
  std::string WritePolygons();
  bool HasNonCollinearCorner(const TCornerNumberArr& C, int N) const;
  void CompileOnePolygon(const TRawPolygon& Raw);
  void AddFace(const TDxfPt3D& A, const TDxfPt3D& B, const TDxfPt3D& C, const TDxfPt3D& D);
  bool CompilePass();  // false when the pass was left for the end of the run
};

// The whole export: runs the import and reports its end; an error raised inside is shown, sets
// the cancel flag and leaves no file.
void RunImport(const TImportOptions& Options, uint8_t* IsCanceled, const TImportEvents& Events,
               const std::function<void()>& Finished);

}  // namespace telvo::cadreader
