#pragma once
// What the streaming convolver's window lists about the room's jobs: which response it plays
// (binaural, or the two-speaker surround response in super-stereo mode), the entries of its two
// job lists and the job number of an entry.

#include <cstdint>
#include <string>
#include <vector>

namespace telvo {

// True when the convolver plays the surround response: surround decoding on with exactly two
// speakers and the auralisation lists in surround mode.
bool StreamingSuperStereo();
// The response file of a job in the current kind.
std::string StreamingResponseFileName(int32_t JobNo);
// "Streaming convolution - Binaural mode" or "... - Surround mode (Super stereo)".
std::string StreamingCaption();

// Every job 1..1000 whose response file exists: "7 - receiver:2, aiming at source:1 - <active
// sources>" (", aiming towards -X" without a source).
std::vector<std::string> StreamingPrimaryEntries();
// An empty first entry, then every other job with the primary's point receiver and receiver-
// towards source whose response exists: "9 - <active sources>".
std::vector<std::string> StreamingSecondaryEntries(int32_t PrimaryJob);
// The first space-delimited word of an entry as a number; 0 when it is none.
int32_t JobNumberOfEntry(const std::string& Entry);
// Whether two jobs listen at the same point receiver towards the same source.
bool StreamingJobsMatch(int32_t A, int32_t B);

}  // namespace telvo
