#pragma once
// The sources and receivers of the assigned room: numbered items that give themselves defaults,
// write themselves to and read themselves from the object stream of the room's list files, and
// describe themselves. This file holds the base classes, the receiver and the point source; the
// other kinds of source are in sources/SourceKinds.h, the two lists in sources/SourceLists.h.
//
// Every stream layout here is part of the room's list files and is binding byte for byte. An item
// carries the room files' format tag right after its number; an item without it is in the old
// layout (short strings of the system code page, 20 job flags, no reserved fields) and is read
// as such, while writing always gives the current layout.

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "calc/RadiationType.h"
#include "core/ObjStream.h"
#include "core/Records.h"
#include "sources/CabinetDrawing.h"
#include "sources/SendObj.h"

namespace telvo {

class TAbstractSourceSpectrum;
class TRayGeometry;

// Jobs are numbered 1..MaxJobs; JobNo AllSourcesJob asks for every source, 0 or less for the
// single source at list index -JobNo.
inline constexpr int32_t MaxJobs = 1000;
inline constexpr int32_t AllSourcesJob = std::numeric_limits<int32_t>::min();

// Per job 1..1000: the source takes part in it (index 0 is unused).
using TActiveJobs = std::array<bool, MaxJobs + 1>;
// Per receiver group (layer) 1..95 at index group - 1: the receiver belongs to it.
inline constexpr int ReceiverLayerCount = 95;
using TActiveReceiverLayers = std::array<bool, ReceiverLayerCount>;

std::string RadiationTypeName(TRadiationType Type);

struct TDescrAndValStrings {
  std::string Description, Value;
};
using TSourcePrintInfoArr = std::array<TDescrAndValStrings, 12>;

struct TReceiverDrawInfo {
  std::string _Description;
  int32_t ReceiverNumber = 0;
  TPt3D RelPosition;
  TPt3D Orientation{-1, 0, 0};
};

struct TPointSourceDrawInfo {
  std::string _Description;
  int32_t SourceNumber = 0;
  bool ItsAnOmniOmitOrientationVectorIndrawing = false;
  TPt3D RelPosition;
  TPt3D Orientation;
  float RotationAngle = 0;
  TLSP_Drawing LSP_Drawing;
};

// ---- stream helpers shared by the item classes -----------------------------------------------

// A short string of the old layout: one length byte and Size - 1 characters of the system code
// page (Windows-1252), zero-padded.
void SaveShortString(TyqObjStream& Stream, const std::string& Text, int Size);
std::string ReadShortString(TyqObjStream& Stream, int Size);
// The same from bytes already read.
std::string ShortStringFromBytes(const uint8_t* Bytes, int Size);
// Zero bytes, for the reserved fields.
void SaveZeros(TyqObjStream& Stream, int Count);
void SkipBytes(TyqObjStream& Stream, int Count);

// The default position of a new item: per axis 1, or the box minimum + 1 when the minimum is
// above 1, or the middle of the box when that lies beyond its maximum.
TPt3D DefaultItemPosition();
// The point text of a position in the user's length unit, with ExtraDecimals more decimals than
// lengths usually show.
std::string PositionText(const TPt3D& P, int ExtraDecimals = 0);
// P minus the room box's minimum corner.
TPt3D AbsToRel(const TPt3D& P);
// Each coordinate of the relative position strictly inside the room's box.
bool RelPositionInsideRoom(const TPt3D& Rel);

// ---- the class tree --------------------------------------------------------------------------

class TNumberedItemObj : public TyqStreamable {
 public:
  static constexpr const char* StaticClassName = "TNumberedItemObj";
  TNumberedItemObj() { TNumberedItemObj::InitFields(); }
  // The item as the editors make it: initial fields, then the user number.
  template <class T>
  static std::unique_ptr<T> createNew(int32_t ANumber) {
    auto Item = std::make_unique<T>();
    Item->Number = ANumber;
    return Item;
  }

  std::string ClassName() const override { return StaticClassName; }
  void AssignTo(TyqStreamable& Dest) const override;
  void InitFields() override;
  void SaveToStream(TyqObjStream& Stream) const override;
  void LoadFromStream(TyqObjStream& Stream) override;
  virtual std::string GetDescriptionString() const { return {}; }

  std::string Description;
  int32_t Number = 0;
  // Set by reading: the item was in the current layout (tagged). Not stored, not copied.
  bool UniCodeStrings = false;
};

class TReceiverPositionObj : public TNumberedItemObj {
 public:
  static constexpr const char* StaticClassName = "TReceiverPositionObj";
  TReceiverPositionObj() { TReceiverPositionObj::InitFields(); }

  std::string ClassName() const override { return StaticClassName; }
  void AssignTo(TyqStreamable& Dest) const override;
  void InitFields() override;
  void SaveToStream(TyqObjStream& Stream) const override;
  void LoadFromStream(TyqObjStream& Stream) override;
  std::string GetDescriptionString() const override;
  virtual bool InsideRoom() const { return RelPositionInsideRoom(GetRelPosition()); }

  TPt3D GetRelPosition() const { return AbsToRel(AbsPosition); }
  TReceiverDrawInfo GetDrawInfo() const;

  TActiveReceiverLayers ActiveInReceiverLayer{};
  alignas(double) TPt3D AbsPosition;
};

class TAbstractSourceObj : public TNumberedItemObj {
 public:
  static constexpr const char* StaticClassName = "TAbstractSourceObj";
  static constexpr int DummyByteCount = 95;
  TAbstractSourceObj() { TAbstractSourceObj::InitFields(); }

  std::string ClassName() const override { return StaticClassName; }
  void AssignTo(TyqStreamable& Dest) const override;
  void InitFields() override;
  void SaveToStream(TyqObjStream& Stream) const override;
  void LoadFromStream(TyqObjStream& Stream) override;
  // The common front of every source's line; the kinds append their GetSpecificString.
  std::string GetDescriptionString() const override;
  virtual std::string GetSpecificString() const { return {}; }
  virtual std::string GetShortDescriptionString() const;
  virtual void GetPrintInfo(TSourcePrintInfoArr& StringArr, int& NumberOfLines) const;
  virtual void CalcTraceRayNoAndJumpFactor(int32_t& NRays, int32_t& JumpFactor) const;
  // The caller owns the emitter.
  virtual std::unique_ptr<TAbstractSendObj> CreateSendDirObj(int32_t RaysRequested) const;
  // The caller owns the spectrum object.
  virtual std::unique_ptr<TAbstractSourceSpectrum> CreateSpectrumObj() const;
  // Per band Gain + EQ.
  virtual TFreqArr GetTotalSourcePower();
  // The distance from RelFromPoint to the nearest radiating point, and whether the way is clear.
  // Geometry is the caller's packed ray geometry of the assigned room, built once and shared
  // read-only (so any number of threads may ask); nullptr: no room geometry, every way is clear.
  virtual double DistanceToSource(const TPt3D& RelFromPoint, bool& UnObstructed,
                                  const TRayGeometry* Geometry) const;

  // Thinning of the reverberant tail: ARaysUsed := the rays traced, RevJump := every how many
  // late reflections one is kept for DesiredRevReflDens reflections per millisecond (at least 1),
  // RevReflIntensityFactor := the weight of a kept one.
  void CalcResponseRevReflJumpFactor(int32_t DesiredRevReflDens, int32_t& ARaysUsed,
                                     double& RevReflIntensityFactor, int32_t& RevJump) const;
  void SetTraceResult(int32_t NoRaysUsed, int32_t NoRaysLost, int32_t NoFlightsProcessed,
                      float AMeanFreePath);
  // The highest job whose flag is set, 0 when none.
  int32_t HighestActiveJob() const;
  // " ON " when the source takes part in the room set-up's current job, else "OFF ".
  std::string GetIsActiveString() const;
  // "OFF " when every equaliser value is exactly 0, else " ON ".
  std::string GetEqIsOnString() const;

  std::array<uint8_t, DummyByteCount> DymmyBytes{};
  TActiveJobs Active{};
  double Gain = 0;
  double Delay = 0;
  TFreqArr EQ{};
  int32_t RaysUsed = 0;
  int32_t RaysLost = 0;
  int32_t FlightsProcessed = 0;
  float MeanFreePath = 1.0f;
  // Not stored and never set here (kept for the callers that look for it).
  TAbstractSourceSpectrum* SourceSpectrumObj = nullptr;

 protected:
  // The printed lines that every kind ends with: delay, gain and equalisation.
  void AddCommonPrintTail(TSourcePrintInfoArr& StringArr, int& NumberOfLines) const;
};

class TAbstractPointSourceObj : public TAbstractSourceObj {
 public:
  static constexpr const char* StaticClassName = "TAbstractPointSourceObj";
  TAbstractPointSourceObj() { TAbstractPointSourceObj::InitFields(); }

  std::string ClassName() const override { return StaticClassName; }
  void AssignTo(TyqStreamable& Dest) const override;
  void InitFields() override;
  void SaveToStream(TyqObjStream& Stream) const override;
  void LoadFromStream(TyqObjStream& Stream) override;
  virtual TPt3D GetRelPosition() const { return AbsToRel(AbsPosition); }
  virtual bool InsideRoom() const { return RelPositionInsideRoom(GetRelPosition()); }

  alignas(double) TPt3D AbsPosition;
  double Azimuth = 0;
  double Elevation = 0;
};

// Point-like sources: the point source and the array. Not registered (never stored by itself).
class TAPointSourceObj : public TAbstractPointSourceObj {
 public:
  TAPointSourceObj() { TAPointSourceObj::InitFields(); }

  void AssignTo(TyqStreamable& Dest) const override;
  void InitFields() override;
  void SaveToStream(TyqObjStream& Stream) const override;
  void LoadFromStream(TyqObjStream& Stream) override;
  // The band power levels of the directivity with gain and equaliser; False when unknown.
  virtual bool GetTotalPower(TFreqArr& Power) const = 0;
  virtual bool DirectivityAssigned() const = 0;

  double Rotation = 0;
  // Not stored: the cached drawing record is valid.
  bool DrawInfoUpdated = false;
};

class TPointSourceObj : public TAPointSourceObj {
 public:
  static constexpr const char* StaticClassName = "TPointSourceObj";
  TPointSourceObj() { TPointSourceObj::InitFields(); }

  std::string ClassName() const override { return StaticClassName; }
  void AssignTo(TyqStreamable& Dest) const override;
  void InitFields() override;
  void SaveToStream(TyqObjStream& Stream) const override;
  void LoadFromStream(TyqObjStream& Stream) override;
  std::string GetDescriptionString() const override;
  std::string GetSpecificString() const override;
  std::string GetShortDescriptionString() const override;
  void GetPrintInfo(TSourcePrintInfoArr& StringArr, int& NumberOfLines) const override;
  std::unique_ptr<TAbstractSendObj> CreateSendDirObj(int32_t RaysRequested) const override;
  std::unique_ptr<TAbstractSendObj> CreateRandomSendDirObj() const;
  std::unique_ptr<TAbstractSourceSpectrum> CreateSpectrumObj() const override;
  TFreqArr GetTotalSourcePower() override;
  double DistanceToSource(const TPt3D& RelFromPoint, bool& UnObstructed,
                          const TRayGeometry* Geometry) const override;
  bool GetTotalPower(TFreqArr& Power) const override;
  bool DirectivityAssigned() const override;

  // The directivity file is read again on the next power request.
  void InvalidateSourcePower();
  const TPointSourceDrawInfo& GetDrawInfo();
  void UpdateDrawInfo();

  // The directivity file, relative to the set-up's directivity folder.
  std::string SourceType;
  // Cached band power levels of the directivity file; +infinity: not read yet.
  TSFreqArr Power{};
  TPointSourceDrawInfo DrawInfo;
};

// The line-of-sight distance from From to P through Geometry, wall SkipWall not counted (-1: none);
// UnObstructed tells whether no wall is in the way. Without Geometry the straight distance, clear.
double LineOfSightDistance(const TRayGeometry* Geometry, const TPt3D& From, const TPt3D& P,
                           bool& UnObstructed, int32_t SkipWall = -1);

}  // namespace telvo
