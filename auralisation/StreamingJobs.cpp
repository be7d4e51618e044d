/*
 * Derives the response file names, caption and job list entries of the convolver's window from the
 * global room set-up, job, source and auralisation lists. The playback mode picks the kind of
 * response file, so it also decides which jobs pass the file test and appear in either list.
 * Nothing is cached: each call reads the globals and the disk again. Entries start with the job
 * number and a space, which JobNumberOfEntry relies on to get the number back.
 */
#include "auralisation/StreamingJobs.h"

#include <filesystem>

#include "auralisation/AuralisationLists.h"
#include "jobs/JobList.h"
#include "room/RoomModel.h"
#include "room/RoomSetupRecord.h"
#include "setup/FileKinds.h"
#include "sources/SourceLists.h"

namespace telvo {

namespace {

// The error_code overload makes a failed file query count as no response instead of throwing.
bool ResponseExists(int32_t J) {
  std::error_code E;
  return std::filesystem::is_regular_file(StreamingResponseFileName(J), E);
}

std::string ActiveText(int32_t J) {
  return SourceList ? SourceList->ActiveSourcesThisJobString(J) : std::string();
}

}  // namespace

bool StreamingSuperStereo() {
  // Without a room set-up or lists the mode falls back to binaural.
  if (!RoomSetup || !AuralisationLists) return false;
  const TAuralisationSetup& A = RoomSetup->AuralisationSetup;
  return A.DoSurroundDecoding && A.SurroundSound.NumberOfSpeakers == 2 &&
         AuralisationLists->PlayBackMode() == playSurRound;
}

std::string StreamingResponseFileName(int32_t JobNo) {
  return RoomFileNameOfKind(PlayBackKinds(StreamingSuperStereo() ? playSurRound : playBinaural).Impulse,
                            JobNo);
}

std::string StreamingCaption() {
  return StreamingSuperStereo() ? "Streaming convolution - Surround mode (Super stereo)"
                                : "Streaming convolution - Binaural mode";
}

std::vector<std::string> StreamingPrimaryEntries() {
  std::vector<std::string> List;
  if (!JobList) return List;
  for (int32_t J = 1; J <= MaxJobs; ++J) {
    if (!ResponseExists(J)) continue;
    const int32_t Towards = JobList->GetReceiverTowardsNumb(J);
    List.push_back(std::to_string(J) + " - receiver:" +
                   std::to_string(JobList->GetPointReceiverNumb(J)) +
                   (Towards != 0 ? ", aiming at source:" + std::to_string(Towards)
                                 : std::string(", aiming towards -X")) +
                   " - " + ActiveText(J));
  }
  return List;
}

bool StreamingJobsMatch(int32_t A, int32_t B) {
  // The range tests come before the getters, so the 0 that JobNumberOfEntry gives for an empty
  // entry matches no job.
  return JobList && A >= 1 && B >= 1 && A <= MaxJobs && B <= MaxJobs &&
         JobList->GetPointReceiverNumb(A) == JobList->GetPointReceiverNumb(B) &&
         JobList->GetReceiverTowardsNumb(A) == JobList->GetReceiverTowardsNumb(B);
}

std::vector<std::string> StreamingSecondaryEntries(int32_t PrimaryJob) {
  std::vector<std::string> List{std::string()};
  for (int32_t J = 1; J <= MaxJobs && JobList; ++J)
    if (J != PrimaryJob && StreamingJobsMatch(J, PrimaryJob) && ResponseExists(J))
      List.push_back(std::to_string(J) + " - " + ActiveText(J));
  return List;
}

int32_t JobNumberOfEntry(const std::string& Entry) {
  const std::string Word = Entry.substr(0, Entry.find(' '));
  try {
    size_t Used = 0;
    const int V = std::stoi(Word, &Used);
    // Used rejects trailing characters: "7" gives 7, but "7a" stops after one of two characters
    // and gives 0.
    return Used == Word.size() ? V : 0;
  } catch (const std::exception&) {
    // std::stoi throws on an empty or non-numeric word and on overflow.
    return 0;
  }
}

}  // namespace telvo
