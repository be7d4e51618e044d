/*
 * Moves transmission data between the room's set list and a flat array of 24 reduction indexes,
 * which the batch operations, the clipboard text and the paste parser work on. A
 * TTransmissionDataEdit keeps two positions in that list, the selected set and the surface's own
 * new set. Its constructor fixes both, Clone and Store may move the selection to the own set, and
 * Close stores first and only then makes the walls refer to the selected set. Surfaces refer to
 * sets by id number while the pass works with positions, so the two must not be mixed. The search
 * for an opposite wall stands apart and reads the global room geometry.
 */
#include "materials/table/TransmissionData.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/FileHelpers.h"
#include "core/MessageDlg.h"
#include "core/TextHelpers.h"
#include "room/CornerDictionary.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"

namespace telvo {

const std::array<int, ReductionIndexCount> ReductionIndexFrequencies = {
    50,  63,   80,   100,  125,  160,  200,  250,  315,  400,  500,  630,
    800, 1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000};

const char PasteCountMessage[] =
    "The number of values did not match the 24 (the frequency range from 50 to 10000 Hz!\r\n"
    "  Please check that Telvo has interpreted reduction data correctly.";

const char NoOwnTransmissionSetMessage[] =
    "The room has 255 sets of transmission data: no new set could be added for this surface.\r\n"
    "  Delete sets that no surface uses, or choose an existing set for it.";

namespace {

// cos 1 degree: walls whose normals are closer than this are parallel.
constexpr double CosOneDegree = 0.999847695156391;
constexpr double MaxDoubleWallDistance = 2.0;

// Both indexes start at 1, so element 0 of either dimension is not touched. Entry 4 (125 Hz) is
// Freqs[2][2], and entry 23 (10000 Hz) is Freqs[3][8].
float& Entry(TTransmissionLossIndB& Rec, int k) { return Rec.Freqs[k % 3 + 1][k / 3 + 1]; }
float Entry(const TTransmissionLossIndB& Rec, int k) { return Rec.Freqs[k % 3 + 1][k / 3 + 1]; }

double Dot(const TNormArr& N, const TPt3D& V) { return N.A_ * V.x + N.B_ * V.y + N.C_ * V.z; }

// A word that reads whole as a number with a decimal point.
bool ReadNumber(const std::string& Word, float& Value) {
  const char* First = Word.data();
  const char* Last = First + Word.size();
  // from_chars takes a minus sign but no leading plus, so the plus is stepped over here.
  if (First != Last && *First == '+') ++First;
  const auto [Ptr, Ec] = std::from_chars(First, Last, Value);
  // Ptr must reach the end, so "12dB" is no number although it starts with one. from_chars also
  // accepts "inf" and "nan"; isfinite turns those away.
  return Ec == std::errc() && Ptr == Last && std::isfinite(Value);
}

}  // namespace

TReductionIndexes ReductionIndexesOf(const TTransmissionLossIndB& Rec) {
  TReductionIndexes V{};
  for (int k = 0; k < ReductionIndexCount; ++k) V[static_cast<size_t>(k)] = Entry(Rec, k);
  return V;
}

void SetReductionIndexes(TTransmissionLossIndB& Rec, const TReductionIndexes& Values) {
  for (int k = 0; k < ReductionIndexCount; ++k) Entry(Rec, k) = Values[static_cast<size_t>(k)];
}

// In the first octave the 63 Hz value at position 1 goes to 50 Hz and 80 Hz; in the last, the 8000
// Hz value at position 22 goes to 6300 and 10000 Hz.
void CopyCentreBandsToSideBands(TReductionIndexes& Values) {
  for (size_t Octave = 0; Octave < 8; ++Octave) {
    Values[Octave * 3] = Values[Octave * 3 + 1];
    Values[Octave * 3 + 2] = Values[Octave * 3 + 1];
  }
}

void SlopeFromFirstBand(TReductionIndexes& Values, float Step) {
  // Taken before the loop, which overwrites entry 0 as well. With 20 at 50 Hz and a step of 1.5,
  // the last entry becomes 20 + 23 * 1.5 = 54.5.
  const float R0 = Values[0];
  for (size_t k = 0; k < Values.size(); ++k)
    Values[k] = std::min(R0 + static_cast<float>(k) * Step, MaxReductionIndex);
}

std::string ReductionIndexesClipboardText(const std::string& Name, const TReductionIndexes& Values) {
  std::string Text = Name;
  for (float V : Values) {
    Text.push_back('\t');
    Text.append(FloatToStrFixed(2, V));
  }
  return Text;
}

// The text is cut into words first, then the numbers are counted back from the end. With a comma
// as separator, "Brick wall 30,5 32" gives the name "Brick wall", a ValueCount of 2, 30.5 in entry
// 0 and 32 in entries 1 to 23.
TPastedReductionIndexes ParsePastedReductionIndexes(const std::string& Text, char DecimalSeparator) {
  // Words end at tabs, line ends, blanks and no-break spaces (UTF-8 or a single byte).
  std::vector<std::string> Words(1);
  for (size_t i = 0; i < Text.size(); ++i) {
    char C = Text[i];
    const bool Nbsp = C == '\xA0' || (C == '\xC2' && i + 1 < Text.size() && Text[i + 1] == '\xA0');
    if (C == '\t' || C == '\n' || C == '\r' || C == ' ' || Nbsp) {
      if (C == '\xC2') ++i;
      // A new word is begun only when the current one has text, so a run of separators makes no
      // empty words.
      if (!Words.back().empty()) Words.emplace_back();
      continue;
    }
    if (C == DecimalSeparator) C = '.';
    Words.back().push_back(C);
  }
  // Empty text or a separator at the end leaves one empty word, which would stop the backward scan
  // at once.
  if (Words.back().empty()) Words.pop_back();

  TPastedReductionIndexes R;
  // First ends up as the index of the first word in the unbroken run of numbers at the end. A
  // number that closes the name belongs to that run too and is counted as a value.
  size_t First = Words.size();
  float V = 0;
  while (First > 0 && ReadNumber(Words[First - 1], V)) --First;
  if (First == Words.size()) return R;
  R.EndsInNumber = true;
  R.ValueCount = static_cast<int>(Words.size() - First);
  float Last = 0;
  // Numbers beyond the 24th are not stored but stay in ValueCount. Past the last word, Last keeps
  // its value and fills the remaining entries.
  for (size_t k = 0; k < R.Values.size(); ++k) {
    if (First + k < Words.size()) {
      ReadNumber(Words[First + k], Last);
      Last = std::min(Last, MaxReductionIndex);
    }
    R.Values[k] = Last;
  }
  for (size_t i = 0; i < First; ++i) {
    if (i > 0) R.Name.push_back(' ');
    R.Name.append(Words[i]);
  }
  R.Name = TrimStr(R.Name);
  if (First == 0) R.Name = "No description";
  return R;
}

std::string PasteNoNumberMessage(const std::string& Text) {
  return "The string pasted pasted:\r\n" + Text + "\r\n\r\n   did not end with any floating point values!";
}

// Each wall passes the tests for area, direction, distance and offset in turn. Best is a position
// in the returned list, not a wall number.
std::vector<TDoubleWallCandidate> FindDoubleWallCandidates(int32_t Surface, int& Best) {
  std::vector<TDoubleWallCandidate> Found;
  Best = -1;
  if (RoomData == nullptr || Surface < 0 || Surface > RoomData->LastWallIndex) return Found;
  const auto S = static_cast<size_t>(Surface);
  const double AS = WallAreas[S];
  const TNormArr& NS = WallNorms[S];
  TPt3D CS;
  GetWallCentre(Surface, CS);
  double BestDistance = 1e20;
  for (int32_t n = 0; n <= RoomData->LastWallIndex; ++n) {
    if (n == Surface) continue;
    const auto N = static_cast<size_t>(n);
    // The test on AS comes first because it is the divisor. For a surface of 10 m2, a wall of
    // 10.05 differs by 0.005 and passes, while one of 10.2 differs by 0.02 and is passed over.
    if (AS <= 0 || std::fabs(WallAreas[N] - AS) / AS >= 0.01) continue;
    const TNormArr& NN = WallNorms[N];
    // The absolute value lets normals that point in opposite directions count as parallel too. The
    // comparison with a cosine needs normals of length 1.
    if (std::fabs(NN.A_ * NS.A_ + NN.B_ * NS.B_ + NN.C_ * NS.C_) <= CosOneDegree) continue;
    TPt3D CN;
    GetWallCentre(n, CN);
    const TPt3D D{CN.x - CS.x, CN.y - CS.y, CN.z - CS.z};
    const double Distance = std::sqrt(D.x * D.x + D.y * D.y + D.z * D.z);
    // Centres that coincide are left out, which also keeps the division below defined.
    if (Distance > MaxDoubleWallDistance || Distance <= 0) continue;
    const TPt3D U{D.x / Distance, D.y / Distance, D.z / Distance};
    // The line between the centres must run along the normal, so a parallel wall shifted sideways
    // drops out. At 0.2 m apart the shift may be about 3.5 mm (0.2 * tan 1 degree).
    if (std::fabs(Dot(NN, U)) <= CosOneDegree) continue;
    Found.push_back({n, Distance});
    // Of equally distant walls the first in wall order stays the best.
    if (Distance < BestDistance) {
      BestDistance = Distance;
      Best = static_cast<int>(Found.size()) - 1;
    }
  }
  return Found;
}

std::string WallThicknessText(const std::vector<TDoubleWallCandidate>& Candidates, int Selected) {
  if (Candidates.empty() || Selected < 0 || Selected >= static_cast<int>(Candidates.size()))
    return "No wall suggested!";
  return "Wall thickness " + FloatToStrFixed(2, Candidates[static_cast<size_t>(Selected)].Distance) +
         " metres";
}

void DeleteUnusedTransmissionSets(TSurfMatDB& DB) {
  TTransmissionStringList& L = DB.ATransmissionStringList;
  // Counting down means a deletion shifts only positions already visited. The loop ends at 1, so
  // the built-in set at position 0 stays even when no surface refers to it.
  for (int i = L.Count() - 1; i >= 1; --i) {
    const int32_t Id = L.GetIdNumber(i);
    bool Used = false;
    for (int32_t w = 0; w < DB.WallCount() && !Used; ++w) Used = DB.GetTransmissionRef(w) == Id;
    if (!Used) L.Delete(i);
  }
}

TTransmissionEntries EntriesOf(const TTransmissionLossIndB& Rec) {
  return {ReductionIndexesOf(Rec), Rec.DoubleSidedSurface, Rec.QFactor, Rec.LammellaLength,
          Rec.LammellaWidth};
}

std::string TransmissionDialogCaption(int32_t UserNumber, TWallKind Kind) {
  return "Specify transmission data for surface number " + std::to_string(UserNumber) +
         " of type: " + WallKindName(Kind);
}

// ---- the editing pass ----------------------------------------------------------------------

TTransmissionDataEdit::TTransmissionDataEdit(TSurfMatDB& DB, int32_t Surface)
    : FDB(DB), FSurface(Surface) {
  TTransmissionStringList& L = FDB.ATransmissionStringList;
  int32_t Id = 0;
  // When no id is free, FOwnSet keeps its -1, which Clone and Store test before they write to the
  // own set.
  if (L.GetIdNumberToAdd(Id)) {
    TTransmissionLossIndB Rec;
    InitTransmissionLossIndB(Rec);
    Rec.Number = Id;
    const int32_t User = SurfaceStringHash != nullptr ? SurfaceStringHash->GetUserNumber(Surface) : Surface + 1;
    FOwnSet = L.AddTransmission("Surface " + std::to_string(User), Rec);
  }
  // Looked up after the own set was added, so the position holds for the list as it now stands. A
  // negative result becomes 0, the built-in set.
  FSelected = std::max(L.GetItemNumber(FDB.GetTransmissionRef(Surface)), 0);
  const TWallKind K = Kind();
  if (FSelected == 0 && (K == TWallKind::wkTransmission || K == TWallKind::wkSingleReflector ||
                         K == TWallKind::wkArrayReflector)) {
    // The list being full, another surface's set must not be taken for this one.
    if (FOwnSet >= 0)
      FSelected = FOwnSet;
    else
      TellNoOwnSet();
  }
}

void TTransmissionDataEdit::TellNoOwnSet() const {
  ShowMessageDlg(NoOwnTransmissionSetMessage, TMsgDlgType::mtError, mbOK);
}

void TTransmissionDataEdit::Select(int Position) {
  if (Position >= 0 && Position < FDB.ATransmissionStringList.Count()) FSelected = Position;
}

TTransmissionLossIndB TTransmissionDataEdit::SelectedSet() const {
  return FDB.ATransmissionStringList.GetTransmissionLossIndB(FSelected);
}

std::string TTransmissionDataEdit::SelectedName() const {
  return FDB.ATransmissionStringList.Strings(FSelected);
}

void TTransmissionDataEdit::Rename(const std::string& Name) {
  TTransmissionStringList& L = FDB.ATransmissionStringList;
  L.SetTransmissionLossIndB(Name, FSelected, L.GetTransmissionLossIndB(FSelected));
}

// Only the list and the selection change here; the surface keeps its reference until Close.
bool TTransmissionDataEdit::Clone() {
  TTransmissionStringList& L = FDB.ATransmissionStringList;
  if (FOwnSet < 0) {
    TellNoOwnSet();
    return false;
  }
  if (FSelected == FOwnSet || L.Count() <= 2) return false;
  const std::string Name = FSelected == 0 ? std::string("Clone of: No transmission - single layer")
                                          : L.Strings(FOwnSet) + " clone of: " + L.Strings(FSelected);
  L.SetTransmissionLossIndB(Name, FOwnSet, L.GetTransmissionLossIndB(FSelected));
  FSelected = FOwnSet;
  return true;
}

void TTransmissionDataEdit::Store(const TTransmissionEntries& E) {
  TTransmissionStringList& L = FDB.ATransmissionStringList;
  TTransmissionLossIndB T = L.GetTransmissionLossIndB(FSelected);
  const std::string Name = L.Strings(FSelected);
  bool Changed = ReductionIndexesOf(T) != E.Values;
  if (E.QFactor != T.QFactor) {
    T.QFactor = E.QFactor;
    Changed = true;
  }
  // Changed values or a changed Q factor go into the selected set, and so reach every surface that
  // uses it. The other branch is left for the double-sided flag alone.
  if (E.DoubleSided == T.DoubleSidedSurface || Changed) {
    FDB.DiffusionOrTransparancyChanged = true;
    SetReductionIndexes(T, E.Values);
    T.DoubleSidedSurface = E.DoubleSided;
    L.SetTransmissionLossIndB(Name, FSelected, T);
  } else {
    // Only the flag was switched: a set that other surfaces use keeps it for them.
    FDB.DiffusionOrTransparancyChanged = true;
    // If three surfaces share the set, Users is 3, so the flag goes into the own set and the
    // selection follows it. If this were the only user, the set would be altered in place.
    int Users = 0;
    for (int32_t w = 0; w < FDB.WallCount(); ++w)
      if (FDB.GetTransmissionRef(w) == T.Number) ++Users;
    T.DoubleSidedSurface = E.DoubleSided;
    if (Users == 1 || FSelected == FOwnSet) {
      L.SetTransmissionLossIndB(Name, FSelected, T);
    } else if (FOwnSet < 0) {
      TellNoOwnSet();
    } else {
      L.SetTransmissionLossIndB(Name, FOwnSet, T);
      FSelected = FOwnSet;
    }
  }
  // Read again because the selection may have moved to the own set above. The lamella sizes then
  // go into whichever set is selected now, and a change in them raises MaterialsChanged instead of
  // the flag used above.
  T = L.GetTransmissionLossIndB(FSelected);
  if (E.LammellaLength != T.LammellaLength || E.LammellaWidth != T.LammellaWidth) {
    T.LammellaLength = E.LammellaLength;
    T.LammellaWidth = E.LammellaWidth;
    L.SetTransmissionLossIndB(L.Strings(FSelected), FSelected, T);
    FDB.MaterialsChanged = true;
  }
}

void TTransmissionDataEdit::Close(const TTransmissionEntries& Entries, int32_t DoubleWall,
                                  bool UpdateDoubleWall) {
  // Must come first: Store can switch the selection, and the number read next is the one the walls
  // will refer to.
  Store(Entries);
  const TTransmissionLossIndB T = SelectedSet();
  if (UpdateDoubleWall && Entries.DoubleSided && DoubleWall >= 0 && DoubleWall < FDB.WallCount()) {
    FDB.SetTransmissionRef(DoubleWall, T.Number);
    FDB.SetWallKind(DoubleWall, Kind());
    FDB.DiffusionOrTransparancyChanged = true;
  }
  if (FDB.GetTransmissionRef(FSurface) != T.Number) {
    FDB.SetTransmissionRef(FSurface, T.Number);
    FDB.DiffusionOrTransparancyChanged = true;
  }
}

}  // namespace telvo
