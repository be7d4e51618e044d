#pragma once
// The sources besides the point source: a line source (a straight radiating segment), a surface
// source (one wall radiates), a multi-surface source (several walls, each with its own normal
// orientation) and an array source (transducers with their own directivity, position and
// orientation in the array's coordinates). Surfaces are named by their user numbers.
//
// Here they are stored items with their fields, copies and texts, so that a list file holding
// them reads and writes without loss.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "setup/FileKinds.h"
#include "sources/ArrayTransducer.h"
#include "sources/Sourcedf.h"

namespace pugi {
class xml_document;
}

namespace telvo {

struct TLineSourceDrawInfo {
  std::string _Description;
  int32_t SourceNumber = 0;
  TPt3D RelPoint1, RelPoint2;
};

struct TSurfaceSourceDrawInfo {
  std::string _Description;
  int32_t SourceNumber = 0;
  int32_t SurfaceNumber = 0;  // user number
  TPt3D SendVector;
  TPt3D AvPoint;
};

struct TSurfaceDrawInfo {
  std::string _Description;
  int32_t SurfaceNumber = 0;  // user number
  TPt3D SendVector;
  TPt3D AvPoint;
  TNormalOrientation NormalOrientation = orientDefault;
};

struct TMultiSurfaceSourceDrawInfo {
  std::string _Description;
  int32_t SourceNumber = 0;
  int32_t NumberOfSurf = 0;
  std::vector<TSurfaceDrawInfo> SurfaceDrawInfo;
};

struct TArraySourceDrawInfo {
  std::string _Description;
  int32_t SourceNumber = 0;
  TPt3D RelPosition;
  TPt3D AnchorPosition;
  TPt3D Orientation;
  float RotationAngle = 0;
  TPt3DArray TransducerCoords;
  TPt3DArray TransducerOrientations;
  TLSP_Drawing LSP_Drawing;
};

// The centre of the wall's outline: its corners (single precision) weighted by the lengths of
// their two adjacent edges. (0, 0, 0) for a wall the room does not have or without corners.
TPt3D CalcSurfaceAveragePoint(int32_t Wall);

class TLineSourceObj : public TAbstractPointSourceObj {
 public:
  static constexpr const char* StaticClassName = "TLineSourceObj";
  TLineSourceObj() { TLineSourceObj::InitFields(); }

  std::string ClassName() const override { return StaticClassName; }
  void AssignTo(TyqStreamable& Dest) const override;
  void InitFields() override;
  void SaveToStream(TyqObjStream& Stream) const override;
  void LoadFromStream(TyqObjStream& Stream) override;
  std::string GetDescriptionString() const override;
  std::string GetSpecificString() const override;
  std::string GetShortDescriptionString() const override;
  void GetPrintInfo(TSourcePrintInfoArr& StringArr, int& NumberOfLines) const override;
  double DistanceToSource(const TPt3D& RelFromPoint, bool& UnObstructed,
                          const TRayGeometry* Geometry) const override;
  std::unique_ptr<TAbstractSendObj> CreateSendDirObj(int32_t RaysRequested) const override;
  TLineSourceDrawInfo GetDrawInfo() const;

  double Length = 1.0;
  TRadiationType RadiationType = rtLambert;
  std::array<uint8_t, 3> _3Bytes{};
};

class TSurfaceSourceObj : public TAbstractSourceObj {
 public:
  static constexpr const char* StaticClassName = "TSurfaceSourceObj";
  TSurfaceSourceObj() { TSurfaceSourceObj::InitFields(); }

  std::string ClassName() const override { return StaticClassName; }
  void AssignTo(TyqStreamable& Dest) const override;
  void InitFields() override;
  void SaveToStream(TyqObjStream& Stream) const override;
  void LoadFromStream(TyqObjStream& Stream) override;
  std::string GetDescriptionString() const override;
  std::string GetSpecificString() const override;
  std::string GetShortDescriptionString() const override;
  void GetPrintInfo(TSourcePrintInfoArr& StringArr, int& NumberOfLines) const override;
  double DistanceToSource(const TPt3D& RelFromPoint, bool& UnObstructed,
                          const TRayGeometry* Geometry) const override;
  // Rays from points of the radiating geometry; nullptr when the room has none of its walls.
  std::unique_ptr<TAbstractSendObj> CreateSendDirObj(int32_t RaysRequested) const override;
  // Computes AVpoint once when the surface exists.
  TSurfaceSourceDrawInfo GetDrawInfo();

  int32_t SurfaceNo = 0;  // user surface number, 0: none
  TRadiationType RadiationType = rtLambert;
  std::array<uint8_t, 3> _3Bytes{};
  bool NormalInverted = false;
  // Not stored: the wall's average point, -infinity until computed.
  alignas(double) TPt3D AVpoint;
};


class TMultiSurfaceSourceObj : public TAbstractSourceObj {
 public:
  static constexpr const char* StaticClassName = "TMultiSurfaceSourceObj";
  TMultiSurfaceSourceObj() { TMultiSurfaceSourceObj::InitFields(); }

  std::string ClassName() const override { return StaticClassName; }
  void AssignTo(TyqStreamable& Dest) const override;
  void InitFields() override;
  void SaveToStream(TyqObjStream& Stream) const override;
  void LoadFromStream(TyqObjStream& Stream) override;
  std::string GetDescriptionString() const override;
  std::string GetSpecificString() const override;
  std::string GetShortDescriptionString() const override;
  void GetPrintInfo(TSourcePrintInfoArr& StringArr, int& NumberOfLines) const override;
  double DistanceToSource(const TPt3D& RelFromPoint, bool& UnObstructed,
                          const TRayGeometry* Geometry) const override;
  // Rays from points of the radiating geometry; nullptr when the room has none of its walls.
  std::unique_ptr<TAbstractSendObj> CreateSendDirObj(int32_t RaysRequested) const override;
  // Recomputes ArrOfAvPoints when it does not hold one point per surface.
  TMultiSurfaceSourceDrawInfo GetDrawInfo();

  TRadiationType RadiationType = rtLambert;
  std::array<uint8_t, 3> _3Bytes{};
  int32_t NumberOfSurfaces = 0;
  TMultiSurfaces MultiSurfaces;
  // Not stored: the average point of each surface.
  std::vector<TPt3D> ArrOfAvPoints;
};

enum TArrayCoordSys : uint8_t { ahanging, aStanding, aAbsolute };

class TArraySourceObj : public TAPointSourceObj {
 public:
  static constexpr const char* StaticClassName = "TArraySourceObj";
  static constexpr int DummyByteCount = 223;
  static constexpr int ImportDescriptionSize = 256;
  // The constructor adds one default transducer, as a new array has.
  TArraySourceObj();

  std::string ClassName() const override { return StaticClassName; }
  void AssignTo(TyqStreamable& Dest) const override;
  void InitFields() override;
  void SaveToStream(TyqObjStream& Stream) const override;
  void LoadFromStream(TyqObjStream& Stream) override;
  std::string GetDescriptionString() const override;
  std::string GetSpecificString() const override;
  std::string GetShortDescriptionString() const override;
  TPt3D GetRelPosition() const override { return RelPosition; }
  void GetPrintInfo(TSourcePrintInfoArr& StringArr, int& NumberOfLines) const override;
  double DistanceToSource(const TPt3D& RelFromPoint, bool& UnObstructed,
                          const TRayGeometry* Geometry) const override;
  // The spiral, and random directions, from the acoustic centre.
  std::unique_ptr<TAbstractSendObj> CreateSendDirObj(int32_t RaysRequested) const override;
  std::unique_ptr<TAbstractSendObj> CreateRandomSendDirObj() const;
  // The coherent sum of the transducers; it writes the far-field balloon when the room has none.
  std::unique_ptr<TAbstractSourceSpectrum> CreateSpectrumObj() const override;
  void InvalidateSourcePower();
  // An array has no single directivity file to read a power from.
  bool GetTotalPower(TFreqArr& /*Power*/) const override { return false; }
  bool DirectivityAssigned() const override;

  // A transducer with the defaults and the flat filter of NumberOfSubBands sub-bands.
  TArrayTransducer DefaultTransducer() const;
  void AddTransducer(int CloneNumber);
  void RemoveTransducer(int ItemNo);
  void RemoveAllTransducers();
  // The transducers' room positions and axes, the mean transducer arm and the acoustic centre.
  void InitRelativeArrayTransducerCoords();
  // The array as an XML document of its own (root "ArraySource"), lengths in the user's unit.
  // Writing throws when the file cannot be written.
  void XMLWriteNodeFile(const std::string& AFileName) const;
  void XMLWriteNode(pugi::xml_document& XMLDocument) const;
  // Replaces the settings and transducers by those of the file (the user number and the job
  // flags stay). False, after a message, when the file is missing, names no array source, has an
  // unknown unit or cannot be read, or holds a value the array cannot take (a sub-band count
  // outside 1 .. MaxArraySubBands, a number that is not finite); after the last nothing of the
  // file is kept.
  bool XMLReadNodeFile(const std::string& AFileName);
  // Built once until DrawInfoUpdated is reset (by copying).
  const TArraySourceDrawInfo& GetDrawInfo();
  void UpdateDrawInfo();

  std::array<uint8_t, DummyByteCount> DummyData{};
  alignas(double) TPt3D CoordSysOffSet;
  TArrayCoordSys ArrayCoordSys = ahanging;
  float FarFieldDistance = -1.0f;
  int32_t FarFieldResolution = 2;
  bool BeamSteeredArray = false;
  std::string DummyImportFileDescription;
  int32_t NumberOfSubBands = 6;
  int32_t NumberOfTransducers = 0;
  TArrayTransducerArray ArrayTransducerArray;
  // Not stored: computed from the fields above and the room box.
  TPt3DArray RelativeArrayTransducerCoords;
  TPt3DArray RelativeArrayTransducerOrientations;
  alignas(double) TPt3D TransducerArm;
  alignas(double) TPt3D RelPosition;
  // +infinity: not known (an array has no single file to read it from).
  TSFreqArr Power{};
  TArraySourceDrawInfo DrawInfo;
};

// A new random tag for a transducer.
TGUID NewTransducerGUID();

// The most sub-bands per octave band an array's filters may have: far more than any filter design
// uses, and what the source list file reads back; a larger count is damage.
inline constexpr int32_t MaxArraySubBands = 1000;

}  // namespace telvo
