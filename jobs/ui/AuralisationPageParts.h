#pragma once
// What the files of the job window's auralisation page share: the kinds of its grids and the
// lists and play-back mode that the page shows.

#include "auralisation/AuralisationLists.h"

namespace telvo::AuralisationPageParts {

// The grids of the page.
inline constexpr int kConv = 1;
inline constexpr int kMix = 2;
inline constexpr int kEntry = 3;

inline TAuralisationListsObject* Lists() { return AuralisationLists; }
inline TPlayBackMode Mode() { return Lists() != nullptr ? Lists()->PlayBackMode() : playBinaural; }

}  // namespace telvo::AuralisationPageParts
