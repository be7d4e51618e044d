/*
 * Checks which files an import of settings from one room into another copies, erases or leaves
 * alone. The target Room/Here and the source Import/There get the same kinds of files, each
 * holding its room's name, so a later read shows which room a file came from. A test selects
 * setting groups, runs the import and reads the target back; an empty list of failed files means
 * success. Grid scales differ from the other groups: they are merged into the target's parameter
 * file instead of replacing it.
 */
#include "assignment/SettingsImport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "parameters/ParameterDefinitions.h"
#include "testsupport/TestSupport.h"

namespace telvo {
namespace {

namespace fs = std::filesystem;
using testing::ReadTextFile;
using testing::WriteTextFile;

class SettingsImport : public ::testing::Test {
 protected:
  // Nine kinds are written for both rooms. The kinds left out matter too: there is no job list,
  // which a later test relies on, and no material history, which another test writes itself.
  void SetUp() override {
    fs::create_directories(Temp / "data");
    for (const char* Room : {"Room/Here", "Import/There"})
      for (TFiles K : {TFiles::Pck, TFiles::Pcv, TFiles::PcvOGL, TFiles::PcS, TFiles::PcR,
                       TFiles::PcG, TFiles::PcL, TFiles::Mat, TFiles::Li8})
        WriteTextFile(Temp / (Room + FileExtOfKind(K, 0)), Room);
  }
  std::string C() const { return Temp / "Room/Here"; }
  std::string I() const { return Temp / "Import/There"; }
  std::string Of(const std::string& Base, TFiles K, int N = 0) const {
    return ReadTextFile(Base + FileExtOfKind(K, N));
  }
  // G{} starts with the groups off, so a test switches on only those it names.
  static TSettingsGroups Only(std::initializer_list<TSettingsGroup> Groups) {
    TSettingsGroups G{};
    for (TSettingsGroup Group : Groups) G[Group] = true;
    return G;
  }

  testing::TTempFolder Temp{"telvo-settings"};
  testing::TEnvScope Data{"XDG_DATA_HOME", Temp / "data"};
};

TEST_F(SettingsImport, GroupsEraseAndCopyTheirOwnFiles) {
  EXPECT_EQ(SettingsImportEraseKinds(Only({sgReceiverGrid})),
            (SetOfTFiles{TFiles::GrdOld, TFiles::GrdEx, TFiles::SPLDirect}));
  EXPECT_EQ(SettingsImportEraseKinds(Only({sgViewLists})), SetOfTFiles{});
  EXPECT_EQ(SettingsImportEraseKinds(Only({sgReflectorSurfaces})), SetOfTFiles{TFiles::Ill});
  // Results such as His and QRv depend on the materials and go stale with them. Mat is not in the
  // set, being the file that is imported, and the wave results are spared as well.
  const SetOfTFiles Stale = SettingsImportEraseKinds(Only({sgMaterials}));
  EXPECT_TRUE(Stale.Contains(TFiles::His) && Stale.Contains(TFiles::QRv) &&
              Stale.Contains(TFiles::_3DMatrix));
  EXPECT_FALSE(Stale.Contains(TFiles::Mat) || Stale.Contains(TFiles::ConvBinauralWavResult));

  // Only the receiver grid: only PcG comes over.
  EXPECT_TRUE(ImportSettingFiles(C(), I(), Only({sgReceiverGrid})).empty());
  EXPECT_EQ(Of(C(), TFiles::PcG), "Import/There");
  EXPECT_EQ(Of(C(), TFiles::PcL), "Room/Here");
  EXPECT_EQ(Of(C(), TFiles::Pcv), "Room/Here");

  // Only the view lists.
  EXPECT_TRUE(ImportSettingFiles(C(), I(), Only({sgViewLists})).empty());
  EXPECT_EQ(Of(C(), TFiles::Pcv), "Import/There");
  EXPECT_EQ(Of(C(), TFiles::PcvOGL), "Import/There");
  // The link between the two groups goes one way: view lists alone do not bring Pck, whereas Pck
  // brings the view lists, as the next test shows.
  EXPECT_EQ(Of(C(), TFiles::Pck), "Room/Here");
}

TEST_F(SettingsImport, CalculationParametersBringTheViewListsAlong) {
  EXPECT_TRUE(ImportSettingFiles(C(), I(), Only({sgCalculationParameters})).empty());
  for (TFiles K : {TFiles::Pck, TFiles::Pcv, TFiles::PcvOGL})
    EXPECT_EQ(Of(C(), K), "Import/There");
  EXPECT_EQ(Of(C(), TFiles::Mat), "Room/Here");
}

TEST_F(SettingsImport, MaterialsBringExactlyTheImportRoomsHistory) {
  // The target starts with ten history slots, the source with three. After the import slots 1 to 3
  // hold the source's texts and 4 to 10 are gone; a leftover slot would mix the old history with
  // the new materials.
  for (int N = 1; N <= 10; ++N) WriteTextFile(C() + FileExtOfKind(TFiles::MatHistory, N), "own");
  for (int N = 1; N <= 3; ++N)
    WriteTextFile(I() + FileExtOfKind(TFiles::MatHistory, N), "imported " + std::to_string(N));
  EXPECT_TRUE(ImportSettingFiles(C(), I(), Only({sgMaterials})).empty());
  EXPECT_EQ(Of(C(), TFiles::Mat), "Import/There");
  for (int N = 1; N <= 3; ++N)
    EXPECT_EQ(Of(C(), TFiles::MatHistory, N), "imported " + std::to_string(N));
  for (int N = 4; N <= 10; ++N)
    EXPECT_FALSE(fs::exists(C() + FileExtOfKind(TFiles::MatHistory, N))) << N;
  EXPECT_EQ(Of(C(), TFiles::Li8), "Room/Here");
}

TEST_F(SettingsImport, FilesThatWillNotCopyAreNamedAndTheRoomKeepsItsOwn) {
  // C's receiver list is a folder here: it cannot be replaced.
  fs::remove(C() + FileExtOfKind(TFiles::PcR, 0));
  // The folder is empty, and fs::remove deletes empty folders, so the is_directory check below
  // also catches an import that clears the target before copying.
  fs::create_directory(C() + FileExtOfKind(TFiles::PcR, 0));
  // I has no job list: no failure.
  const std::vector<std::string> Failed =
      ImportSettingFiles(C(), I(), Only({sgSourcesReceiversJobs}));
  // PcR is the single failure and is named by its path in the import room. The absent job list is
  // not counted, and PcS still comes over.
  ASSERT_EQ(Failed.size(), 1u);
  EXPECT_EQ(Failed[0], I() + FileExtOfKind(TFiles::PcR, 0));
  EXPECT_EQ(Of(C(), TFiles::PcS), "Import/There");
  EXPECT_TRUE(fs::is_directory(C() + FileExtOfKind(TFiles::PcR, 0)));
  EXPECT_NE(SettingsNotCopiedText(Failed).find(Failed[0]), std::string::npos);
}

TEST_F(SettingsImport, GridScalesMergeByNameAndTypeUnlessTheWholeListComes) {
  const std::string OwnFile = C() + FileExtOfKind(TFiles::PcEnergy, 0);
  const std::string ImportFile = I() + FileExtOfKind(TFiles::PcEnergy, 0);
  float OwnMax1 = 0;
  {
    TTelvoParametersDefinitions Own(TParamParserState::ppsEdit, OwnFile, true);
    ASSERT_GE(Own.RoomAcouParameterArray.size(), 2u);
    // Remembered outside the block for the parameter that is about to lose its partner; its own
    // maximum must survive the import.
    OwnMax1 = Own.RoomAcouParameterArray[1].VisualPar.GridMax;
    TTelvoParametersDefinitions Import(TParamParserState::ppsEdit, ImportFile, true);
    for (TRoomAcouParameter& P : Import.RoomAcouParameterArray) {
      P.VisualPar.GridMax = 99;
      P.VisualPar.GridMin = -5;
      P.VisualPar.ManualScale = true;
      P.Description = "imported";
    }
    // The room's second parameter has no partner in the import list.
    Import.RoomAcouParameterArray[1].Name = "NoSuchParameter";
    Import.SaveToFile(ImportFile);
  }
  EXPECT_TRUE(ImportSettingFiles(C(), I(), Only({sgGridScalesOnly})).empty());
  {
    // Loaded afresh from disk after the import. Parameter 0 takes 99, -5 and the manual flag but
    // keeps its own description, since only the scale is merged. Parameter 1 finds no matching
    // name and keeps OwnMax1.
    TTelvoParametersDefinitions Own(TParamParserState::ppsEdit, OwnFile, true);
    EXPECT_EQ(Own.RoomAcouParameterArray[0].VisualPar.GridMax, 99);
    EXPECT_EQ(Own.RoomAcouParameterArray[0].VisualPar.GridMin, -5);
    EXPECT_TRUE(Own.RoomAcouParameterArray[0].VisualPar.ManualScale);
    EXPECT_NE(Own.RoomAcouParameterArray[0].Description, "imported");
    EXPECT_EQ(Own.RoomAcouParameterArray[1].VisualPar.GridMax, OwnMax1);
  }
  // With the whole list the file is copied as it is.
  EXPECT_TRUE(ImportSettingFiles(C(), I(), Only({sgParameterList, sgGridScalesOnly})).empty());
  EXPECT_EQ(ReadTextFile(OwnFile), ReadTextFile(ImportFile));
}

}  // namespace
}  // namespace telvo
