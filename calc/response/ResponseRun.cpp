#include <tbb/parallel_for.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <optional>
#include <string>

#include "calc/ImageTree.h"
#include "calc/response/ReceiverResponse.h"
#include "calc/response/ResponseWork.h"
#include "calc/trace/RayStrikeFile.h"
#include "calc/trace/RayTracer.h"
#include "parameters/ParameterDefinitions.h"
#include "platform/MappedFile.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/WallTests.h"
#include "setup/FileKinds.h"
#include "sources/SourceLists.h"
#include "sources/SourceSpectrum.h"
#include "sources/Sourcedf.h"

namespace telvo {

namespace {

// The reflection factor of wall w carrying Material: a constant, or a table over |cos| when the
// angular absorption method makes it depend on the angle.
void PackReflection(TResponseWall& W, int32_t w, const TSFreqArr* Material) {
  for (int b = 1; b <= 8; ++b) {
    int32_t Side = 1;
    std::vector<float>& T = W.Reflection[static_cast<std::size_t>(b - 1)];
    const float AtNormal = GetFractionalWallFactorOf(Material, w, b, Side, 1.0);
    bool Varies = false;
    T.resize(TResponseRun::ReflectionSteps + 1);
    for (int32_t k = 0; k <= TResponseRun::ReflectionSteps; ++k) {
      T[static_cast<std::size_t>(k)] = GetFractionalWallFactorOf(
          Material, w, b, Side, static_cast<double>(k) / TResponseRun::ReflectionSteps);
      Varies = Varies || T[static_cast<std::size_t>(k)] != AtNormal;
    }
    if (!Varies) T.assign(1, AtNormal);
  }
}

// The walls as the energy routines read them.
std::vector<TResponseWall> PackWalls(const TTraceRoom& Room) {
  const int32_t Count = Room.Geometry.WallCount();
  std::vector<TResponseWall> Walls(static_cast<std::size_t>(Count));
  for (int32_t w = 0; w < Count; ++w) {
    TResponseWall& W = Walls[static_cast<std::size_t>(w)];
    const TReflectionWalls::TWall& RW = Room.Walls.Walls[static_cast<std::size_t>(w)];
    W.Kind = RW.Kind;
    W.Transparency = RW.Transparency;
    W.Scattering = RW.Scattering;
    const std::size_t u = static_cast<std::size_t>(w);
    if (u < WallTransmissionIndex.size()) {
      const int32_t t = WallTransmissionIndex[u];
      if (t >= 0 && static_cast<std::size_t>(t) < TransmissionCoeffs.size()) {
        const TTransmissionLossEnergyFactors& T = TransmissionCoeffs[static_cast<std::size_t>(t)];
        W.HasTransmission = true;
        W.DoubleSided = T.DoubleSidedSurface;
        for (int b = 1; b <= 8; ++b) W.Transmission[b] = static_cast<float>(T.Freqs[b]);
        W.LammellaLength = T.LammellaLength;
        W.LammellaWidth = T.LammellaWidth;
        W.QFactor = static_cast<uint8_t>(T.QFactor);
      }
    }
    W.MaterialRow = u < WallMaterials.size() ? WallMaterials[u] : 0;
    PackReflection(W, w, WallMaterialAbsorption(w));
    TCornerArr Corners;
    int32_t LastIndex = -1;
    GetWallCornerPoints(w, Corners, LastIndex);
    for (int32_t k = 0; k <= LastIndex && static_cast<std::size_t>(k) < Corners.size(); ++k)
      W.Corners.push_back(Corners[static_cast<std::size_t>(k)]);
  }
  return Walls;
}

// Why record i (0-based) of a ray cannot come from the tracer of a room of WallCount walls; empty
// when it can. First: the ray's normal or start record; AfterTermination: the record follows a
// termination record, so only the end record may come.
std::string BrokenRecord(const TReflPath& R, uint64_t i, int32_t WallCount, bool First,
                         bool AfterTermination) {
  const auto At = [i](const std::string& What) {
    return "record " + std::to_string(i + 1) + ": " + What;
  };
  if (First ? R.EndSurface != RayMarkRecord
            : R.EndSurface < TerminationRecord || R.EndSurface >= WallCount)
    return At("wall " + std::to_string(R.EndSurface) + " is not one of the room's " +
              std::to_string(WallCount) + " walls");
  if (AfterTermination && R.EndSurface != RayMarkRecord)
    return At("the ray goes on after its termination");
  if (!std::isfinite(R.EndPt.x) || !std::isfinite(R.EndPt.y) || !std::isfinite(R.EndPt.z) ||
      !std::isfinite(R.CosIncidence))
    return At("a point or cosine that is not a number");
  return {};
}

// Record i of the mapped file. On a little-endian machine its bytes are the record as it is: one
// copy instead of GetReflPath's assembly byte by byte.
TReflPath RecordAt(const uint8_t* Data, uint64_t i) {
  const uint8_t* In = Data + i * ReflPathSize;
  if constexpr (std::endian::native == std::endian::little) {
    TReflPathRecord Raw;
    std::memcpy(&Raw, In, sizeof Raw);
    TReflPath R;
    R.EndSurface = Raw.EndSurface;
    R.EndPt = TSPt3D(Raw.EndPt[0], Raw.EndPt[1], Raw.EndPt[2]);
    R.WasTransmitted = Raw.WasTransmitted;
    R.CosIncidence = Raw.CosIncidence;
    return R;
  } else {
    return GetReflPath(In);
  }
}

// Whether record i can lie inside a ray of a room of WallCount walls without ending it: a finite
// strike of one of its walls. Everything else (the marks, a termination, a broken record) is
// looked at one by one.
bool PlainStrike(const uint8_t* Data, uint64_t i, int32_t WallCount) {
  const TReflPath R = RecordAt(Data, i);
  return R.EndSurface >= 0 && R.EndSurface < WallCount && std::isfinite(R.EndPt.x) &&
         std::isfinite(R.EndPt.y) && std::isfinite(R.EndPt.z) && std::isfinite(R.CosIncidence);
}

// The record index of each ray's normal record: a ray is a normal and a start record, its strikes
// and an end record. A ray cut short by the end of the file is not counted. Every record of the
// counted rays is checked here, once per run, so that the responses index the room's walls with
// them unchecked; False, with Error, for a record that the tracer cannot have written (the first
// in the file's order). OnRay, when given, sees each counted ray's records (from its normal record
// up to the next ray's) while they are still at hand, so that nothing else need read the file from
// end to end again.
//
// The file is read window by window: the threads find a window's records that are not plain
// strikes, and the rays are then followed from one such record to the next. What is found does
// not depend on the number of threads.
bool IndexRays(const TMappedFile& File, uint64_t MaxRays, int32_t WallCount,
               std::vector<uint64_t>& Starts, std::string& Error,
               const std::function<void(uint64_t, uint64_t)>& OnRay) {
  Starts.clear();
  const uint64_t Records = File.Size() / ReflPathSize;
  const uint8_t* Data = File.Data();
  const auto Check = [&](uint64_t i, bool First, bool AfterTermination, TReflPath& R) {
    R = RecordAt(Data, i);
    const int32_t w = R.EndSurface;
    if ((First ? w == RayMarkRecord : w >= TerminationRecord && w < WallCount) &&
        (!AfterTermination || w == RayMarkRecord) && std::isfinite(R.EndPt.x) &&
        std::isfinite(R.EndPt.y) && std::isfinite(R.EndPt.z) && std::isfinite(R.CosIncidence))
      return true;
    Error = BrokenRecord(R, i, WallCount, First, AfterTermination);
    return Error.empty();
  };
  // Read once from end to end: what lies behind need not stay resident in a large file.
  const bool Release = File.Size() > TResponseRun::ResidentRayFileBytes;
  constexpr uint64_t ReleaseEvery = 64u << 20;
  constexpr uint64_t WindowRecords = (32u << 20) / ReflPathSize;
  constexpr uint64_t ChunkRecords = 1u << 16;
  uint64_t Released = 0;
  // The records before Classified that are not plain strikes, in order; Next the first of them
  // not passed yet.
  std::vector<uint64_t> Marks;
  std::size_t Next = 0;
  uint64_t Classified = 0;
  const auto ClassifyWindow = [&] {
    const uint64_t End = std::min(Records, Classified + WindowRecords);
    const std::size_t Chunks =
        static_cast<std::size_t>((End - Classified + ChunkRecords - 1) / ChunkRecords);
    std::vector<std::vector<uint64_t>> Found(Chunks);
    tbb::parallel_for(std::size_t{0}, Chunks, [&](std::size_t c) {
      const uint64_t From = Classified + c * ChunkRecords;
      const uint64_t To = std::min(End, From + ChunkRecords);
      for (uint64_t k = From; k < To; ++k)
        if (!PlainStrike(Data, k, WallCount)) Found[c].push_back(k);
    });
    Marks.erase(Marks.begin(), Marks.begin() + static_cast<std::ptrdiff_t>(Next));
    Next = 0;
    for (const std::vector<uint64_t>& F : Found) Marks.insert(Marks.end(), F.begin(), F.end());
    Classified = End;
  };
  // The first record from From on that is not a plain strike; Records when there is none.
  const auto NextMark = [&](uint64_t From) {
    for (;;) {
      while (Next < Marks.size() && Marks[Next] < From) ++Next;
      if (Next < Marks.size()) return Marks[Next];
      if (Classified >= Records) return Records;
      ClassifyWindow();
    }
  };
  TReflPath R;
  uint64_t i = 0;
  while (i + 2 < Records && Starts.size() < MaxRays) {
    if (Release && i * ReflPathSize - Released >= ReleaseEvery) {
      File.Release(Released, i * ReflPathSize);
      Released = i * ReflPathSize;
    }
    const uint64_t First = i;
    // The normal and the start record.
    if (!Check(i, true, false, R) || !Check(i + 1, true, false, R)) return false;
    // The strikes up to the next record that is not one: the end record, a termination (after
    // which only the end record may come) or a broken record.
    const uint64_t j = NextMark(i + 2);
    bool Whole = false;
    i = Records;
    if (j < Records) {
      if (!Check(j, false, false, R)) return false;
      if (R.EndSurface == RayMarkRecord) {
        Whole = true;
        i = j + 1;
      } else if (j + 1 < Records) {
        if (!Check(j + 1, false, true, R)) return false;
        Whole = true;
        i = j + 2;
      }
    }
    if (!Whole) break;
    Starts.push_back(First);
    if (OnRay) OnRay(First, i);
    if (Starts.size() == MaxRays) break;
  }
  Starts.push_back(Starts.empty() ? 0 : i);
  if (Release) File.Release(0, File.Size());
  return true;
}

// The image-source tree of S as a trie of wall paths (S.TreePaths), completed by the paths up to
// the transition order that the late rays take and the tree misses: each becomes an image source
// of its own. The tree is built from a finite number of rays, and paths over small faces slip
// through them; with the rays' paths in it, the image sources give the specular part of every path
// a late ray takes, and the late rays only what they scatter (the paths no ray took carry next to
// no energy). The rays come one by one as the ray-strike file is indexed.
class TImageSourceCompletion {
 public:
  TImageSourceCompletion(TResponseSource& AS, const TTraceRoom& Room)
      : S(AS),
        TransitionOrder(Room.TreeRoom.MaxOrder),
        G(Room.Geometry),
        Reflects(Room.TreeRoom.Reflects),
        Images{AS.Position} {
    for (const TResponseImageSource& I : S.ImageSources) {
      int32_t Node = 0;
      TReflWallList Path{-1};
      for (int32_t k = 1; k <= I.Order && k < static_cast<int32_t>(I.WallsReflected.size()); ++k) {
        Path.push_back(I.WallsReflected[static_cast<std::size_t>(k)]);
        Node = Child(Node, Path.back(), Path, false);
      }
    }
  }

  // The ray whose records are Begin .. End - 1 of Data.
  void Ray(const uint8_t* Data, uint64_t Begin, uint64_t End) {
    if (Begin + 3 > End) return;
    // The reflections as the late part counts them: a strike closer than 1e-5 m is none.
    const TSPt3D Start = RecordAt(Data, Begin + 1).EndPt;
    TPt3D P(Start.x, Start.y, Start.z);
    int32_t Surface = -1, Strikes = 0, Node = 0;
    TReflWallList Path{-1};
    for (uint64_t c = Begin + 2; c < End; ++c) {
      const TReflPath C = RecordAt(Data, c);
      if (C.EndSurface == RayMarkRecord) break;
      const TPt3D At(C.EndPt.x, C.EndPt.y, C.EndPt.z);
      if (VectorLength(At - P) > 1e-5 && ++Strikes >= 2) {
        if (Strikes - 1 > TransitionOrder || C.WasTransmitted != 0 || Surface < 0 ||
            static_cast<std::size_t>(Surface) >= Reflects.size() ||
            Reflects[static_cast<std::size_t>(Surface)] == 0)
          break;
        Path.push_back(Surface);
        Node = Child(Node, Surface, Path, true);
      }
      P = At;
      Surface = C.EndSurface;
    }
  }

  // The new image sources join S's, before the direct sound, which stays last.
  void Finish() {
    const auto Before = !S.ImageSources.empty() && S.ImageSources.back().Order == 0
                            ? S.ImageSources.end() - 1
                            : S.ImageSources.end();
    S.ImageSources.insert(Before, std::make_move_iterator(Added.begin()),
                          std::make_move_iterator(Added.end()));
    Added.clear();
  }

 private:
  // The node a reflection at Wall leads to from Node, made (with its image source when NewImage)
  // when the trie does not hold it yet; Path holds the walls up to it.
  int32_t Child(int32_t Node, int32_t Wall, const TReflWallList& Path, bool NewImage) {
    const auto [It, Made] =
        S.TreePaths.try_emplace((static_cast<uint64_t>(Node) << 32) | static_cast<uint32_t>(Wall),
                                static_cast<int32_t>(Images.size()));
    if (Made) {
      TPt3D Q;
      G.ReflectPointInWallPlane(Images[static_cast<std::size_t>(Node)], Wall, Q);
      Images.push_back(Q);
      if (NewImage) Added.push_back({Q, Path, static_cast<int32_t>(Path.size()) - 1});
    }
    return It->second;
  }

  TResponseSource& S;
  const int32_t TransitionOrder;
  const TRayGeometry& G;
  const std::vector<uint8_t>& Reflects;
  std::vector<TPt3D> Images;  // per node
  std::vector<TResponseImageSource> Added;
};

}  // namespace

void TResponseSource::FreezeTreePaths() {
  std::size_t Nodes = 1;
  for (const auto& [Key, Child] : TreePaths)
    Nodes = std::max(
        {Nodes, static_cast<std::size_t>(Key >> 32) + 1, static_cast<std::size_t>(Child) + 1});
  TreeFirst.assign(Nodes + 1, 0);
  for (const auto& Entry : TreePaths) ++TreeFirst[static_cast<std::size_t>(Entry.first >> 32) + 1];
  for (std::size_t n = 1; n <= Nodes; ++n) TreeFirst[n] += TreeFirst[n - 1];
  TreeEdges.assign(TreePaths.size(), {});
  std::vector<uint32_t> Fill(TreeFirst.begin(), TreeFirst.end() - 1);
  for (const auto& [Key, Child] : TreePaths)
    TreeEdges[Fill[static_cast<std::size_t>(Key >> 32)]++] = {
        static_cast<int32_t>(static_cast<uint32_t>(Key)), Child};
  for (std::size_t n = 0; n < Nodes; ++n)
    std::sort(TreeEdges.begin() + TreeFirst[n], TreeEdges.begin() + TreeFirst[n + 1]);
}

std::shared_ptr<const TResponseRun> TResponseRun::WithMaterialAbsorption(
    const std::vector<TSFreqArr>& Absorption) const {
  auto Copy = std::make_shared<TResponseRun>(*this);
  for (std::size_t w = 0; w < Copy->Walls.size(); ++w) {
    TResponseWall& W = Copy->Walls[w];
    if (W.MaterialRow < 1 || static_cast<std::size_t>(W.MaterialRow) > Absorption.size()) continue;
    PackReflection(W, static_cast<int32_t>(w),
                   &Absorption[static_cast<std::size_t>(W.MaterialRow) - 1]);
  }
  return Copy;
}

void TResponseRun::SetDecayParameters(const TTelvoParametersDefinitions& Definitions) {
  DecayParameters.clear();
  const auto& P = Definitions.RoomAcouParameterArray;
  for (std::size_t k = 0; k < P.size(); ++k)
    if (P[k].ParameterType == TParameterType::ptReverberation ||
        P[k].ParameterType == TParameterType::ptT30)
      DecayParameters.push_back(
          {static_cast<int32_t>(k), P[k].SingleArray[0], P[k].SingleArray[1]});
}

int64_t TResponseRun::RayWindowEnd(const std::vector<uint64_t>& Starts, int64_t From) {
  const int64_t Rays = static_cast<int64_t>(Starts.size()) - 1;
  const auto At = [&](int64_t Block) {
    return Starts[static_cast<std::size_t>(std::min(Rays, Block * RaysPerBlock))];
  };
  int64_t To = From + 1;
  while (To - From < BlocksInFlight && To * RaysPerBlock < Rays &&
         At(To + 1) - At(From) <= RecordsInFlight)
    ++To;
  return To;
}

std::size_t TResponseRun::ArrivalBytesInFlight() const {
  // A record gives at most one arrival; an image source one, and its scatter rays one from the
  // wall and one per further reflection in each band group.
  const std::size_t PerImage =
      1 + static_cast<std::size_t>(std::max(NumberOfEarlyScatterRays, 0)) *
              (1 + static_cast<std::size_t>(ScatterBandGroups(EarlyRaysScatterBands)) *
                       static_cast<std::size_t>(std::max(TransitionOrder, 0)));
  return std::max<std::size_t>(
      static_cast<std::size_t>(MaxRecordsInFlight) * sizeof(TReceiverResponse::TLateArrival),
      PerImage * BlocksInFlight * sizeof(TReceiverResponse::TPendingArrival));
}

std::size_t TResponseRun::BytesPerResponse() const {
  const std::size_t Bins = static_cast<std::size_t>(
      HistogramLastBin(ImpulseResponseLength, ImpulseResponseResolution) + 1);
  const std::size_t Histograms = 4 * 8 * Bins * sizeof(float);
  return Histograms + ArrivalBytesInFlight();
}

std::shared_ptr<const TResponseRun> TResponseRun::FromRoomModel(int32_t AJobNo,
                                                                TResponseOutcome& Outcome) {
  Outcome = {};
  auto Run = std::shared_ptr<TResponseRun>(new TResponseRun());
  TResponseRun& R = *Run;
  R.JobNo = AJobNo;
  R.Room = TTraceRoom::FromRoomModel();
  R.Walls = PackWalls(*R.Room);
  R.RoomExtent = RoomData->RoomBoxMax - RoomData->RoomBoxMin;
  R.RoomDiagonal = VectorLength(R.RoomExtent);
  R.SoundSpeed = RoomData->SpeedOfSound;
  R.AirAttenuation = RoomData->AirAttenuation;
  R.ImpulseResponseResolution = RoomSetup->ImpulseResponseResolution;
  R.ImpulseResponseLength = RoomSetup->ImpulseResponseLength;
  R.NumberOfRays = RoomSetup->NumberOfRays;
  R.TransitionOrder = RoomSetup->TransitionOrder;
  R.NumberOfEarlyScatterRays = RoomSetup->NumberOfEarlyScatterRays;
  R.EarlyRaysScatterBands = RoomSetup->EarlyRaysScatterBands;
  R.LateRaysScatterBands = RoomSetup->LateRaysScatterBands;
  R.ObliqueLambert = RoomSetup->ObliqueLambert;
  R.UniformScatterLimit = RoomSetup->UniformScatterLimit;
  R.ScreenDiffraction = RoomSetup->ScreenDiffraction;
  R.BackgroundNoise = RoomSetup->BackgroundNoise;
  if (!(R.ImpulseResponseResolution > 0) || R.ImpulseResponseLength <= 0 || R.SoundSpeed <= 0) {
    Outcome = {TResponseStatus::rsFailed,
               "The room set-up has no impulse response length, resolution or speed of sound."};
    return nullptr;
  }

  const TSourceList& List = *SourceList;
  R.MinSourceDelay = List.GetMinDelay(AJobNo);
  R.SourceIsOmni = List.IsOnlyActivePointSourceSourceThisType(AJobNo, R.PowerThisSource, "Omni");
  const uint64_t ExpectedRays = static_cast<uint64_t>(ScatterBandGroups(R.LateRaysScatterBands)) *
                                static_cast<uint64_t>(std::max(R.NumberOfRays, 0));
  for (int i = 0; i < List.GetCount(); ++i) {
    const TAbstractSourceObj* Obj = List.Source(i);
    if (Obj == nullptr) continue;
    R.SourcePositions.emplace_back(List.GetUserNo(i), List.GetRelSourcePosition(i));
    if (!List.IsActive(AJobNo, i)) continue;
    TResponseSource S;
    S.ItemNo = i;
    S.UserNo = List.GetUserNo(i);
    S.Position = List.GetRelSourcePosition(i);
    S.Delay = List.GetDelay(i);
    S.PointSource = List.IsAPointSource(i);
    S.Object = Obj;
    std::unique_ptr<TAbstractSourceSpectrum> Spectrum = List.CreateSpectrumObj(i);
    if (Spectrum == nullptr || !Spectrum->OK) {
      Outcome = {
          TResponseStatus::rsFailed,
          "Source " + std::to_string(S.UserNo) + " has no usable directivity data" +
              (Spectrum != nullptr && !Spectrum->ErrorString.empty() ? ": " + Spectrum->ErrorString
                                                                     : std::string("."))};
      return nullptr;
    }
    S.Spectrum = std::move(Spectrum);
    std::string Error;
    if (S.PointSource) {
      TImageTree Tree(R.Room->TreeRoom);
      if (!Tree.Read(TImageTree::FileName(S.UserNo), Error)) {
        Outcome = {TResponseStatus::rsFailed, "Source " + std::to_string(S.UserNo) +
                                                  ": the image sources cannot be read. " + Error};
        return nullptr;
      }
      Tree.OnProcessImageSource = [&S](const TPt3D&, const TPt3D& Image, const TReflWallList& Walls,
                                       int32_t InLevel) {
        TResponseImageSource I;
        I.ImagePosition = Image;
        I.Order = InLevel;
        I.WallsReflected.assign(
            Walls.begin(),
            Walls.begin() +
                std::min<std::ptrdiff_t>(InLevel + 1, static_cast<std::ptrdiff_t>(Walls.size())));
        S.ImageSources.push_back(std::move(I));
      };
      Tree.Itterate();
    }
    std::unique_ptr<TMappedFile> File = TMappedFile::Open(RayStrikeFileName(S.UserNo), Error);
    if (File == nullptr) {
      Outcome = {TResponseStatus::rsFailed,
                 "Source " + std::to_string(S.UserNo) + ": the ray file cannot be read. " + Error};
      return nullptr;
    }
    std::optional<TImageSourceCompletion> Completion;
    std::function<void(uint64_t, uint64_t)> OnRay;
    if (S.PointSource) {
      Completion.emplace(S, *R.Room);
      OnRay = [&Completion, Data = File->Data()](uint64_t Begin, uint64_t End) {
        Completion->Ray(Data, Begin, End);
      };
    }
    if (!IndexRays(*File, ExpectedRays, static_cast<int32_t>(R.Walls.size()), S.RayStarts, Error,
                   OnRay)) {
      Outcome = {TResponseStatus::rsFailed,
                 "Source " + std::to_string(S.UserNo) + ": the ray file \"" +
                     RayStrikeFileName(S.UserNo) +
                     "\" is not compatible (old version) or corrupted (" + Error + ")."};
      return nullptr;
    }
    if (S.PointSource) {
      Completion->Finish();
      S.FreezeTreePaths();
      // Image sources farther than the response reaches cannot arrive.
      const double MaxPath =
          (R.ImpulseResponseLength / 1000.0 - (S.Delay - R.MinSourceDelay)) * R.SoundSpeed;
      std::erase_if(S.ImageSources, [&](const TResponseImageSource& I) {
        return I.Order > 0 && VectorLength(I.ImagePosition - S.Position) > MaxPath + R.RoomDiagonal;
      });
    }
    const int64_t Rays = static_cast<int64_t>(S.RayStarts.size()) - 1;
    for (int64_t From = 0; From * RaysPerBlock < Rays;) {
      const int64_t To = RayWindowEnd(S.RayStarts, From);
      R.MaxRecordsInFlight =
          std::max(R.MaxRecordsInFlight,
                   S.RayStarts[static_cast<std::size_t>(std::min(Rays, To * RaysPerBlock))] -
                       S.RayStarts[static_cast<std::size_t>(From * RaysPerBlock)]);
      From = To;
    }
    S.RayFile = std::move(File);
    R.Sources.push_back(std::move(S));
  }
  TTelvoParametersDefinitions Definitions(TParamParserState::ppsCalculateCompact,
                                          RoomFileNameOfKind(TFiles::PcEnergy, 0));
  R.SetDecayParameters(Definitions);
  return Run;
}

}  // namespace telvo
