/*
 * Keeps the image sources of one sound source as a tree: a node is its parent's image mirrored in
 * one more wall, so the walls on the way down from the root are the reflection sequence.
 * Constructed with a source, it reads the tree from an existing file; otherwise Build traces rays,
 * and UpdateImageTree moves CurrEntry one level down per reflection after InitNewRay has put it
 * back at the root. Bytes and ReadBytes share one pre-order record layout and must change
 * together. Itterate hands the tree to the event from the leaves upwards. The Fresnel table uses
 * nothing of the tree.
 */
#include "calc/ImageTree.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <fstream>
#include <numbers>
#include <stdexcept>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "calc/Readpck.h"
#include "core/FileHelpers.h"
#include "core/LittleEndian.h"
#include "platform/FileResolver.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/RoomSetupRecord.h"
#include "setup/FileKinds.h"

namespace telvo {

namespace {

// Shortest distance that counts as a new hit: anything nearer is the wall just left.
constexpr double MinHitDistance = 1e-5;

// The record's link fields carry only whether the link is there.
constexpr uint32_t LinkPresent = 1;

// The place of a record in the pre-order tells where its node belongs, so a link needs only a
// flag. ReadBytes takes the fields from these same offsets, 36 bytes in total.
void PutRecord(uint8_t* Out, const TListEntry& E) {
  PutLittleEndian<int32_t>(Out, E.Wall);
  PutLittleEndian<double>(Out + 4, E.ImagePt.x);
  PutLittleEndian<double>(Out + 12, E.ImagePt.y);
  PutLittleEndian<double>(Out + 20, E.ImagePt.z);
  PutLittleEndian<uint32_t>(Out + 28, E.Next ? LinkPresent : 0u);
  PutLittleEndian<uint32_t>(Out + 32, E.SubListStart ? LinkPresent : 0u);
}

// ---- the auxiliary Fresnel functions -------------------------------------------------------

// f(x) and g(x) for x >= 0, to about 1e-13.
std::pair<double, double> FresnelAuxiliary(double x) {
  constexpr double Pi = std::numbers::pi;
  if (x < 1.5) {
    // The power series of C(x) and S(x); at this size the terms stay small enough that the
    // differences 1/2 - C and 1/2 - S keep their digits.
    const double Phi = 0.5 * Pi * x * x;
    double C = 0, S = 0, Power = x;  // x Phi^k / k!
    for (int k = 0; k < 60; ++k) {
      if (k > 0) Power *= Phi / k;
      const double Term = Power / (2 * k + 1);
      // Even k feeds C and odd k feeds S, with the sign changing every two terms: plus for k = 0
      // and 1, minus for 2 and 3.
      const double Sign = (k / 2) % 2 == 0 ? 1.0 : -1.0;
      if (k % 2 == 0)
        C += Sign * Term;
      else
        S += Sign * Term;
      if (Term < 1e-18) break;
    }
    const double A = 0.5 - C, B = 0.5 - S;
    return {B * std::cos(Phi) - A * std::sin(Phi), A * std::cos(Phi) + B * std::sin(Phi)};
  }
  // The continued fraction of the complementary error function (modified Lentz): it gives
  // g + i f directly, without the cancellation of 1/2 - C and 1/2 - S at large x.
  using Complex = std::complex<double>;
  constexpr double Tiny = 1e-300;
  const double PiX2 = Pi * x * x;
  Complex b(1.0, -PiX2);
  // Stands for an infinite start value, so that a / c drops out of the first step and c begins as
  // b.
  Complex c(1.0 / Tiny, 0.0);
  Complex d = 1.0 / b;
  Complex h = d;
  double n = -1;
  for (int k = 2; k < 200; ++k) {
    n += 2;
    const double a = -n * (n + 1);
    b += 4.0;
    d = 1.0 / (a * d + b);
    c = b + a / c;
    const Complex Del = c * d;
    h *= Del;
    if (std::abs(Del.real() - 1.0) + std::abs(Del.imag()) < 1e-16) break;
  }
  const Complex GF = Complex(0.5, 0.5) * Complex(x, -x) * h;
  // GF is g + i f, so the imaginary part goes first to keep the order f, g.
  return {GF.imag(), GF.real()};
}

// Two grids because x has no upper bound: 1 - 1/x squeezes 1 to infinity into 0 to 1. Both hold x
// = 1, at Near[50] and Far[0], so the lookup has no jump there.
struct TFresnelTables {
  // [i][0] f, [i][1] g: Near at x = i / 50, Far at 1 - 1/x = i / 50.
  std::array<std::array<double, 2>, 51> Near{}, Far{};
};

const TFresnelTables& FresnelTables() {
  static const TFresnelTables Tables = [] {
    TFresnelTables T;
    for (int i = 0; i <= 50; ++i) {
      const auto [f, g] = FresnelAuxiliary(i / 50.0);
      T.Near[static_cast<std::size_t>(i)] = {f, g};
    }
    // Stops at i = 49, which is x = 50; i = 50 would divide by zero and stands for infinity, where
    // f and g vanish.
    for (int i = 0; i < 50; ++i) {
      const auto [f, g] = FresnelAuxiliary(1.0 / (1.0 - i / 50.0));
      T.Far[static_cast<std::size_t>(i)] = {f, g};
    }
    T.Far[50] = {0.0, 0.0};
    return T;
  }();
  return Tables;
}

}  // namespace

// ---- the room as the build sees it ---------------------------------------------------------

TImageTreeRoom TImageTreeRoom::FromRoomModel(const TRayGeometry& Geometry) {
  TImageTreeRoom R;
  // Only the address is kept, so Geometry must outlive the returned room, just as a room must
  // outlive the trees made with it.
  R.Geometry = &Geometry;
  const std::size_t Walls = static_cast<std::size_t>(std::max(Geometry.WallCount(), 0));
  R.Reflects.assign(Walls, 0);
  const int32_t Absorbent = RoomData ? RoomData->MarkedMaterialRow : -1;
  for (std::size_t w = 0; w < Walls; ++w) {
    const int32_t Material = w < WallMaterials.size() ? WallMaterials[w] : NoMaterial;
    const TWallKind Kind = w < WallKinds.size() ? WallKinds[w] : TWallKind::wkNormal;
    const float Transparency = w < WallTransparencies.size() ? WallTransparencies[w] : 0.0f;
    const bool Reflector =
        Kind == TWallKind::wkSingleReflector || Kind == TWallKind::wkArrayReflector;
    // A partly transparent wall gives no image unless it is a reflector: transparency 0.5 on a
    // wkNormal wall yields 0, on a wkArrayReflector wall of reflecting material 1. Build ends a
    // ray at a wall marked 0.
    R.Reflects[w] = Material != Absorbent && Kind != TWallKind::wkTransmission &&
                    (Transparency == 0 || Reflector);
  }
  if (RoomSetup) {
    R.Rays = NumberOfEarlyRaysInUse(*RoomSetup);
    R.MaxOrder = std::min(RoomSetup->MaxReflectionOrder, RoomSetup->TransitionOrder);
  }
  return R;
}

// ---- the tree ------------------------------------------------------------------------------

TImageTree::TImageTree() { Clear(); }

TImageTree::TImageTree(const TImageTreeRoom& Room) : FRoom(&Room) {
  Rays = Room.Rays;
  MaxOrder = Room.MaxOrder;
  Clear();
}

TImageTree::TImageTree(const TImageTreeSource& Source, float AMaxPathLength,
                       const TImageTreeRoom& Room, const std::atomic<bool>* Cancel)
    : SourceItemNo(Source.SourceItemNo), FRoom(&Room) {
  Rays = Room.Rays;
  MaxOrder = Room.MaxOrder;
  Clear();
  // Set after Clear, which makes a new root, and before the file is read, because ReadBytes puts
  // this position back when it fails.
  FNodes.front().ImagePt = Source.Position;
  PrevImage = Source.Position;
  InitNewRay();
  const std::string Name = FileName(Source.UserNo);
  // An existing file replaces the tracing, and its root record replaces the given position. If it
  // cannot be read the outcome is itFailed without a new build, so the file stays as it is.
  if (platform::FileExistsCI(Name)) {
    std::string Error;
    FOutcome.Status = Read(platform::ResolveFileName(Name), Error) ? TImageTreeStatus::itRead
                                                                   : TImageTreeStatus::itFailed;
    FOutcome.Text = Error;
    return;
  }
  MaxPathLength = AMaxPathLength;
  if (!Room.Geometry) {
    FOutcome = {TImageTreeStatus::itFailed, "The image sources need the room's geometry."};
    return;
  }
  // Without rays the file would claim a source that has no image sources at all.
  if (!Source.NextRay && MaxOrder > 0 && Rays > 0) {
    FOutcome = {TImageTreeStatus::itFailed,
                fmt::format("Source number {} gives no rays for its image sources.", Source.UserNo)};
    return;
  }
  if (Source.NextRay) Build(Source.NextRay, Cancel);
  // Build simply returns when cancelled, so the flag is asked again here. A partial tree must not
  // reach the file: the next construction would read it as complete.
  if (Cancel && Cancel->load(std::memory_order_relaxed)) {
    FOutcome = {TImageTreeStatus::itCancelled, {}};
    return;
  }
  std::string Error;
  FOutcome.Status = Write(platform::ResolveFileNameForWriting(Name), Error)
                        ? TImageTreeStatus::itBuilt
                        : TImageTreeStatus::itFailed;
  FOutcome.Text = Error;
}

void TImageTree::Clear() {
  FNodes.clear();
  FNodes.emplace_back();
  FEntriesInTree = 1;
  CurrEntry = PrevEntry = &FNodes.front();
  AtListStart = false;
  SearchOn = false;
}

std::string TImageTree::FileName(int32_t UserNo) {
  return RoomFileNameOfKind(TFiles::IMSTree, UserNo);
}

void TImageTree::InitNewRay() {
  CurrEntry = &FNodes.front();
  ++RayNumber;
}

// Links and CurrEntry are addresses of elements in FNodes, so its container must leave existing
// elements in place when one is added.
PListEntry TImageTree::NewEntry(int32_t Wall, const TPt3D& ImagePt) {
  TListEntry& E = FNodes.emplace_back();
  E.Wall = Wall;
  E.ImagePt = ImagePt;
  ++FEntriesInTree;
  return &E;
}

TPt3D TImageTree::MirroredImage(const TPt3D& Parent, int32_t TestWall) const {
  TPt3D Q;
  FRoom->Geometry->ReflectPointInWallPlane(Parent, TestWall, Q);
  return Q;
}

// Takes one step down from CurrEntry to the child for TestWall, adding it if needed, so rays with
// the same beginning share nodes. Example: after a ray over walls 3 and 7, a ray over 3 and 5
// finds node 3 and puts 5 in front of 7.
void TImageTree::UpdateImageTree(int32_t TestWall) {
  // An image is the parent mirrored in the wall's plane: without a room there is none to take.
  if (FRoom == nullptr || FRoom->Geometry == nullptr)
    throw std::logic_error("An image-source tree made without a room cannot grow");
  if (TestWall < 0 || TestWall >= FRoom->Geometry->WallCount())
    throw std::invalid_argument("Wall " + std::to_string(TestWall) + " is not one of the room's " +
                                std::to_string(FRoom->Geometry->WallCount()));
  // Saved before the search moves CurrEntry along the siblings: a new child is the mirror image of
  // the parent, not of the sibling reached.
  PrevEntry = CurrEntry;
  PrevImage = CurrEntry->ImagePt;
  if (!CurrEntry->SubListStart) {
    CurrEntry->SubListStart = NewEntry(TestWall, MirroredImage(PrevImage, TestWall));
    CurrEntry = CurrEntry->SubListStart;
    return;
  }
  // The children are in ascending wall order: the search stops at the first greater wall.
  PListEntry Parent = CurrEntry;
  PListEntry Before = nullptr;
  CurrEntry = Parent->SubListStart;
  AtListStart = true;
  SearchOn = true;
  while (SearchOn) {
    if (CurrEntry->Wall == TestWall) {
      SearchOn = false;
    } else if (CurrEntry->Wall > TestWall) {
      PListEntry E = NewEntry(TestWall, MirroredImage(PrevImage, TestWall));
      E->Next = CurrEntry;
      if (AtListStart)
        Parent->SubListStart = E;
      else
        Before->Next = E;
      CurrEntry = E;
      SearchOn = false;
    } else if (!CurrEntry->Next) {
      PListEntry E = NewEntry(TestWall, MirroredImage(PrevImage, TestWall));
      CurrEntry->Next = E;
      CurrEntry = E;
      SearchOn = false;
    } else {
      Before = CurrEntry;
      CurrEntry = CurrEntry->Next;
      AtListStart = false;
    }
  }
}

void TImageTree::Build(const TImageSourceRays& NextRay, const std::atomic<bool>* Cancel) {
  RayNumber = 0;
  if (MaxOrder <= 0) return;
  const TRayGeometry& G = *FRoom->Geometry;
  const std::vector<uint8_t>& Reflects = FRoom->Reflects;
  TPt3D Start, Dir;
  int32_t Origin = -1;
  while (RayNumber < Rays && NextRay(Start, Dir, Origin)) {
    if (Cancel && Cancel->load(std::memory_order_relaxed)) return;
    InitNewRay();
    double Sum = 0;
    int32_t Skip = Origin;
    TPt3D At = Start;
    for (int32_t k = 1;; ++k) {
      TDoubleReflPath Hit;
      double Dist = 0;
      const bool Found = G.FindNextWallHit(Skip, At, Dir, Hit, Dist);
      // The length includes this hit before it is judged: with a limit of 50 and stretches of 20,
      // 25 and 10, the third hit makes 55 and adds no node.
      Sum += Dist;
      const int32_t Wall = Hit.EndSurface;
      // The first unusable hit ends the whole ray, because a later image could only hang below a
      // node for this wall.
      if (!Found || Dist < MinHitDistance || Sum > MaxPathLength || Wall < 0 ||
          static_cast<std::size_t>(Wall) >= Reflects.size() ||
          !Reflects[static_cast<std::size_t>(Wall)])
        break;
      UpdateImageTree(Wall);
      if (k >= MaxOrder) break;
      G.MirrorPointInWallPlane(Dir, Wall, Dir, Hit.CosIncidence);
      Skip = Wall;
      At = Hit.EndPt;
    }
  }
}

// Works through an explicit stack, so a deep tree costs no call stack. The order of visits does
// not matter for a maximum, and a lone source gives 0.
int32_t TImageTree::Depth() const {
  int32_t Deepest = 0;
  std::vector<std::pair<const TListEntry*, int32_t>> Stack{{&FNodes.front(), 0}};
  while (!Stack.empty()) {
    const auto [E, d] = Stack.back();
    Stack.pop_back();
    Deepest = std::max(Deepest, d);
    for (const TListEntry* c = E->SubListStart; c; c = c->Next) Stack.emplace_back(c, d + 1);
  }
  return Deepest;
}

// ---- the file ------------------------------------------------------------------------------

std::vector<uint8_t> TImageTree::Bytes() const {
  std::vector<uint8_t> Out(static_cast<std::size_t>(FEntriesInTree) * RecordSize);
  std::size_t Pos = 0;
  // Pre-order: a node, then its children's subtrees in list order.
  std::vector<const TListEntry*> Stack{&FNodes.front()};
  while (!Stack.empty()) {
    const TListEntry* E = Stack.back();
    Stack.pop_back();
    if (Pos + RecordSize > Out.size()) Out.resize(Pos + RecordSize);
    PutRecord(Out.data() + Pos, *E);
    Pos += RecordSize;
    // Next goes on the stack first so that the child comes off first; the other order would write
    // siblings ahead of the subtree, and ReadBytes would attach the records wrongly.
    if (E->Next) Stack.push_back(E->Next);
    if (E->SubListStart) Stack.push_back(E->SubListStart);
  }
  Out.resize(Pos);
  return Out;
}

bool TImageTree::Write(const std::string& AFileName, std::string& Error) const {
  Error.clear();
  const std::vector<uint8_t> Data = Bytes();
  if (ReplaceFileAtomically(AFileName, Data, Error) == TReplaceFileResult::Replaced) return true;
  if (Error.empty()) Error = fmt::format("The image-source file \"{}\" could not be written.", AFileName);
  return false;
}

bool TImageTree::Read(const std::string& AFileName, std::string& Error) {
  std::ifstream In(AFileName, std::ios::binary);
  std::vector<uint8_t> Data;
  if (In) {
    In.seekg(0, std::ios::end);
    const std::streamoff Size = In.tellg();
    In.seekg(0, std::ios::beg);
    if (Size >= 0) {
      Data.resize(static_cast<std::size_t>(Size));
      In.read(reinterpret_cast<char*>(Data.data()), Size);
      // A short read empties the data and keeps the failure, so half a file is reported as
      // unreadable and is not parsed.
      if (!In) Data.clear(), In.setstate(std::ios::failbit);
    }
  }
  if (!In) {
    Clear();
    Error = fmt::format("The image-source file \"{}\" could not be read.", AFileName);
    return false;
  }
  if (!ReadBytes(Data.data(), Data.size(), Error)) {
    Error = fmt::format("The image-source file \"{}\" is damaged: {}", AFileName, Error);
    return false;
  }
  return true;
}

bool TImageTree::ReadBytes(const uint8_t* Bytes, std::size_t Size, std::string& Error) {
  Error.clear();
  // Copied first because Clear drops the old root; Fail puts it back, so a failed parse leaves the
  // source alone in the tree.
  const TPt3D Source = FNodes.front().ImagePt;
  Clear();
  const auto Fail = [&](std::string Text) {
    Clear();
    FNodes.front().ImagePt = Source;
    Error = std::move(Text);
    return false;
  };
  if (Size == 0 || Size % RecordSize != 0)
    return Fail(fmt::format("its size ({} bytes) is not a whole number of records", Size));
  const std::size_t Count = Size / RecordSize;
  const int32_t WallLimit =
      FRoom && FRoom->Geometry ? FRoom->Geometry->WallCount() : INT32_MAX;

  struct TRecord {
    int32_t Wall;
    TPt3D P;
    bool HasNext, HasChild;
  };
  const auto RecordAt = [&](std::size_t i) {
    const uint8_t* R = Bytes + i * RecordSize;
    return TRecord{GetLittleEndian<int32_t>(R),
                   {GetLittleEndian<double>(R + 4), GetLittleEndian<double>(R + 12),
                    GetLittleEndian<double>(R + 20)},
                   GetLittleEndian<uint32_t>(R + 28) != 0,
                   GetLittleEndian<uint32_t>(R + 32) != 0};
  };

  const TRecord Root = RecordAt(0);
  if (Root.Wall != -1) return Fail("the first record is not the source");
  FNodes.front().ImagePt = Root.P;
  // Pre-order with an explicit stack of open parents, so that a deep file cannot exhaust the
  // call stack: each open parent waits for its next child (its last child having had a Next).
  struct TOpen {
    PListEntry Parent;
    PListEntry Last;  // the child read last; nullptr before the first
  };
  std::vector<TOpen> Open;
  if (Root.HasChild) Open.push_back({&FNodes.front(), nullptr});
  std::size_t i = 1;
  while (!Open.empty()) {
    if (i >= Count) return Fail("it ends inside the tree");
    const TRecord R = RecordAt(i++);
    TOpen& Top = Open.back();
    if (R.Wall < 0 || R.Wall >= WallLimit)
      return Fail(fmt::format("record {} names wall {}", i, R.Wall));
    // Equal walls are refused as well: UpdateImageTree relies on strictly ascending siblings and
    // could miss a node that is out of order.
    if (Top.Last && R.Wall <= Top.Last->Wall)
      return Fail(fmt::format("record {} breaks the order of the walls", i));
    PListEntry E = NewEntry(R.Wall, R.P);
    if (Top.Last)
      Top.Last->Next = E;
    else
      Top.Parent->SubListStart = E;
    Top.Last = E;
    // Without a Next the parent's list ends with this node: once its subtree is read, the
    // parent above (still open because its own last child had a Next) takes the next record.
    if (!R.HasNext) Open.pop_back();
    // Must follow the pop, which would otherwise close the parent just opened. Example: source, 3
    // (with Next and child), 7, 5: node 3 opens above the source on the stack, 7 closes 3, 5
    // closes the source, and all 4 records are used.
    if (R.HasChild) Open.push_back({E, nullptr});
  }
  if (i != Count) return Fail(fmt::format("{} bytes follow the tree", (Count - i) * RecordSize));
  CurrEntry = PrevEntry = &FNodes.front();
  return true;
}

// ---- visiting ------------------------------------------------------------------------------

void TImageTree::Itterate() {
  InitNewRay();
  const TListEntry& Root = FNodes.front();
  const int32_t Levels = Depth();
  TReflWallList WallsReflected(static_cast<std::size_t>(Levels) + 1, 0);
  WallsReflected[0] = Root.Wall;
  const TPt3D SourcePosition = Root.ImagePt;
  // Post-order: each node is reported after all of its children.
  struct TFrame {
    const TListEntry* Node;
    const TListEntry* Child;  // the next child to visit
    int32_t Level;
  };
  std::vector<TFrame> Stack{{&Root, Root.SubListStart, 0}};
  while (!Stack.empty()) {
    TFrame& F = Stack.back();
    if (F.Child) {
      const TListEntry* c = F.Child;
      // Moved on before the push below, which may move the frames in memory and leave F dangling;
      // the level is copied for the same reason.
      F.Child = c->Next;
      const int32_t Level = F.Level + 1;
      WallsReflected[static_cast<std::size_t>(Level)] = c->Wall;
      Stack.push_back({c, c->SubListStart, Level});
      continue;
    }
    // For a source with children 3 and 5, and 7 below 3, the event gets the walls 3 7, then 3,
    // then 5, and the source last at level 0.
    const TListEntry* Node = F.Node;
    const int32_t Level = F.Level;
    Stack.pop_back();
    // Entries beyond Level belong to other branches: the event reads 1 .. InLevel only.
    if (OnProcessImageSource)
      OnProcessImageSource(SourcePosition, Level == 0 ? SourcePosition : Node->ImagePt,
                           WallsReflected, Level);
  }
}

// ---- the Fresnel table ---------------------------------------------------------------------

void TImageTree::FresnelTableValue(double& F, double& G, double x) {
  // Turning NaN into an index would be undefined, so it goes straight through to both results.
  if (std::isnan(x)) {
    F = G = x;
    return;
  }
  const TFresnelTables& T = FresnelTables();
  const auto& Table = x < 1 ? T.Near : T.Far;
  // A negative x counts as 0. x = 4 gives u = 37.5, halfway between Far[37] and Far[38]; infinity
  // gives 50, whose entry is 0.
  const double u = x < 1 ? 50 * std::max(x, 0.0) : 50 * (1 - 1 / x);
  const double Whole = std::trunc(u);
  const std::size_t i = static_cast<std::size_t>(std::min(Whole, 50.0));
  const double t = u - Whole;
  F = (1 - t) * Table[i][0];
  G = (1 - t) * Table[i][1];
  if (i < 50) {
    F += t * Table[i + 1][0];
    G += t * Table[i + 1][1];
  }
}

}  // namespace telvo
