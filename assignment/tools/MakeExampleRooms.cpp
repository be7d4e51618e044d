// Makes the calculation files of the example rooms shipped in examples/, so that a new user can
// run every example at once: the room material file (.Mat, materials of the example library
// Material.Li8 chosen per surface), the job list (.PcJ) and the calculation set-up (.Pck) with a
// response length that covers the room's reverberation. The source and receiver lists (.PcS,
// .PcR) come first, from make_example_lists.
//
// Each room is opened from a copy in a temporary folder (opening writes working files beside a
// room), given its files through the program's own classes, and the three files are copied back.
// Prints the estimated reverberation time per band of every room.
//
// Usage: make_example_rooms <examples folder>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "assignment/RoomAssigner.h"
#include "calc/Readpck.h"
#include "core/TextHelpers.h"
#include "jobs/JobList.h"
#include "materials/MaterialLibrary.h"
#include "materials/SurfaceMaterials.h"
#include "room/CornerDictionary.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/RoomSetupRecord.h"
#include "room/ViewLists.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"
#include "sources/SourceLists.h"

using namespace telvo;
namespace fs = std::filesystem;

namespace {

// Library numbers of Material.Li8.
enum : int32_t {
  Brick = 10,
  Concrete = 20,
  WoodParquet = 23,
  HeavyCarpetOnFelt = 31,
  PlasterOnBrick = 40,
  PlasterRoughOnLath = 41,
  PlasterOnLath = 42,
  GypsumBoard = 43,
  Plywood = 44,
  WindowGlass = 51,
  ClothSeats = 71,
};

// A material for the surfaces whose layer or name holds Key (compared without case; the first
// rule that matches wins, an empty key matches every surface). A level surface at the lowest
// height of the room also answers to "floor", one at the greatest height to "ceiling", so that
// the caps of the generated shapes are found.
struct TMaterialRule {
  const char* Key;
  int32_t LibNo;
  float Scattering;
};

struct TExampleRoom {
  const char* Name;
  const char* GeometryExt;
  double Volume;  // m³, as the geometry file states it
  std::vector<TMaterialRule> Rules;
  const char* MaterialDescription;
};

// Seats and carpet absorb; the hard surfaces of a hall scatter a little, the seating rows more.
const std::vector<TMaterialRule> ShoeboxRules = {{"Floor", ClothSeats, 0.7f},
                                                 {"Stage wall", Plywood, 0.1f},
                                                 {"Ceiling", GypsumBoard, 0.1f},
                                                 {"", PlasterOnBrick, 0.05f}};

const std::vector<TExampleRoom>& ExampleRooms() {
  static const std::vector<TExampleRoom> Rooms = {
      {"BalconyHall",
       ".Par",
       4568.0,
       {{"Balcony floor", ClothSeats, 0.7f},
        {"Balcony front", Plywood, 0.3f},
        {"Balcony underside", GypsumBoard, 0.1f},
        {"Floor", ClothSeats, 0.7f},
        {"Stage wall", Plywood, 0.1f},
        {"Ceiling", GypsumBoard, 0.1f},
        {"", PlasterOnBrick, 0.05f}},
       "Balcony hall: seats in the stalls and on the balcony, plywood stage wall and balcony "
       "front, plastered walls, gypsum ceiling"},
      {"DomeHall",
       ".Par",
       4428.84,
       {{"Dome", PlasterOnLath, 0.1f}, {"Floor", ClothSeats, 0.7f}, {"", PlasterRoughOnLath, 0.1f}},
       "Dome hall: seats on the floor, rough plaster on the walls, smooth plaster on the dome"},
      {"DoorWall",
       ".Par",
       120.0,
       {{"Door", Plywood, 0.05f},
        {"Window", WindowGlass, 0.02f},
        {"Floor", HeavyCarpetOnFelt, 0.2f},
        {"Ceiling", GypsumBoard, 0.05f},
        {"", PlasterOnBrick, 0.05f}},
       "Room with a door and a window: carpet, plastered walls, gypsum ceiling, plywood door, "
       "window glass"},
      {"FanHall",
       ".Par",
       4255.49,
       {{"Floor", ClothSeats, 0.7f},
        {"Stage wall", Plywood, 0.1f},
        {"Ceiling", GypsumBoard, 0.1f},
        {"Rear", Brick, 0.3f},
        {"", PlasterOnBrick, 0.05f}},
       "Fan-shaped hall: seats, plywood stage wall, plastered side walls, brick rear wall, gypsum "
       "ceiling"},
      {"Rotunda",
       ".Par",
       4472.39,
       {{"Floor", ClothSeats, 0.7f}, {"Ceiling", PlasterOnLath, 0.1f}, {"", Brick, 0.2f}},
       "Rotunda: seats on the floor, brick walls, plastered ceiling"},
      {"Shoebox", ".Par", 1920.0, ShoeboxRules,
       "Shoebox: seats on the floor, plywood stage wall, plastered walls, gypsum ceiling"},
      {"ShoeboxOld", ".Sur", 1920.0, ShoeboxRules,
       "Shoebox: seats on the floor, plywood stage wall, plastered walls, gypsum ceiling"},
  };
  return Rooms;
}

// The set-up's rays per source. Against 40,000 rays, 10,000 keep EDT within about 6 % and T30
// within about 13 % in every band at every receiver of the halls (2,000 rays: 14 % and 29 %),
// while a hall's jobs still run in seconds.
constexpr int32_t ExampleRays = 10000;

const TMaterialRule* RuleOfWall(const TExampleRoom& Room, int32_t Wall) {
  const std::string Layer =
      AsciiLowerCase(LayerList->Strings(SurfaceStringHash->GetSurfaceRecord(Wall).LayerNo));
  std::string Name = AsciiLowerCase(SurfaceStringHash->GetSurfaceComment(Wall));
  float Bottom = WallBoxes[0].min.z, Top = WallBoxes[0].max.z;
  for (const TSBOX3D& Box : WallBoxes) {
    Bottom = std::min(Bottom, Box.min.z);
    Top = std::max(Top, Box.max.z);
  }
  const TSBOX3D& Box = WallBoxes[static_cast<std::size_t>(Wall)];
  constexpr float Level = 0.05f;  // the boxes carry a small margin
  if (Box.max.z - Box.min.z < Level) {
    if (Box.min.z - Bottom < Level) Name += " floor";
    if (Top - Box.max.z < Level) Name += " ceiling";
  }
  for (const TMaterialRule& R : Room.Rules) {
    const std::string Key = AsciiLowerCase(R.Key);
    if (Name.find(Key) != std::string::npos || Layer.find(Key) != std::string::npos) return &R;
  }
  return nullptr;
}

// Gives every surface its material and scattering and prints the surfaces and the area of each
// material.
bool AssignMaterials(const TExampleRoom& Room, const TMaterialLibStringList& Library) {
  TSurfMatDB Db;
  if (!Db.ReadFile()) return false;
  std::map<int32_t, std::pair<int, double>> Used;  // library number: surfaces, m²
  for (int32_t w = 0; w <= RoomData->LastWallIndex; ++w) {
    const TMaterialRule* Rule = RuleOfWall(Room, w);
    const int Item = Rule ? Library.GetItemNumber(Rule->LibNo) : -1;
    if (Item < 0) {
      std::fprintf(stderr, "%s: no material for surface %s\n", Room.Name,
                   SurfaceStringHash->GetSurfaceComment(w).c_str());
      return false;
    }
    Db.InsertMaterial(w, Library.GetMatFileString(Item), Rule->LibNo, Library.GetAbsCoeffs(Item));
    Db.SetDiffusion(w, Rule->Scattering);
    Used[Rule->LibNo].first += 1;
    Used[Rule->LibNo].second += WallAreas[static_cast<std::size_t>(w)];
  }
  std::printf("%s\n", Room.Name);
  for (const auto& [LibNo, Use] : Used) {
    const std::string Name = Library.Strings(Library.GetItemNumber(LibNo));
    std::printf("  %3d surfaces %8.1f m2  %d %s\n", Use.first, Use.second, LibNo,
                Name.substr(0, Name.find(" [")).c_str());
  }
  Db.SetMatFileDescription(Room.MaterialDescription);
  return Db.WriteAndFinish(true) && RoomData->AllWallsHaveMaterials;
}

// Eyring's reverberation time per band (1 .. 8) with the air's absorption; the longest is
// returned.
double PrintEstimatedReverberation(const TExampleRoom& Room) {
  std::printf("  T (Eyring, s):");
  double Longest = 0;
  for (int Band = 1; Band <= 8; ++Band) {
    const double AirPerMetre = -RoomData->AirAttenuation[Band] * std::log(10.0);
    const double T =
        0.161 * Room.Volume /
        (RoomData->AbsorbingArea * RoomData->EyringExponent[Band] + 4 * AirPerMetre * Room.Volume);
    std::printf(" %.2f", T);
    Longest = std::max(Longest, T);
  }
  std::printf("\n");
  return Longest;
}

// The response covers twice the longest reverberation time by Eyring: the traced decay of a hall
// whose absorption lies in its seats runs longer than the diffuse estimate (the shoebox's T30
// comes out near 2.5 s where Eyring gives 1.3 s), and T30 needs the decay's first 35 dB within
// the response in every band.
bool WriteSetup(double LongestReverberation) {
  RoomSetup->NumberOfRays = ExampleRays;
  RoomSetup->SpareNumberOfRays = ExampleRays;
  RoomSetup->ImpulseResponseLength =
      static_cast<int32_t>(std::ceil(LongestReverberation * 2 * 10) * 100);
  std::printf("  set-up: %d rays per source, response %d ms\n", RoomSetup->NumberOfRays,
              RoomSetup->ImpulseResponseLength);
  return SaveRoomSetupFile();
}

std::string Described(const TNumberedItemList& List, int32_t UserNo) {
  return TrimStr(List.Item(List.GetItemNo(UserNo))->Description);
}

// The jobs follow the sources' job flags of the source list: job 1 hears the first source at
// the first receiver and makes the multi-point response of every receiver; job 2 hears every
// source at the last receiver; job 3, where there is one, hears the last source at the second
// receiver. The job after these whose one source is the omnidirectional source at the talker
// (the strength G needs such a job) hears it at the first receiver. The receivers look towards
// the job's first source.
bool WriteJobs() {
  const int32_t Last = ReceiverList->GetCount();
  for (int32_t JobNo = 1; JobNo <= 4; ++JobNo) {
    int First = 0;
    while (First < SourceList->GetCount() && !SourceList->IsActive(JobNo, First)) ++First;
    if (First == SourceList->GetCount()) continue;
    TFreqArr Power;
    const bool OmniAlone = JobNo > 2 && SourceList->IsOnlyActivePointSourceSourceThisType(JobNo, Power, "Omni");
    const int32_t Receiver = JobNo == 1 || OmniAlone ? 1 : JobNo == 2 ? Last : std::min<int32_t>(2, Last);
    const bool Multi = JobNo == 1;
    std::string Text = SourceList->ActiveSourcesThisJob(JobNo) > 1
                           ? std::string("All sources")
                           : Described(*SourceList, SourceList->GetUserNo(First));
    Text += " heard at " + Described(*ReceiverList, Receiver);
    if (Multi) Text += "; multi-point response at every receiver";
    std::printf("  job %d: %s\n", JobNo, Text.c_str());
    if (!JobList->SetJobDescr(JobNo, Text) ||
        !JobList->SetReceiverTowardsNumb(JobNo, SourceList->GetUserNo(First)) ||
        !JobList->SetPointReceiver(JobNo, Receiver) || !JobList->SetMultiOn(JobNo, Multi))
      return false;
  }
  return true;
}

bool MakeRoom(const fs::path& Examples, const fs::path& Work, const TExampleRoom& Room,
              const TMaterialLibStringList& Library) {
  for (const char* Ext : {Room.GeometryExt, ".PcS", ".PcR"})
    fs::copy_file(Examples / (std::string(Room.Name) + Ext), Work / (std::string(Room.Name) + Ext),
                  fs::copy_options::overwrite_existing);
  RoomBaseName = (Work / Room.Name).string();
  TRoomAssigner Assigner;
  if (!Assigner.AssignRoom(true, true)) {
    std::fprintf(stderr, "%s cannot be opened\n", Room.Name);
    return false;
  }
  if (!AssignMaterials(Room, Library)) {
    std::fprintf(stderr, "%s: the materials could not be assigned\n", Room.Name);
    return false;
  }
  if (!WriteSetup(PrintEstimatedReverberation(Room)) || !WriteJobs()) {
    std::fprintf(stderr, "%s: the set-up or the jobs could not be written\n", Room.Name);
    return false;
  }
  const std::vector<TFiles> Made = {TFiles::Mat, TFiles::Pck, TFiles::PcJ};
  for (const TFiles Kind : Made) {
    const fs::path From = RoomFileNameOfKind(Kind, 0);
    fs::copy_file(From, Examples / From.filename(), fs::copy_options::overwrite_existing);
  }
  Assigner.DeAssignRoom();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: make_example_rooms <examples folder>\n");
    return 2;
  }
  const fs::path Examples = fs::absolute(argv[1]);
  SetDefaultSetup();
  SetupStrings.DirectivityDirectory = (Examples / "DirFiles").string();
  TMaterialLibStringList Library;
  if (!Library.ReadLibaryFromFile((Examples / "Material.Li8").string())) return 1;

  const fs::path Work = fs::temp_directory_path() / "telvo-example-rooms";
  fs::remove_all(Work);
  fs::create_directories(Work);
  TViewList Views;
  ViewList = &Views;
  int Result = 0;
  for (const TExampleRoom& Room : ExampleRooms()) {
    try {
      if (!MakeRoom(Examples, Work, Room, Library)) Result = 1;
    } catch (const std::exception& E) {
      std::fprintf(stderr, "%s: %s\n", Room.Name, E.what());
      Result = 1;
    }
  }
  ViewList = nullptr;
  fs::remove_all(Work);
  return Result;
}
