// Makes the source and receiver lists (.PcS, .PcR) of the example rooms shipped in examples/:
// two sources and five receivers in the larger halls, one source and two receivers in the small
// rooms. The positions lie inside each room as its geometry file describes it (user
// coordinates). Job 1 uses the first source, job 2 every source, job 3 the last of two or more
// (make_example_rooms writes the jobs after these flags). A room whose sources are not
// omnidirectional also gets an omnidirectional source at its first source (the talker), alone
// in a job of its own after the others: the strength G and the other levels relative to a
// source's power are derived only for such a job.
//
// Usage: make_example_lists <examples folder>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "setup/FileKinds.h"
#include "sources/SourceLists.h"

using namespace telvo;

namespace {

struct TExampleSource {
  TPt3D Position;
  const char* Description;
  const char* Directivity;
};
struct TExampleReceiver {
  TPt3D Position;
  const char* Description;
};
struct TExampleRoom {
  const char* Name;
  std::vector<TExampleSource> Sources;
  std::vector<TExampleReceiver> Receivers;
};

const std::vector<TExampleRoom>& ExampleRooms() {
  static const std::vector<TExampleRoom> Rooms = {
      // Stage at the wall x = 24; the balcony covers x 0..5 with its top at z 5.5.
      {"BalconyHall",
       {{{21, -2, 1.6}, "Talker on stage", "Talker.So8"},
        {{21, 2, 1.6}, "Loudspeaker on stage", "Speaker.So8"}},
       {{{15, 0, 1.2}, "Stalls front"},
        {{10, -4, 1.2}, "Stalls left"},
        {{10, 5, 1.2}, "Stalls right"},
        {{3, 0, 1.2}, "Under the balcony"},
        {{2.5, 3, 6.7}, "Balcony"}}},
      // A drum of radius 10 m about the origin.
      {"DomeHall",
       {{{-6, -1, 1.6}, "Talker", "Talker.So8"}, {{-6, 1, 1.6}, "Loudspeaker", "Speaker.So8"}},
       {{{0, 0, 1.2}, "Centre"},
        {{4, 3, 1.2}, "Left"},
        {{4, -3, 1.2}, "Right"},
        {{6, 0, 1.2}, "Back"},
        {{2, -5, 1.2}, "Side"}}},
      // A 60-degree sector about the origin; the stage wall at x = 8.66, the rear at radius 30.
      {"FanHall",
       {{{11, -1.5, 1.6}, "Talker on stage", "Talker.So8"},
        {{11, 1.5, 1.6}, "Loudspeaker on stage", "Speaker.So8"}},
       {{{16, 0, 1.2}, "Front centre"},
        {{20, 5, 1.2}, "Middle left"},
        {{20, -5, 1.2}, "Middle right"},
        {{26, 0, 1.2}, "Rear centre"},
        {{24, 8, 1.2}, "Rear left"}}},
      // A drum of radius 12 m about the origin.
      {"Rotunda",
       {{{-8, -1, 1.6}, "Talker", "Talker.So8"}, {{-8, 1, 1.6}, "Loudspeaker", "Speaker.So8"}},
       {{{0, 0, 1.2}, "Centre"},
        {{5, 4, 1.2}, "Left"},
        {{5, -4, 1.2}, "Right"},
        {{8, 0, 1.2}, "Back"},
        {{-2, 7, 1.2}, "Side"}}},
      // 20 x 12 x 8 m with the stage wall at x = 0.
      {"Shoebox",
       {{{3, 6, 1.6}, "Talker on stage", "Talker.So8"}},
       {{{12, 4, 1.2}, "Middle"}, {{16, 8, 1.2}, "Rear"}}},
      {"ShoeboxOld",
       {{{3, 6, 1.6}, "Talker on stage", "Talker.So8"}},
       {{{12, 4, 1.2}, "Middle"}, {{16, 8, 1.2}, "Rear"}}},
      // 8 x 5 x 3 m.
      {"DoorWall",
       {{{2, 2.5, 1.5}, "Omni source", "Omni.So8"}},
       {{{6, 3.5, 1.2}, "Far corner"}, {{4, 1.5, 1.2}, "By the door"}}},
  };
  return Rooms;
}

constexpr const char* OmniDirectivity = "Omni.So8";

bool WriteLists(const std::string& Folder, const TExampleRoom& Room) {
  RoomBaseName = Folder + "/" + Room.Name;
  TSourceList Sources;
  const bool HasOmni = std::any_of(Room.Sources.begin(), Room.Sources.end(), [](const TExampleSource& S) {
    return std::string(S.Directivity) == OmniDirectivity;
  });
  for (const TExampleSource& S : Room.Sources) {
    int32_t Number = 0;
    Sources.GetUserNumberToAdd(Number);
    auto Item = TNumberedItemObj::createNew<TPointSourceObj>(Number);
    Item->Description = S.Description;
    Item->SourceType = S.Directivity;
    Item->AbsPosition = S.Position;
    // Aimed along +x or -x, towards the audience.
    Item->Azimuth = S.Position.x > 10 ? 180 : 0;
    Item->Active[1] = Number == 1;
    Item->Active[2] = true;
    Item->Active[3] =
        Room.Sources.size() > 1 && Number == static_cast<int32_t>(Room.Sources.size());
    Sources.AddNumberedItem("", std::move(Item));
  }
  if (!HasOmni && !Room.Sources.empty()) {
    // The job after the others: 4 after three jobs, 3 after the two of a single source.
    const int32_t OmniJob = Room.Sources.size() > 1 ? 4 : 3;
    int32_t Number = 0;
    Sources.GetUserNumberToAdd(Number);
    auto Item = TNumberedItemObj::createNew<TPointSourceObj>(Number);
    const TExampleSource& Talker = Room.Sources.front();
    Item->Description = "Omni source at the talker";
    Item->SourceType = OmniDirectivity;
    Item->AbsPosition = Talker.Position;
    Item->Azimuth = Talker.Position.x > 10 ? 180 : 0;
    Item->Active[static_cast<std::size_t>(OmniJob)] = true;
    Sources.AddNumberedItem("", std::move(Item));
  }
  TReceiverList Receivers;
  for (const TExampleReceiver& R : Room.Receivers) {
    int32_t Number = 0;
    Receivers.GetUserNumberToAdd(Number);
    auto Item = TNumberedItemObj::createNew<TReceiverPositionObj>(Number);
    Item->Description = R.Description;
    Item->AbsPosition = R.Position;
    Receivers.AddNumberedItem("", std::move(Item));
  }
  return Sources.Save() && Receivers.Save();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: make_example_lists <examples folder>\n");
    return 2;
  }
  for (const TExampleRoom& Room : ExampleRooms()) {
    if (!WriteLists(argv[1], Room)) {
      std::fprintf(stderr, "Cannot write the lists of %s\n", Room.Name);
      return 1;
    }
  }
  return 0;
}
