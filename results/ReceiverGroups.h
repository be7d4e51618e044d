#pragma once
// Receiver groups of the results window: group n (1 .. 95) is the receivers' group flag n of the
// receiver list. A group is linked to job n by the tag "#Job" + n at the end of a receiver's
// description; tags are matched whole and in any letter case, so the tag of group 1 never
// matches inside "#Job12". Also: which receivers stand at an active point source, and the text
// that lists the receivers shown.

#include <cstdint>
#include <string>
#include <vector>

namespace telvo {

class TReceiverList;
class TSourceList;

inline constexpr int ReceiverGroupCount = 95;

std::string GroupTag(int Group);
// Whether Description holds the tag of Group as a whole word (any letter case).
bool HasGroupTag(const std::string& Description, int Group);
// Description without any whole occurrence of the tag (and the blank before it).
std::string RemoveGroupTag(const std::string& Description, int Group);
// Unlink: the tag goes from every description.
void UnlinkGroup(std::vector<std::string>& Descriptions, int Group);
// Link: the first checked receiver gets " #Job" + n unless it has the tag; every other loses it.
void LinkGroup(std::vector<std::string>& Descriptions, const std::vector<bool>& Checked, int Group);

// The group linked to job JobNo (at most 95): a receiver of group JobNo whose description has
// more than one word and whose last word, from its fifth character on, is the job number.
// 0 when there is none.
int LinkedGroupOfJob(const TReceiverList& Receivers, int32_t JobNo);

// "Active receivers: " and the user numbers, separated by commas.
std::string ActiveReceiversString(const std::vector<int32_t>& UserNumbers);

// One flag per receiver of the list: it stands at an active point source of the job (each
// coordinate closer than MinDistance).
std::vector<bool> ReceiversAtActivePointSources(const TReceiverList& Receivers, const TSourceList& Sources,
                                                int32_t JobNo, double MinDistance);

}  // namespace telvo
