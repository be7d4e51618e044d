#pragma once
// Equalisation of a binaural response for the headphones it is heard through: both ears are
// convolved with the inverse filter (".invEx1") designed for the headphone response.

#include <string>
#include <vector>

namespace telvo {

// The headphone response is FileName when given, else the run's headphone file (run strings) in
// the dummy-head and headphone folder of the set-up strings, when one is set; without one
// nothing changes and the result is false. The inverse filter is that file with its extension
// replaced by
// ".invEx1"; up to two of its channels are read (every sample times 1 / the attenuation
// factor). Left is convolved with channel 1, Right with channel 2, or with channel 1 when the
// filter has one channel; both grow by the filter length - 1. True when filtered. A missing or
// unreadable filter raises EReadError naming it, with both ears left as they were.
bool ApplyHeadphoneInverseFilter(std::vector<double>& Left, std::vector<double>& Right,
                                 const std::string& FileName = {});

// The inverse filter's name for a headphone response: its extension replaced by ".invEx1".
std::string HeadphoneInverseFilterName(const std::string& HeadphoneFileName);

}  // namespace telvo
