/*
 * Runs the update check against an HTTP server on the loopback address, and tests the version
 * comparison and the notice texts on their own. The fixture points the data folder at a temporary
 * one and the update address at its own server, then gives FinishUpdateCheck a host whose hooks
 * count calls and return values the test sets. Check() fetches and finishes in one call, after
 * which a test compares the counters, the messages and the state file on disk.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "core/MessageDlg.h"
#include "core/ProgramVersion.h"
#include "setup/ProgramSetup.h"
#include "setup/UpdateCheck.h"
#include "testsupport/LoopbackHttpServer.h"
#include "testsupport/TestSupport.h"

using namespace telvo;
using telvo::testing::ReadTextFile;
using telvo::testing::TLoopbackHttpServer;
using telvo::testing::TEnvScope;
using telvo::testing::TTempFolder;
using telvo::testing::WriteTextFile;

namespace {

// Answers every request with the control text it holds and remembers the last path asked for.
class TUpdateServer {
 public:
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(FServer.Port()); }
  void SetVersion(const std::string& V) {
    std::lock_guard Lock(FLock);
    FBody = "Version=" + V + "\r\nPage=https://example.org/telvo\r\n";
  }
  std::string LastPath() {
    std::lock_guard Lock(FLock);
    return FPath;
  }

 private:
  std::mutex FLock;
  std::string FBody;
  std::string FPath;
  // Declared last so that the lock and both texts exist before the server can call the handler,
  // and still exist while the server is being destroyed.
  TLoopbackHttpServer FServer{[this](const std::string& Path) {
    std::lock_guard Lock(FLock);
    FPath = Path;
    return std::optional<std::string>(TLoopbackHttpServer::Reply("200 OK", "", FBody));
  }};
};

class UpdateCheckTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { TLoopbackHttpServer::BypassProxies(); }
  UpdateCheckTest() : FData("XDG_DATA_HOME", Temp.Path()) {
    InitVersionTexts(17, 10, 0, 1);
    SetUpdateServerAddress(Server.Base());
    // The hooks read the members when they are called, so a test can change Dismissed or Instances
    // between two checks without building a new host.
    Host.ShowUpdateAvailable = [this] { ++Available; };
    Host.CountInstances = [this] { return Instances; };
    Host.ShowUpdateNotice = [this](const TUpdateControl&) { ++Notices; };
    Host.NotificationsDismissed = [this] { return Dismissed; };
    Host.Now = [this] { return Now; };
  }
  // The address is shared by the whole process and this server ends with the fixture, so it must
  // not stay set for later tests.
  ~UpdateCheckTest() override { SetUpdateServerAddress({}); }

  void Check(bool Interactive) { FinishUpdateCheck(Interactive, FetchUpdateControl(), Host); }
  TUpdateState State() {
    TUpdateState S;
    EXPECT_TRUE(ReadUpdateState(S));
    return S;
  }

  // Temp must stay above FData, whose initialiser takes the folder's path: members are built in
  // the order they are declared.
  TTempFolder Temp;
  TEnvScope FData;
  TUpdateServer Server;
  TUpdateCheckHost Host;
  int Available = 0, Notices = 0, Instances = 1;
  bool Dismissed = false;
  double Now = 46000.5;  // noon of a day in 2025
};

TEST(UpdateVersions, ServiceReleasesOfTheOwnMajorVersionOnly) {
  InitVersionTexts(17, 10, 0, 1);
  EXPECT_EQ(ProgramVersionParts(), (std::vector<std::string>{"17", "10"}));
  const struct {
    const char* Found;
    bool Newer;
  } Cases[] = {{"17.2.0.5", false}, {"18.1.0.0", false}, {"17.11.0.0", true},
               {"17.10.0.9", false}, {"17", false},      {".11", false}};
  for (const auto& C : Cases)
    EXPECT_EQ(IsNewerServiceRelease(SplitVersionText(C.Found), ProgramVersionParts()), C.Newer)
        << C.Found;
  EXPECT_THROW(IsNewerServiceRelease(SplitVersionText("17.x"), ProgramVersionParts()),
               std::invalid_argument);
}

TEST_F(UpdateCheckTest, StateFileIsOneRecordOf39BytesNamedAfterTheVersion) {
  EXPECT_TRUE(UpdateStateFileName().ends_with("/Telvo17.10Tuvan.UpdateInfo"));
  TUpdateState S{"17.11.0.0", 46000.25, 7, 46007.25};
  ASSERT_TRUE(WriteUpdateState(S));
  const std::string Bytes = ReadTextFile(UpdateStateFileName());
  ASSERT_EQ(Bytes.size(), 39u);
  EXPECT_EQ(Bytes[0], 9);
  EXPECT_EQ(Bytes.substr(1, 9), "17.11.0.0");
  EXPECT_EQ(static_cast<uint8_t>(Bytes[29]), 7);
  const TUpdateState Back = State();
  EXPECT_EQ(Back.Version, S.Version);
  EXPECT_EQ(Back.LastCheck, S.LastCheck);
  EXPECT_EQ(Back.IntervalDays, 7);
  EXPECT_EQ(Back.NextCheck, S.NextCheck);
}

TEST_F(UpdateCheckTest, ServiceReleaseIsOfferedAndRemembered) {
  Server.SetVersion("17.11.0.0");
  Check(false);
  EXPECT_EQ(Server.LastPath(), "/updates/update_files17/TelvoTuvan/TelvoTuvan.INF");
  EXPECT_EQ(Notices, 1);
  EXPECT_EQ(Available, 1);  // the first state already holds the new version
  const TUpdateState S = State();
  EXPECT_EQ(S.Version, "17.11.0.0");
  EXPECT_EQ(S.LastCheck, Now);
  EXPECT_EQ(S.NextCheck, Now + 1);
}

TEST_F(UpdateCheckTest, OtherVersionsAnnounceNothing) {
  for (const char* V : {"17.2.0.5", "18.1.0.0", "17.10.0.1"}) {
    std::filesystem::remove(UpdateStateFileName());
    Server.SetVersion(V);
    Check(true);
    EXPECT_EQ(Notices, 0) << V;
    EXPECT_EQ(Available, 0) << V;
  }
}

TEST_F(UpdateCheckTest, VersionZeroAndBrokenStatesAreReplaced) {
  Server.SetVersion("17.10.0.1");  // nothing newer
  for (const std::string& Broken :
       {std::string(38, 'x'), std::string(40, 'x'), std::string()}) {
    // The two long entries miss the record size of 39 by one byte either way. The empty entry
    // selects a record of the right size whose version "0" makes it unreadable as a state.
    if (Broken.empty())
      ASSERT_TRUE(WriteUpdateState({"0", 1, 1, 2}));
    else
      WriteTextFile(UpdateStateFileName(), Broken);
    TUpdateState S;
    EXPECT_FALSE(ReadUpdateState(S));
    Check(false);
    const TUpdateState Fresh = State();
    EXPECT_EQ(Fresh.Version, "17.10.0.1");
    EXPECT_EQ(Fresh.LastCheck, 45999.0);  // yesterday, midnight
    EXPECT_EQ(Fresh.IntervalDays, 1);
    EXPECT_EQ(Fresh.NextCheck, Now + 1);  // no new version: checked now
    EXPECT_EQ(ReadTextFile(UpdateStateFileName()).size(), 39u);
  }
}

TEST_F(UpdateCheckTest, NextCheckTomorrowStopsOnlyTheQuietCheck) {
  ASSERT_TRUE(WriteUpdateState({"17.10.0.1", Now - 1, 7, Now + 1}));
  Server.SetVersion("17.12.0.0");
  Check(false);
  EXPECT_EQ(Notices, 0);
  EXPECT_EQ(State().Version, "17.10.0.1");
  // The interactive check ignores the pending date. It keeps the stored interval, so the next
  // check moves from Now + 1 to Now + 7.
  Check(true);
  EXPECT_EQ(Notices, 1);
  EXPECT_EQ(State().Version, "17.12.0.0");
  EXPECT_EQ(State().IntervalDays, 7);
  EXPECT_EQ(State().NextCheck, Now + 7);
}

TEST_F(UpdateCheckTest, DismissedNotificationsAndOtherInstancesSilenceTheQuietCheck) {
  Server.SetVersion("17.11.0.0");
  Dismissed = true;
  Check(false);
  EXPECT_EQ(Notices, 0);
  Check(true);
  EXPECT_EQ(Notices, 1);
  Dismissed = false;
  // With a second instance running even the interactive check gives no notice, so the count stays
  // at 1.
  Instances = 2;
  Check(true);
  EXPECT_EQ(Notices, 1);
}

TEST_F(UpdateCheckTest, WithoutServerOnlyTheInteractiveCheckComplains) {
  TMessageRecorder::Scope Messages;
  // Nothing is expected to listen on this port, so the fetch fails. A failed check must leave no
  // state file behind.
  SetUpdateServerAddress("http://127.0.0.1:1");
  Check(false);
  EXPECT_TRUE(Messages->Texts().empty());
  Check(true);
  EXPECT_EQ(Messages->Texts(),
            std::vector<std::string>{"Unable to connect to internet - cannot perform update!"});
  EXPECT_FALSE(std::filesystem::exists(UpdateStateFileName()));
  SetUpdateServerAddress({});
  Check(true);
  EXPECT_EQ(Messages->Texts().size(), 2u);
}

TEST(UpdateNotice, OfferSaysTheProgramGoesOn) {
  EXPECT_EQ(UpdateNoticeText(17, true, false),
            "A service release of TELVO, version 17 is available...\r\n\r\nPlease wait until all "
            "calculation processes finish and try again!");
  EXPECT_EQ(UpdateNoticeText(17, false, true),
            "A service release of TELVO, version 17 is available...\r\n\r\nPlease close other "
            "instances of TELVO and try again!");
  const std::string Offer = UpdateNoticeText(17, false, false);
  EXPECT_EQ(Offer.find("terminate"), std::string::npos);
  EXPECT_NE(Offer.find("open its download page"), std::string::npos);
}

}  // namespace
