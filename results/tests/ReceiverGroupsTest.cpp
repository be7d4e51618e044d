/*
 * Checks how receivers are tied to a job by a tag such as "#Job12" in their description. The text
 * functions find, remove, link and unlink tags in plain strings; LinkedGroupOfJob then combines
 * the tag with the group membership kept in the receiver list, and gives 0 when there is no link.
 */
#include "results/ReceiverGroups.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sources/SourceLists.h"

namespace telvo {
namespace {

TEST(ReceiverGroups, TagsAreMatchedWhole) {
  struct TCase {
    const char* Description;
    int Group;
    bool Has;
    const char* Removed;
  };
  // A tag counts in upper or lower case, at the start or after a space, and its number has to end
  // there. Removing takes off each occurrence along with the space before it.
  const TCase Cases[] = {
      {"Seat #Job1", 1, true, "Seat"},
      {"Seat #job1", 1, true, "Seat"},
      {"Seat #Job12", 1, false, "Seat #Job12"},  // the tag of group 1 is no part of group 12's
      {"Seat #Job12", 12, true, "Seat"},
      {"#JOB1 stage #Job12 #job1", 1, true, " stage #Job12"},
      {"Seat x#Job1", 1, false, "Seat x#Job1"},
      {"Seat", 3, false, "Seat"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Description);
    EXPECT_EQ(HasGroupTag(C.Description, C.Group), C.Has);
    EXPECT_EQ(RemoveGroupTag(C.Description, C.Group), C.Removed);
  }

  // Linking tags the first checked receiver only; unlinking takes the tag off everywhere.
  std::vector<std::string> D = {"A #job1", "B", "C #Job12", "D"};
  // "A" loses its old tag, "B" gets it as the first one checked, and "C" is left alone though
  // checked too.
  LinkGroup(D, {false, true, true, false}, 1);
  EXPECT_EQ(D, (std::vector<std::string>{"A", "B #Job1", "C #Job12", "D"}));
  // Linking the same receiver again must not add a second tag.
  LinkGroup(D, {false, true, false, false}, 1);
  EXPECT_EQ(D[1], "B #Job1");
  UnlinkGroup(D, 1);
  EXPECT_EQ(D, (std::vector<std::string>{"A", "B", "C #Job12", "D"}));
}

TEST(ReceiverGroups, TheGroupLinkedToAJob) {
  TReceiverList Receivers;
  const char* Descriptions[] = {"Front #Job12", "Back", "Stage #Job120"};
  for (int32_t No = 1; No <= 3; ++No) {
    Receivers.AddNumberedItem("", TNumberedItemObj::createNew<TReceiverPositionObj>(No));
    Receivers.SetDescription(No - 1, Descriptions[No - 1]);
  }
  // Out of group 12: no link.
  Receivers.SetMultiReceiverIsActive(11, 0, false);
  EXPECT_EQ(LinkedGroupOfJob(Receivers, 12), 0);
  Receivers.SetMultiReceiverIsActive(11, 0, true);
  EXPECT_EQ(LinkedGroupOfJob(Receivers, 12), 12);
  // "#Job12" must not pass for the tag of job 1.
  EXPECT_EQ(LinkedGroupOfJob(Receivers, 1), 0);
  // Jobs above the last group are never linked.
  Receivers.SetMultiReceiverIsActive(94, 2, true);
  // Receiver 3 carries "#Job120", and still the answer is 0.
  EXPECT_EQ(LinkedGroupOfJob(Receivers, 120), 0);

  EXPECT_EQ(ActiveReceiversString({1, 4, 12}), "Active receivers: 1,4,12");
  EXPECT_EQ(ActiveReceiversString({}), "Active receivers: ");
}

}  // namespace
}  // namespace telvo
