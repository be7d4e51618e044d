// Damaged room files never crash the reader: thousands of mutated copies of the example rooms,
// and of their binary geometry caches, each end in an error message or in a sound room model.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "geometry/ReadGeometry.h"
#include "geometry/tests/ReaderTestSupport.h"
#include "room/CornerDictionary.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/ViewLists.h"
#include "setup/FileKinds.h"
#include "testsupport/ByteMutator.h"

using namespace telvo;
using telvo::testing::ExamplesFolder;
using telvo::testing::ReaderTest;

namespace {

std::vector<std::string> SplitLines(const std::string& Text) {
  std::vector<std::string> Lines;
  std::string Line;
  for (char C : Text) {
    if (C == '\n') {
      Lines.push_back(Line);
      Line.clear();
    } else if (C != '\r') {
      Line += C;
    }
  }
  if (!Line.empty()) Lines.push_back(Line);
  return Lines;
}

// A fixed generator and our own reductions, so that a seed gives the same files everywhere.
class TMutator {
 public:
  explicit TMutator(uint32_t Seed) : FRandom(Seed) {}

  size_t Below(size_t N) { return N == 0 ? 0 : static_cast<size_t>(FRandom() % N); }

  void Mutate(std::vector<std::string>& Lines) {
    if (Lines.empty()) return;
    const size_t L = Below(Lines.size());
    std::string& Line = Lines[L];
    switch (Below(9)) {
      case 0:
        Lines.erase(Lines.begin() + static_cast<std::ptrdiff_t>(L));
        break;
      case 1:
        Lines.insert(Lines.begin() + static_cast<std::ptrdiff_t>(L), Line);
        break;
      case 2:
        std::swap(Lines[L], Lines[Below(Lines.size())]);
        break;
      case 3:
        if (!Line.empty()) Line[Below(Line.size())] = RandomChar();
        break;
      case 4:
        Line.insert(Below(Line.size() + 1),
                    Below(8) == 0 ? std::string("\xC2\xA0") : std::string(1, RandomChar()));
        break;
      case 5:
        if (!Line.empty()) Line.erase(Below(Line.size()), 1);
        break;
      case 6:
      case 7:
        ReplaceNumber(Line);
        break;
      default:
        // Cut the file short, in the middle of a line.
        Lines.resize(L + 1);
        Lines.back().resize(Below(Lines.back().size() + 1));
        break;
    }
  }

 private:
  char RandomChar() {
    static const std::string Chars = "0123456789.-+*/()<>=#;{}, \tMmIiRrOoPLlSsTtEe\xA0?!xyzAB";
    return Chars[Below(Chars.size())];
  }

  // A number of the line becomes a very large, negative or non-numeric text. The large values
  // do not fit an Integer: a whole number in range, however large, is a valid count, and a loop
  // of two billion steps is a file that reads slowly, not a damaged one.
  void ReplaceNumber(std::string& Line) {
    static const char* const Texts[] = {"1e12",    "99999999999999999999",
                                        "1.7e308", "1E4000",
                                        "-1e12",   "-1",
                                        "-0",      "-7.5",
                                        "NaN",     "INF",
                                        "1e-320",  "0"};
    std::vector<size_t> Starts;
    for (size_t I = 0; I < Line.size(); ++I)
      if (std::isdigit(static_cast<unsigned char>(Line[I])) &&
          (I == 0 || !std::isalnum(static_cast<unsigned char>(Line[I - 1])) || Line[I - 1] == '.'))
        Starts.push_back(I);
    if (Starts.empty()) return;
    const size_t Start = Starts[Below(Starts.size())];
    size_t End = Start;
    while (End < Line.size() &&
           (std::isdigit(static_cast<unsigned char>(Line[End])) || Line[End] == '.'))
      ++End;
    Line.replace(Start, End - Start, Texts[Below(std::size(Texts))]);
  }

  std::mt19937 FRandom;
};

// The room model after a successful read holds together: every count matches its arrays, every
// corner is a finite point and every wall names existing corners.
void ExpectSoundModel(const std::string& Context) {
  const TRoomData& D = *RoomData;
  ASSERT_GE(D.LastCornerIndex, 2) << Context;
  ASSERT_GE(D.LastWallIndex, 0) << Context;
  ASSERT_EQ(Corners.size(), static_cast<size_t>(D.LastCornerIndex) + 1) << Context;
  ASSERT_EQ(WallCornerNumbers.size(), static_cast<size_t>(D.LastWallIndex) + 1) << Context;
  ASSERT_EQ(UserCornerNumbers->count(), D.LastCornerIndex + 1) << Context;
  ASSERT_EQ(SurfaceStringHash->Count(), D.LastWallIndex + 1) << Context;
  for (const TSPt3D& P : Corners)
    ASSERT_TRUE(std::isfinite(P.x) && std::isfinite(P.y) && std::isfinite(P.z)) << Context;
  for (const TWallCornerNumbers& Wall : WallCornerNumbers)
    for (int32_t C : Wall) ASSERT_TRUE(C >= 0 && C <= D.LastCornerIndex) << Context;
  for (int32_t I = 0; I <= D.LastWallIndex; ++I) {
    const int32_t Layer = SurfaceStringHash->GetSurfaceRecord(I).LayerNo;
    ASSERT_TRUE(Layer >= 0 && Layer < LayerList->Count()) << Context;
  }
  for (int Axis = 0; Axis < 3; ++Axis) ASSERT_LE(D.RoomExtent[Axis], 2000) << Context;
}

// The example rooms' geometry files as lines, in the same order on every file system.
struct TSource {
  std::string Ext;
  std::vector<std::string> Lines;
};

std::vector<TSource> ExampleRooms() {
  std::vector<TSource> Sources;
  for (const auto& Entry : std::filesystem::directory_iterator(ExamplesFolder())) {
    const std::string Ext = Entry.path().extension().string();
    if (Ext != ".Par" && Ext != ".Sur") continue;
    Sources.push_back({Ext, SplitLines(telvo::testing::ReadTextFile(Entry.path().string()))});
  }
  std::sort(Sources.begin(), Sources.end(),
            [](const TSource& A, const TSource& B) { return A.Lines < B.Lines; });
  return Sources;
}

std::string JoinLines(const std::vector<std::string>& Lines) {
  std::string Text;
  for (const std::string& L : Lines) Text += L + "\r\n";
  return Text;
}

}  // namespace

TEST_F(ReaderTest, MutatedExampleRoomsGiveAnErrorOrARoom) {
  const std::vector<TSource> Sources = ExampleRooms();
  ASSERT_GE(Sources.size(), 5u);

  constexpr int Rounds = 3000;
  TMutator Mutator(20240611);
  int Rooms = 0, Errors = 0;
  for (int Round = 0; Round < Rounds; ++Round) {
    const TSource& Source = Sources[Mutator.Below(Sources.size())];
    std::vector<std::string> Lines = Source.Lines;
    const size_t Mutations = 1 + Mutator.Below(3);
    for (size_t M = 0; M < Mutations; ++M) Mutator.Mutate(Lines);
    const std::string Text = JoinLines(Lines);

    // Only the one geometry file of this round, and no cache.
    for (const char* Ext : {".Par", ".Sur", ".BinaryEx4"})
      std::filesystem::remove(RoomBaseName + Ext);
    telvo::testing::WriteTextFile(RoomBaseName + Source.Ext, Text);
    *LayerList = TLayerList();
    const size_t MessagesBefore = Rec->Messages.size();
    const size_t SinksBefore = DebugSinks.size();

    bool Ok = false;
    try {
      TReadGeometry R;
      Ok = R.ReadFile();
    } catch (const std::exception& E) {
      ADD_FAILURE() << "round " << Round << " raised " << E.what() << " on:\n" << Text;
      continue;
    }
    if (Ok) {
      ++Rooms;
      EXPECT_EQ(Rec->Messages.size(), MessagesBefore) << Text;
      ExpectSoundModel("round " + std::to_string(Round) + ":\n" + Text);
    } else if (DebugSinks.size() == SinksBefore) {
      // A mutation may switch the debug window on: then the room stays unassigned silently.
      ++Errors;
      ASSERT_EQ(Rec->Messages.size(), MessagesBefore + 1) << Text;
      EXPECT_FALSE(Rec->Messages.back().Msg.empty()) << Text;
    }
    if (HasFatalFailure()) return;
  }
  // Both outcomes occur, so the mutations neither break everything nor nothing.
  EXPECT_GT(Rooms, Rounds / 20);
  EXPECT_GT(Errors, Rounds / 5);
}

TEST_F(ReaderTest, MutatedGeometryCachesAreRefusedOrGiveASoundRoom) {
  namespace fs = std::filesystem;
  const std::string CacheName = RoomBaseName + ".BinaryEx4";
  // Each example room read from its text: the cache that read writes, and the room it gives.
  struct TCachedRoom {
    std::string Ext, Text;
    std::vector<uint8_t> Cache;
    std::vector<TSPt3D> Corners;
  };
  std::vector<TCachedRoom> Rooms;
  for (const TSource& Source : ExampleRooms()) {
    TCachedRoom Room{Source.Ext, JoinLines(Source.Lines), {}, {}};
    for (const char* Ext : {".Par", ".Sur", ".BinaryEx4"}) fs::remove(RoomBaseName + Ext);
    telvo::testing::WriteTextFile(RoomBaseName + Room.Ext, Room.Text);
    *LayerList = TLayerList();
    TReadGeometry R;
    ASSERT_TRUE(R.ReadFile()) << R.ErrorString;
    Room.Cache = telvo::testing::ReadBinaryFile(CacheName);
    Room.Corners = Corners;
    Rooms.push_back(std::move(Room));
  }
  ASSERT_GE(Rooms.size(), 5u);

  constexpr int Rounds = 3000;
  telvo::testing::TByteMutator Mutator(20240917);
  int Taken = 0, Refused = 0;
  for (int Round = 0; Round < Rounds; ++Round) {
    const TCachedRoom& Room = Rooms[Mutator.Below(Rooms.size())];
    std::vector<uint8_t> Bytes = Room.Cache;
    Mutator.MutateSome(Bytes);
    // Mostly beside its text, which is older, so that only the damage sends the reader to it;
    // sometimes alone, when a refused cache leaves nothing to read.
    const bool WithText = Mutator.Below(4) != 0;
    for (const char* Ext : {".Par", ".Sur", ".BinaryEx4"}) fs::remove(RoomBaseName + Ext);
    telvo::testing::WriteBinaryFile(CacheName, Bytes);
    if (WithText) {
      const std::string TextName = RoomBaseName + Room.Ext;
      telvo::testing::WriteTextFile(TextName, Room.Text);
      fs::last_write_time(TextName, fs::last_write_time(CacheName) - std::chrono::seconds(10));
    }
    *LayerList = TLayerList();
    const size_t MessagesBefore = Rec->Messages.size();
    const std::string Context = "round " + std::to_string(Round);

    bool Ok = false;
    try {
      TReadGeometry R;
      Ok = R.ReadFile();
    } catch (const std::exception& E) {
      ADD_FAILURE() << Context << " raised " << E.what();
      continue;
    }
    if (Ok) {
      EXPECT_EQ(Rec->Messages.size(), MessagesBefore) << Context;
      ExpectSoundModel(Context);
    }
    if (WithText) {
      // The text is sound: the room opens, from the cache as it is or from the text, which then
      // writes the cache anew.
      ASSERT_TRUE(Ok) << Context;
      if (telvo::testing::ReadBinaryFile(CacheName) == Bytes && Bytes != Room.Cache) {
        ++Taken;
      } else {
        ++Refused;
        EXPECT_EQ(telvo::testing::ReadBinaryFile(CacheName), Room.Cache) << Context;
        EXPECT_EQ(Corners, Room.Corners) << Context;
      }
    } else if (Ok) {
      ++Taken;
    } else {
      ++Refused;
      ASSERT_EQ(Rec->Messages.size(), MessagesBefore + 1) << Context;
      EXPECT_EQ(Rec->Messages.back().Msg,
                "File not found or invalid room file name:\r\n" + RoomBaseName)
          << Context;
    }
    if (HasFatalFailure()) return;
  }
  // Both outcomes occur: damage in a coordinate or a name leaves a usable cache, damage in a
  // count or an index does not.
  EXPECT_GT(Taken, Rounds / 20);
  EXPECT_GT(Refused, Rounds / 5);
}
