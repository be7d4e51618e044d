/*
 * Edits and reads the job tags in receiver descriptions and compares receiver positions with those
 * of active point sources. Tag searches run on lower-cased copies, and the offsets found there are
 * applied to the original text, so lower-casing must not change the length. Checking, linking and
 * unlinking go through one whole-word search, while the lookup of a job's linked group parses the
 * last word itself. No state is kept between calls.
 */
#include "results/ReceiverGroups.h"

#include <cctype>
#include <charconv>
#include <cmath>

#include "core/TextHelpers.h"
#include "sources/SourceLists.h"

namespace telvo {

namespace {

// Counting '#' as a word character means that in "#Job1#Job2" neither tag is whole. The cast is
// needed because isalnum is undefined for negative char values.
bool IsWordChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '#'; }

// Start of the next whole occurrence of the tag from From, or npos.
std::size_t FindTag(const std::string& Lower, const std::string& Tag, std::size_t From) {
  // A rejected hit moves the search on by one character: for group 1 in "#job12 #job1" the hit at
  // 0 fails on the '2' and the one at 7 is returned.
  for (std::size_t p = Lower.find(Tag, From); p != std::string::npos; p = Lower.find(Tag, p + 1)) {
    const std::size_t End = p + Tag.size();
    if ((p == 0 || !IsWordChar(Lower[p - 1])) && (End == Lower.size() || !IsWordChar(Lower[End]))) return p;
  }
  return std::string::npos;
}

}  // namespace

std::string GroupTag(int Group) { return "#Job" + std::to_string(Group); }

bool HasGroupTag(const std::string& Description, int Group) {
  return FindTag(AsciiLowerCase(Description), AsciiLowerCase(GroupTag(Group)), 0) != std::string::npos;
}

std::string RemoveGroupTag(const std::string& Description, int Group) {
  const std::string Tag = AsciiLowerCase(GroupTag(Group));
  const std::string Lower = AsciiLowerCase(Description);
  std::string S;
  std::size_t Kept = 0;
  // For group 3 in "Seat #Job3 left", p is 5 and From is 4, so "Seat" is copied, Kept becomes 10
  // and the result is "Seat left". The test p > Kept also prevents reading before the text when
  // the tag stands at its start.
  for (std::size_t p = FindTag(Lower, Tag, 0); p != std::string::npos; p = FindTag(Lower, Tag, Kept)) {
    // The blank before the tag goes with it.
    const std::size_t From = p > Kept && Description[p - 1] == ' ' ? p - 1 : p;
    S.append(Description, Kept, From - Kept);
    Kept = p + Tag.size();
  }
  S.append(Description, Kept, std::string::npos);
  return S;
}

void UnlinkGroup(std::vector<std::string>& Descriptions, int Group) {
  for (auto& D : Descriptions) D = RemoveGroupTag(D, Group);
}

void LinkGroup(std::vector<std::string>& Descriptions, const std::vector<bool>& Checked, int Group) {
  bool Tagged = false;
  for (std::size_t i = 0; i < Descriptions.size(); ++i) {
    // Receivers past the end of Checked count as unchecked. Once Tagged is set, later checked
    // receivers lose the tag too.
    if (!Tagged && i < Checked.size() && Checked[i]) {
      Tagged = true;
      if (!HasGroupTag(Descriptions[i], Group)) Descriptions[i].append(" ").append(GroupTag(Group));
    } else {
      Descriptions[i] = RemoveGroupTag(Descriptions[i], Group);
    }
  }
}

int LinkedGroupOfJob(const TReceiverList& Receivers, int32_t JobNo) {
  if (JobNo < 1 || JobNo > ReceiverGroupCount) return 0;
  const TCharSet Blanks = MakeCharSet(" \t");
  for (int i = 0; i < Receivers.Count(); ++i) {
    // Group flags are indexed from 0, job numbers from 1.
    if (!Receivers.GetMultiReceiverIsActive(JobNo - 1, i)) continue;
    const std::string D = Receivers.GetBasicDescriptionString(i);
    const int Words = WordCount(D, Blanks);
    if (Words <= 1) continue;
    const std::string Last = ExtractWord(Words, D, Blanks);
    if (Last.size() <= 4) continue;
    int32_t V = 0;
    // The first four characters are skipped without being compared.
    const char* Begin = Last.data() + 4;
    const char* End = Last.data() + Last.size();
    const auto [Ptr, Err] = std::from_chars(Begin, End, V);
    // Ptr == End rejects trailing text such as "12a", and Err rejects a number too large for V.
    if (Err == std::errc() && Ptr == End && V == JobNo) return JobNo;
  }
  return 0;
}

std::string ActiveReceiversString(const std::vector<int32_t>& UserNumbers) {
  std::string S;
  for (int32_t U : UserNumbers) S += std::to_string(U) + ",";
  if (!S.empty()) S.pop_back();
  return "Active receivers: " + S;
}

std::vector<bool> ReceiversAtActivePointSources(const TReceiverList& Receivers, const TSourceList& Sources,
                                                int32_t JobNo, double MinDistance) {
  std::vector<bool> At(static_cast<std::size_t>(Receivers.Count()), false);
  for (int s = 0; s < Sources.Count(); ++s) {
    if (!Sources.IsAnActivePointSource(JobNo, s)) continue;
    const TPt3D S = Sources.GetRelSourcePosition(s);
    for (int r = 0; r < Receivers.Count(); ++r) {
      TPt3D R{std::nan(""), std::nan(""), std::nan("")};  // stays far from every source for a non-receiver
      Receivers.GetRelReceiverPosition(r, R);
      // The limit applies per axis, so the region is a cube, with its faces excluded. Comparisons
      // with NaN are false, which keeps an unfilled R unflagged.
      if (std::abs(R.x - S.x) < MinDistance && std::abs(R.y - S.y) < MinDistance && std::abs(R.z - S.z) < MinDistance)
        At[static_cast<std::size_t>(r)] = true;
    }
  }
  return At;
}

}  // namespace telvo
