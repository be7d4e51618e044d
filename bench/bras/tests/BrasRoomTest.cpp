// The measured rooms converted into Telvo rooms and opened by Telvo's own room assignment:
// geometry, materials, sources, receivers, jobs and set-up as the data give them, degenerate
// faces left out; and the scene reader's messages on broken scenes.

#include "bench/bras/BrasRoom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "assignment/RoomAssigner.h"
#include "calc/run/ResponseThreads.h"
#include "calc/trace/SourceTracing.h"
#include "core/MessageDlg.h"
#include "jobs/JobList.h"
#include "jobs/run/SinglePointRun.h"
#include "materials/MaterialLibrary.h"
#include "materials/RoomMaterialFile.h"
#include "optimisation/fitting/MultipleJobStudy.h"
#include "optimisation/sourcepower/SourcePowerSession.h"
#include "parameters/MeasuredData.h"
#include "parameters/ParameterDerivation.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "room/ViewLists.h"
#include "setup/FileKinds.h"
#include "setup/ProgramSetup.h"
#include "sources/SourceLists.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

namespace fs = std::filesystem;

// The signed volume enclosed by the walls as the room model holds them (corner order).
double EnclosedVolume() {
  double Six = 0;
  for (const TWallCornerNumbers& Wall : WallCornerNumbers) {
    const TSPt3D& A = Corners[static_cast<std::size_t>(Wall[0])];
    for (std::size_t k = 1; k + 1 < Wall.size(); ++k) {
      const TSPt3D& B = Corners[static_cast<std::size_t>(Wall[k])];
      const TSPt3D& C = Corners[static_cast<std::size_t>(Wall[k + 1])];
      Six += double(A.x) * (double(B.y) * C.z - double(B.z) * C.y) +
             double(A.y) * (double(B.z) * C.x - double(B.x) * C.z) +
             double(A.z) * (double(B.x) * C.y - double(B.y) * C.x);
    }
  }
  return Six / 6;
}

TEST(BrasRoom, ConvertedRoomOpensWithItsGeometryMaterialsAndPositions) {
  testing::TTempFolder Dir{"telvo-bras"};
  testing::TEnvScope Temp{"TMPDIR", Dir.Path()};
  TMessageRecorder::Scope Rec;
  std::string Error;
  bras::TBrasConversion Conversion;
  ASSERT_TRUE(bras::ConvertBrasRoom(bras::DefaultDataFolder() + "/CR2", Dir / "out", "CR2",
                                    Conversion, Error))
      << Error;
  EXPECT_EQ(Conversion.Faces, 457);
  EXPECT_EQ(Conversion.DroppedFaces, 0);
  EXPECT_TRUE(RoomBaseName.empty()) << "the conversion leaves the room name as it was";
  const std::string Base = Dir / "out/CR2";
  for (const char* Ext : {".Par", ".Li8", ".Mat", ".PcS", ".PcR", ".PcJ", ".Pck", ".README.txt"})
    EXPECT_TRUE(fs::exists(Base + Ext)) << Ext;
  const std::string Readme = testing::ReadTextFile(Base + ".README.txt");
  for (const char* Needed : {"CC BY-SA 4.0", "Aspoeck", "DOI 10.14279/depositonce-6726.3",
                             "## Source, citation and licence"})
    EXPECT_NE(Readme.find(Needed), std::string::npos) << Needed;

  // The room's materials are those of its library as the library file keeps them.
  {
    TMaterialLibStringList Library;
    ASSERT_TRUE(Library.ReadLibaryFromFile(Base + ".Li8"));
    TRoomMaterialFile Mat;
    ASSERT_TRUE(ReadRoomMaterialFile(Base + ".Mat", Mat, Error)) << Error;
    ASSERT_EQ(Mat.Materials.size(), 5u);
    for (const TRoomMaterialFileMaterial& M : Mat.Materials) {
      TSFreqArr InLibrary;
      ASSERT_TRUE(Library.GetAbsCoeffsForLibId(M.MaterialNo, InLibrary)) << M.MaterialNo;
      EXPECT_TRUE(InLibrary == M.AbsCoeffs) << M.MaterialNo;
    }
  }

  TViewList Views;
  ViewList = &Views;
  TRoomAssigner Assigner;
  RoomBaseName = Base;
  ASSERT_TRUE(Assigner.AssignRoom(false, true)) << ::testing::PrintToString(Rec->Texts());
  EXPECT_TRUE(Rec->Texts().empty()) << ::testing::PrintToString(Rec->Texts());

  // The model: 457 faces on 238 corners, 202.53 m2, 146.1 m3.
  EXPECT_EQ(RoomData->LastWallIndex + 1, 457);
  EXPECT_EQ(RoomData->LastCornerIndex + 1, 238);
  EXPECT_NEAR(std::accumulate(WallAreas.begin(), WallAreas.end(), 0.0), 202.53, 0.02);
  EXPECT_NEAR(std::fabs(EnclosedVolume()), 146.09, 0.05);

  // Every wall has its material: five rows, octave values the means of three third octaves.
  ASSERT_TRUE(RoomData->AllWallsHaveMaterials);
  ASSERT_EQ(MaterialAbsorption.size(), 5u);
  const auto RowCount = [](int32_t Row) {
    return std::count(WallMaterials.begin(), WallMaterials.end(), Row);
  };
  EXPECT_EQ(RowCount(1), 172) << "ceiling";
  EXPECT_EQ(RowCount(2), 224) << "concrete";
  EXPECT_EQ(RowCount(3), 29) << "floor";
  EXPECT_EQ(RowCount(4), 26) << "plaster";
  EXPECT_EQ(RowCount(5), 6) << "windows";
  // The floor at 1 kHz: 800, 1000 and 1250 Hz give 0.069, 0.065 and 0.062, kept to the 5 decimals
  // of the library file; its scattering the mean of the six third octaves 400 .. 1250 Hz, 0.05
  // but 0.052 at 1250 Hz.
  EXPECT_FLOAT_EQ(MaterialAbsorption[2][5], 0.06533f);
  EXPECT_FLOAT_EQ(MaterialAbsorption[2][1], 0.09033f);
  const auto Floor = std::find(WallMaterials.begin(), WallMaterials.end(), 3) - WallMaterials.begin();
  EXPECT_NEAR(WallScattering[static_cast<std::size_t>(Floor)], (5 * 0.05 + 0.052) / 6, 1e-6);

  // The loudspeakers and microphones where the scene puts them; job k uses source k.
  ASSERT_EQ(SourceList->GetCount(), 2);
  ASSERT_EQ(ReceiverList->GetCount(), 5);
  const auto* LS2 = dynamic_cast<const TPointSourceObj*>(SourceList->Source(1));
  ASSERT_NE(LS2, nullptr);
  EXPECT_EQ(LS2->Description, "LS2");
  EXPECT_EQ(LS2->AbsPosition, TPt3D(0.119, 2.88, 0.723));
  EXPECT_TRUE(SourceList->IsActive(2, 1));
  EXPECT_FALSE(SourceList->IsActive(1, 1));
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(SourceList->InsideRoom(i)) << i;
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(ReceiverList->InsideRoom(i)) << i;
  const auto* MP5 = dynamic_cast<const TReceiverPositionObj*>(ReceiverList->Item(4));
  ASSERT_NE(MP5, nullptr);
  EXPECT_EQ(MP5->Description, "MP5");
  EXPECT_EQ(MP5->AbsPosition, TPt3D(-0.998, -1.409, 1.23));

  // Job k: source k alone, a point receiver, the multi-point responses, a description.
  ASSERT_NE(JobList, nullptr);
  EXPECT_EQ(JobList->GetJobDescr(1), "LS1 at MP1; all 5 microphones");
  EXPECT_EQ(JobList->GetJobDescr(2), "LS2 at MP2; all 5 microphones");
  for (int32_t Job : {1, 2}) {
    EXPECT_EQ(JobList->GetPointReceiverNumb(Job), Job);
    EXPECT_EQ(JobList->GetReceiverTowardsNumb(Job), Job);
    EXPECT_TRUE(JobList->GetMultiOn(Job));
  }
  EXPECT_EQ(JobList->GetPointReceiverNumb(3), 0);

  // The set-up a new room gets, whatever this process's program set-up holds, with the
  // scene's air and response length: the factory HRTF set and headphone filter are named, so
  // that the binaural output finds the set the program writes at its first start.
  EXPECT_FLOAT_EQ(RoomSetup->Temperature, 19.5f);
  EXPECT_FLOAT_EQ(RoomSetup->RelativeHumidity, 41.7f);
  EXPECT_EQ(RoomSetup->ImpulseResponseLength, 2500);
  EXPECT_EQ(RoomSetup->NumberOfRays, 1000);
  EXPECT_FLOAT_EQ(RoomSetup->RayLossAllowed, 10.0f);
  TSetupStrings Factory;
  TSetupParameters FactoryParameters;
  GetFactorySetup({}, Factory, FactoryParameters);
  ASSERT_FALSE(Factory.HRTFFile.empty());
  EXPECT_EQ(RunStrings.HRTFFile, Factory.HRTFFile);
  EXPECT_EQ(RunStrings.HeadPhoneFileName, Factory.HeadPhoneFileName);
  EXPECT_TRUE(RoomSetup->AuralisationSetup.IsInitialised);
  EXPECT_EQ(RoomSetup->AuralisationSetup.DoBinaural, FactoryParameters.AuralisationSetup.DoBinaural);
  EXPECT_EQ(fs::file_size(Base + ".Pck"),
            7496u + 8 + 2 * (Factory.HRTFFile.size() + Factory.HeadPhoneFileName.size()));

  Assigner.DeAssignRoom();
  ViewList = nullptr;
  RoomBaseName.clear();
}

TEST(BrasRoom, EveryMeasuredRoomConvertsAndOpensWithoutItsDegenerateFaces) {
  // CR1's models hold one triangle each whose corners lie within the reader's tolerance of a
  // line; the room's surface check stopped on it ("Unable to estimate normalvector").
  const struct {
    const char* Folder;
    const char* Name;
    int32_t Faces, Dropped;
  } Rooms[] = {{"CR2", "BRAS CR2 (seminar room)", 457, 0},
               {"CR1_DoorAngle1", "BRAS CR1 (coupled rooms), door at 4.1 degrees", 274, 1},
               {"CR1_DoorAngle3", "BRAS CR1 (coupled rooms), door at 30.4 degrees", 293, 1}};
  for (const auto& R : Rooms) {
    SCOPED_TRACE(R.Folder);
    testing::TTempFolder Dir{"telvo-bras"};
    TMessageRecorder::Scope Rec;
    const std::string Folder = bras::DefaultDataFolder() + "/" + R.Folder;
    bras::TBrasScene Scene;
    std::string Error;
    ASSERT_TRUE(bras::ReadBrasScene(Folder + "/scene.yaml", Scene, Error)) << Error;
    EXPECT_EQ(Scene.Name, R.Name);
    bras::TBrasConversion Conversion;
    ASSERT_TRUE(bras::ConvertBrasRoom(Folder, Dir / "out", "Room", Conversion, Error)) << Error;
    EXPECT_EQ(Conversion.Faces, R.Faces);
    EXPECT_EQ(Conversion.DroppedFaces, R.Dropped);
    if (R.Dropped > 0) {
      EXPECT_NE(testing::ReadTextFile(Dir / "out/Room.Par").find("1 degenerate face without area"),
                std::string::npos);
    }

    TViewList Views;
    ViewList = &Views;
    TRoomAssigner Assigner;
    RoomBaseName = Dir / "out/Room";
    EXPECT_TRUE(Assigner.AssignRoom(false, true));
    EXPECT_TRUE(Rec->Texts().empty()) << ::testing::PrintToString(Rec->Texts());
    EXPECT_EQ(RoomData->LastWallIndex + 1, R.Faces);
    EXPECT_TRUE(RoomData->AllWallsHaveMaterials);
    EXPECT_EQ(SourceList->GetCount(), 2);
    Assigner.DeAssignRoom();
    ViewList = nullptr;
    RoomBaseName.clear();
  }
}

TEST(BrasRoom, FacesWithoutAreaOrWithCoincidingCornersAreDegenerate) {
  // The reader's tolerance is 1e-5 m on every axis.
  const struct {
    std::vector<TPt3D> Corners;
    bool Degenerate;
  } Cases[] = {
      {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, false},
      {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, true},           // on one line
      {{{0, 0, 0}, {1, 0, 0}, {0.5, 5e-6, 0}}, true},      // 5e-6 m high
      {{{0, 0, 0}, {1, 0, 0}, {0.5, 5e-5, 0}}, false},     // 5e-5 m high
      {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1 + 4e-6, 1 + 4e-6, 4e-6}}, true},  // two corners as one
      {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1 + 4e-5, 1, 0}}, false},
  };
  for (const auto& C : Cases) {
    bras::TObjModel Model;
    Model.Vertices = C.Corners;
    bras::TObjModel::TFace Face;
    for (std::size_t k = 0; k < C.Corners.size(); ++k)
      Face.Corners.push_back(static_cast<int32_t>(k + 1));
    Face.Material = "m";
    Model.Faces = {Face, Face};
    EXPECT_EQ(bras::IsDegenerateFace(Model, Face), C.Degenerate)
        << ::testing::PrintToString(C.Corners.back().y);
    EXPECT_EQ(bras::DropDegenerateFaces(Model), C.Degenerate ? 2 : 0);
    EXPECT_EQ(Model.Faces.size(), C.Degenerate ? 0u : 2u);
  }
}

TEST(BrasRoom, SceneReaderReadsValidScenesAndSaysWhereABrokenOneIsWrong) {
  testing::TTempFolder Dir{"telvo-bras"};
  const std::string Head =
      "# a scene\n"
      "name: Room A, with a comma (and brackets) at 4.1 degrees\n"
      "geometry: {file: a.obj}\n";
  const std::string Materials = "materials:\n  m1:\n    file: m1.csv\n";
  const std::string Air = "air: {temperature_c: 18.2, humidity_percent: 47.6}\n";
  const std::string Points =
      "sources:\n  - {name: LS1, position: [1.5, -2.225, 0.773]}\n"
      "listeners:\n  - name: MP3\n    position: [-1.205, 0.68, 1.235]\n";
  const std::string File = Dir / "scene.yaml";
  testing::WriteTextFile(File, Head + Materials + Air + Points + "simulation:\n  ir_length_s: 8\n");
  bras::TBrasScene Scene;
  std::string Error;
  ASSERT_TRUE(bras::ReadBrasScene(File, Scene, Error)) << Error;
  EXPECT_EQ(Scene.Name, "Room A, with a comma (and brackets) at 4.1 degrees");
  EXPECT_EQ(Scene.GeometryFile, "a.obj");
  ASSERT_EQ(Scene.MaterialFiles.size(), 1u);
  EXPECT_EQ(Scene.MaterialFiles[0].second, "m1.csv");
  EXPECT_FLOAT_EQ(Scene.RelativeHumidity, 47.6f);
  EXPECT_FLOAT_EQ(Scene.ImpulseResponseLength, 8.0f);
  ASSERT_EQ(Scene.Listeners.size(), 1u);
  EXPECT_EQ(Scene.Listeners[0].Position, TPt3D(-1.205, 0.68, 1.235));

  const struct {
    std::string Text;
    std::string Error;
  } Cases[] = {
      {Head + "materials: [open\n", "yaml-cpp: error at line 5"},
      {"name: x\n" + Materials + Air + Points, "no geometry file"},
      {Head + "materials:\n  m1: {name: x}\n" + Air + Points, "a material that names no file, line 5"},
      {Head + Materials + "air: {temperature_c: 18.2, humidity_percent: 120}\n" + Points,
       "humidity_percent (0..100), line 7"},
      {Head + Materials + Air + "sources:\n  - {name: LS1, position: [1.5, x, 0.7]}\n",
       "an entry of sources without a name and three coordinates, line 9"},
      {Head + Materials + Air + "sources: []\n", "no list of listeners"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Text);
    testing::WriteTextFile(File, C.Text);
    EXPECT_FALSE(bras::ReadBrasScene(File, Scene, Error));
    EXPECT_EQ(Error.rfind(File + ": ", 0), 0u) << Error;
    EXPECT_NE(Error.find(C.Error), std::string::npos) << Error;
  }
}

TEST(BrasRoom, TheShippedSeminarRoomIsTheConvertedCR2AndItsJobsDeriveEveryParameter) {
  testing::TTempFolder Dir{"telvo-bras"};
  TMessageRecorder::Scope Rec;
  std::string Error;
  bras::TBrasConversion Conversion;
  ASSERT_TRUE(bras::ConvertBrasRoom(bras::DefaultDataFolder() + "/CR2", Dir / "fresh",
                                    "SeminarRoom", Conversion, Error))
      << Error;
  // The set-up holds the program's version, so it is checked after opening instead.
  const std::string Shipped = std::string(TELVO_EXAMPLES) + "/SeminarRoom";
  for (const char* Ext : {".Par", ".Li8", ".Mat", ".PcS", ".PcR", ".PcJ", ".README.txt",
                          ".MeasuredEx01", ".MeasuredEx02"})
    EXPECT_TRUE(testing::ReadBinaryFile(Shipped + Ext) ==
                testing::ReadBinaryFile(Dir / "fresh/SeminarRoom" + Ext))
        << Ext << " differs: convert_bras_room examples SeminarRoom writes the shipped room";

  // Opened from a copy, as the program opens the user's copy of an example.
  fs::create_directories(Dir / "room");
  for (const char* Ext :
       {".Par", ".Li8", ".Mat", ".PcS", ".PcR", ".PcJ", ".Pck", ".MeasuredEx01", ".MeasuredEx02"})
    fs::copy_file(Shipped + Ext, Dir / "room/SeminarRoom" + Ext);
  const std::string SavedDirectivity = SetupStrings.DirectivityDirectory;
  SetupStrings.DirectivityDirectory = std::string(TELVO_EXAMPLES) + "/DirFiles";
  TViewList Views;
  ViewList = &Views;
  TRoomAssigner Assigner;
  RoomBaseName = Dir / "room/SeminarRoom";
  ASSERT_TRUE(Assigner.AssignRoom(false, true)) << ::testing::PrintToString(Rec->Texts());
  EXPECT_TRUE(Rec->Texts().empty()) << ::testing::PrintToString(Rec->Texts());
  EXPECT_EQ(RoomSetup->ImpulseResponseLength, 2500) << "covers the room's 2 s decay";
  EXPECT_FALSE(RunStrings.HRTFFile.empty());

  // The measured data: both jobs are offered for fitting and for the source powers, and every
  // line is one the program knows (values as measured.json gives them; the centre time in ms,
  // the level of the sum of squares over 44.1 kHz and p0 squared).
  std::vector<int32_t> Offered;
  for (const TOfferedJob& J : TMultipleJobStudy::OfferJobs(TErrorMethod::onMeasurements))
    Offered.push_back(J.JobNo);
  EXPECT_EQ(Offered, (std::vector<int32_t>{1, 2}));
  {
    TSourcePowerSession Session;
    const std::vector<TSpJobItem> Items = Session.BuildJobList();
    ASSERT_EQ(Items.size(), 2u);
    EXPECT_EQ(Items[0].Caption, "  1  -> 1 source, 5 receivers");
    EXPECT_EQ(Items[1].JobNo, 2);
  }
  {
    const TTelvoParametersDefinitions Defs(TParamParserState::ppsViewExtended,
                                           RoomFileNameOfKind(TFiles::PcEnergy, 0));
    const TViewParameterSet View(Defs);
    std::vector<TParserResults> Measured(5);
    for (TParserResults& R : Measured) View.AllocAndInitRecord(R, -INFINITY);
    ASSERT_TRUE(ReadMeasuredParameters(
        View, 1, [](int32_t No) { return ReceiverList->GetItemNo(No); },
        std::vector<bool>(5, true), Measured, {0, 1, 2, 3, 4}));
    EXPECT_TRUE(Rec->MainFormTexts().empty()) << ::testing::PrintToString(Rec->MainFormTexts());
    const auto Row = [&View](const std::string& Name) {
      const auto& A = View.ViewRoomAcouParameterArray;
      for (std::size_t c = 0; c < A.size(); ++c)
        if (A[c].Name == Name) return c;
      std::string All;
      for (const auto& E : A) All += "[" + E.Name + "]";
      ADD_FAILURE() << Name << " is not shown: " << All;
      return std::size_t{0};
    };
    // LS1 at MP1: T20 1.9419 s and Ts 0.1328 s at 1 kHz; no T30 at 63 Hz; LS1 at MP5, 8 kHz:
    // level -9.1006 dB + 47.5350 dB.
    EXPECT_FLOAT_EQ(Measured[0].FreqParameterResult[Row("T(20)")][5], 1.942f);
    EXPECT_FLOAT_EQ(Measured[0].FreqParameterResult[Row("Ts")][5], 132.8f);
    EXPECT_EQ(Measured[0].FreqParameterResult[Row("T(30)")][1], -INFINITY);
    EXPECT_NEAR(Measured[4].FreqParameterResult[Row("SPL")][8], -9.1006 + 47.5350, 0.006);
  }

  // Run All Jobs: the traces, the single points, the multi-point responses. The binaural output
  // needs the HRTF set that the program writes at its first start, which no test makes.
  TTracingRun Trace({}, 2);
  ASSERT_TRUE(Trace.TraceSourcesForListOfJobs({1, 2})) << Trace.ErrorText();
  RoomSetup->AuralisationSetup.DoBinaural = false;
  TSinglePointRun Points({}, 2);
  ASSERT_TRUE(Points.DoSourcesForListOfJobs({1, 2})) << Points.ErrorText();
  EXPECT_EQ(Points.FinishedJobs(), (std::vector<int32_t>{1, 2}));
  for (const int32_t Job : {1, 2}) {
    SCOPED_TRACE("job " + std::to_string(Job));
    TThreadedResponseRun Run({}, 2);
    TResponseOutcome Outcome;
    if (Run.PrepareMultiPoint(Job, JobList->GetReceiverTowardsNumb(Job), Outcome))
      Outcome = Run.Run();
    ASSERT_EQ(Outcome.Status, TResponseStatus::rsDerived) << Outcome.Text;
    const TTelvoParametersDefinitions& Defs = *Run.Definitions();
    const std::vector<int32_t> Rows = CalcFreqParamOffSetsOf(Defs, true);
    ASSERT_EQ(Run.RecParserResultsArr().size(), 5u);
    for (const TParserResults& R : Run.RecParserResultsArr()) {
      for (std::size_t p = 0; p < Defs.RoomAcouParameterArray.size(); ++p) {
        // The modulation transfer indices have no 63 Hz band.
        const TParameterType Type = Defs.RoomAcouParameterArray[p].ParameterType;
        const bool Speech = Type == TParameterType::ptMTI || Type == TParameterType::ptMTICorrected;
        for (int b = Speech ? 2 : 1; b <= 8; ++b)
          EXPECT_TRUE(std::isfinite(R.FreqParameterResult[static_cast<std::size_t>(Rows[p])][b]))
              << Defs.RoomAcouParameterArray[p].Name << " band " << b;
      }
      for (std::size_t c = 0; c < Defs.RoomAcouCrossParameterArray.size(); ++c)
        EXPECT_TRUE(std::isfinite(R.CrossParameterResult[c]))
            << Defs.RoomAcouCrossParameterArray[c].Name;
    }
  }
  Assigner.DeAssignRoom();
  ViewList = nullptr;
  RoomBaseName.clear();
  SetupStrings.DirectivityDirectory = SavedDirectivity;
}

}  // namespace
}  // namespace telvo
