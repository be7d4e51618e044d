#pragma once
// What the "Define reduction index" dialog does to the room's transmission sets, without the
// dialog: the surface's own new set, the selection, storing the entries on closing (a shared set
// whose double-sided flag alone changes is not changed for the other surfaces), cloning, the
// suggested opposite wall of a double wall, the batch operations on the 24 reduction indexes and
// reading them from pasted text.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "materials/SurfaceMaterials.h"

namespace telvo {

// The 24 reduction indexes in ascending frequency, 50 .. 10000 Hz.
constexpr int ReductionIndexCount = 24;
using TReductionIndexes = std::array<float, ReductionIndexCount>;
extern const std::array<int, ReductionIndexCount> ReductionIndexFrequencies;
// Position k in ascending frequency is row k % 3 + 1, octave k / 3 + 1 of Freqs.
TReductionIndexes ReductionIndexesOf(const TTransmissionLossIndB& Rec);
void SetReductionIndexes(TTransmissionLossIndB& Rec, const TReductionIndexes& Values);

// The highest value the batch slope and a paste give.
constexpr float MaxReductionIndex = 99.0f;

// Every entry's lower and upper third get the octave's centre value.
void CopyCentreBandsToSideBands(TReductionIndexes& Values);
// Entry k becomes min(R0 + k * Step, 99), R0 the 50 Hz value.
void SlopeFromFirstBand(TReductionIndexes& Values, float Step);

// Text for the clipboard: the name, then a tab and each value with 2 decimals.
std::string ReductionIndexesClipboardText(const std::string& Name, const TReductionIndexes& Values);

// Reading pasted text: the words at its end that read as numbers (DecimalSeparator read as ".")
// fill the entries in turn, values above 99 become 99, missing ones repeat the last value; the
// words in front make the name ("No description" when there are none).
struct TPastedReductionIndexes {
  bool EndsInNumber = false;  // False: nothing is to change
  std::string Name;
  TReductionIndexes Values{};
  int ValueCount = 0;  // numbers read; anything but 24 is worth a warning
};
TPastedReductionIndexes ParsePastedReductionIndexes(const std::string& Text, char DecimalSeparator);
// The warnings of a paste: not 24 numbers, and no number at the end.
extern const char PasteCountMessage[];
std::string PasteNoNumberMessage(const std::string& Text);

// ---- The suggested opposite wall ----

struct TDoubleWallCandidate {
  int32_t Wall = -1;      // internal number
  double Distance = 0.0;  // between the walls' centres, m
};
// Walls parallel to Surface (normals within 1 degree), of nearly its area (less than 1 %
// apart), at most 2 m away straight along the normal, in wall order; Best is the position of
// the closest (-1 when there is none).
std::vector<TDoubleWallCandidate> FindDoubleWallCandidates(int32_t Surface, int& Best);
// "No wall suggested!" or "Wall thickness 0.20 metres".
std::string WallThicknessText(const std::vector<TDoubleWallCandidate>& Candidates, int Selected);

// Every transmission set from the last down to set 1 that no surface refers to goes.
void DeleteUnusedTransmissionSets(TSurfMatDB& DB);

// What the entries of the dialog hold.
struct TTransmissionEntries {
  TReductionIndexes Values{};
  bool DoubleSided = false;
  TQFactors QFactor = TQFactors::Q1;
  float LammellaLength = 1.0f;
  float LammellaWidth = 1.0f;
};
TTransmissionEntries EntriesOf(const TTransmissionLossIndB& Rec);

// The caption of the dialog for a surface.
std::string TransmissionDialogCaption(int32_t UserNumber, TWallKind Kind);

// One editing pass on one surface's transmission data.
class TTransmissionDataEdit {
 public:
  // Adds the surface's own set "Surface <user number>" with the default values when the list has
  // room for it, and selects the surface's set; a transmission or reflector surface without a set
  // gets its own new one selected. Messages through ShowMessageDlg.
  TTransmissionDataEdit(TSurfMatDB& DB, int32_t Surface);

  int32_t Surface() const { return FSurface; }
  TWallKind Kind() const { return FDB.GetWallKind(FSurface); }
  int Selected() const { return FSelected; }
  void Select(int Position);
  // The position of the surface's own new set; -1 when the list was full.
  int OwnSet() const { return FOwnSet; }
  TTransmissionLossIndB SelectedSet() const;
  std::string SelectedName() const;
  // The built-in set is not to be edited.
  bool ReductionIndexesEditable() const { return FSelected != 0; }
  // Renames the selected set.
  void Rename(const std::string& Name);
  // Copies the selected set into the surface's own set and selects that; False (nothing
  // changed) when the selected set is the own set, the list has 2 sets or fewer, or there is no
  // own set (said to the user).
  bool Clone();
  // Stores the entries into the selected set, as on closing.
  void Store(const TTransmissionEntries& Entries);
  // Closing: stores; the surface refers to the selected set. With UpdateDoubleWall,
  // DoubleSided and a DoubleWall (internal number, -1 none), that wall gets the set and the
  // surface's kind too.
  void Close(const TTransmissionEntries& Entries, int32_t DoubleWall, bool UpdateDoubleWall);

 private:
  void TellNoOwnSet() const;

  TSurfMatDB& FDB;
  int32_t FSurface;
  int FOwnSet = -1;
  int FSelected = 0;
};

// Said when the list is full and the surface cannot get a set of its own.
extern const char NoOwnTransmissionSetMessage[];

}  // namespace telvo
