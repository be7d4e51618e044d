/*
 * Edits a loudspeaker rig in the caller's own array of 51 speakers, and loads or stores the rig as
 * a raw record. Satellites fill the array from index 0 and an active subwoofer sits at index
 * Satellites, so the count and the subwoofer have to change in a fixed order. SetSpeakers has to
 * come first, because the editor starts on a null array; presets, circle, paste and cell edits
 * then write straight through, and Close hands back the count. The file reader decodes into a
 * local record and assigns it once its checks have passed.
 */
#include "auralisation/SpeakerRig.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <numbers>

#include "auralisation/SurroundLayout.h"
#include "core/Exceptions.h"
#include "core/TextHelpers.h"

namespace telvo {

namespace {

constexpr double DegToRad = std::numbers::pi / 180;

// Rectangle positions in units of half the rig dimension, in speaker order.
struct TRectPlace {
  double x, y;
};
// ApplyPreset picks a list by its length alone, so no two lists may have the same size, and the
// order within a list must match the Bits of the rectangular preset of that size. The pair stands
// at +-30 degrees on a circle: with a dimension of 2 m at (0.87, 0.5) and (0.87, -0.5).
const std::vector<std::vector<TRectPlace>>& RectanglePlaces() {
  static const double C = std::cos(30 * DegToRad), S = std::sin(30 * DegToRad);
  static const std::vector<std::vector<TRectPlace>> Places = {
      {{C, S}, {C, -S}},
      {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}},
      {{1, 0}, {1, 1}, {-1, 1}, {-1, -1}, {1, -1}},
      {{1, 0}, {1, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {1, -1}},
      {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, -1}, {0, -1}, {1, -1}}};
  return Places;
}

// Accepts a piece only when it is a number from end to end: "1.5m" uses 3 of its 4 characters and
// fails. std::stod throws on text without a number and on values out of range, which becomes false
// here.
bool ParseFloat(const std::string& Text, float& Value) {
  try {
    size_t Used = 0;
    const double V = std::stod(Text, &Used);
    if (Used != Text.size() || !std::isfinite(V)) return false;
    Value = static_cast<float>(V);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

// SetUnmapped takes the entry at index 1 as its "5.1" polygon, so the order of this list matters.
// Bits run with rising angle, and the presets with bit 0x4 in front have no shift, which puts that
// speaker at angle 0.
const std::vector<TSpeakerRigPreset>& PolygonRigPresets() {
  static const std::vector<TSpeakerRigPreset> Presets = {
      {"4.1", true, {0x1, 0x10, 0x20, 0x2}, 0.5},
      {"5.1", true, {0x4, 0x1, 0x10, 0x20, 0x2}, 0},
      {"6.1", true, {0x1, 0x200, 0x10, 0x20, 0x400, 0x2}, 0.5},
      {"7.1", true, {0x4, 0x1, 0x200, 0x10, 0x20, 0x400, 0x2}, 0},
      {"8.1", true, {0x40, 0x1, 0x200, 0x10, 0x20, 0x400, 0x2, 0x80}, 0.5},
      {"9.1", true, {0x4, 0x40, 0x1, 0x200, 0x10, 0x20, 0x400, 0x2, 0x80}, 0},
      {"10.1", true, {0x4, 0x40, 0x1, 0x200, 0x10, 0x100, 0x20, 0x400, 0x2, 0x80}, 0}};
  return Presets;
}

// Each number of satellites here needs a list of equal length in RectanglePlaces; without one
// ApplyPreset would fall back to the polygon formula.
const std::vector<TSpeakerRigPreset>& RectangularRigPresets() {
  static const std::vector<TSpeakerRigPreset> Presets = {
      {"2.1", false, {0x1, 0x2}},
      {"4.1", false, {0x1, 0x10, 0x20, 0x2}},
      {"5.1", false, {0x4, 0x1, 0x10, 0x20, 0x2}},
      {"6.1", false, {0x4, 0x1, 0x10, 0x100, 0x20, 0x2}},
      {"7.1", false, {0x4, 0x1, 0x200, 0x10, 0x20, 0x400, 0x2}}};
  return Presets;
}

// Keeps a view of the array and a pointer to the count, not copies, so both must live as long as
// the editor is used.
void TSpeakerRigEditor::SetSpeakers(std::span<TSpeaker, RigSpeakerCount> Speakers,
                                    int32_t& Count) {
  FSpeakers = Speakers;
  FCount = &Count;
  const int32_t n = std::clamp<int32_t>(Count, 0, RigSpeakerCount);
  Unmapped = Speakers[0].ChannelMask == 0;
  // A subwoofer is recognised only in the last counted place: a count of 6 whose sixth speaker has
  // the low-frequency bit gives 5 satellites and a subwoofer.
  UseSubwoofer = n > 0 && (Speakers[static_cast<size_t>(n - 1)].ChannelMask & LowFrequencyBit) != 0;
  // A full count of 51 without a subwoofer is cut to 50 satellites, which keeps one entry free for
  // it.
  Satellites = std::min(UseSubwoofer ? n - 1 : n, MaxRigSatellites);
}

void TSpeakerRigEditor::Close() const {
  if (FCount != nullptr) *FCount = RowCount();
}

// Resets entries past the current rows too, so nothing of a larger rig survives, but leaves
// Satellites alone; SetUnmapped relies on that to place the same number again.
void TSpeakerRigEditor::ClearSpeakers() {
  for (TSpeaker& S : FSpeakers) {
    S.Position = TSPt3D();
    S.ChannelMask = 0;
    S.DeltaSPL = 0;
  }
  UseSubwoofer = false;
}

void TSpeakerRigEditor::SetUseSubwoofer(bool Use) {
  // The entry is found through Satellites, so a caller must set the count before switching the
  // subwoofer on, and switch it off before changing the count. With 50 satellites it is the last
  // entry, index 50.
  TSpeaker& Sub = FSpeakers[static_cast<size_t>(std::clamp(Satellites, 0, MaxRigSatellites))];
  UseSubwoofer = Use;
  if (Use) {
    Sub.ChannelMask = LowFrequencyBit;
    // A subwoofer that already has a place keeps it; only one at the origin gets the default.
    if (Sub.Position == TSPt3D()) Sub.Position = TSPt3D(1, -1, -1.2f);
  } else {
    Sub.Position = TSPt3D();
    Sub.ChannelMask = 0;
    Sub.DeltaSPL = 0;
  }
}

void TSpeakerRigEditor::SetUnmapped(bool Checked) {
  Unmapped = Checked;
  if (Checked) {
    ClearSpeakers();
    PlaceUnmappedCircle(Satellites);
  } else {
    ApplyPreset(PolygonRigPresets()[1]);
  }
}

void TSpeakerRigEditor::ApplyPreset(const TSpeakerRigPreset& Preset) {
  ClearSpeakers();
  const int32_t n = static_cast<int32_t>(Preset.Bits.size());
  // Must be set before SetUseSubwoofer below, which would otherwise turn one of the new
  // satellites, or an entry beyond them, into the subwoofer.
  Satellites = n;
  const double h = Dimension / 2;
  const std::vector<TRectPlace>* Rect = nullptr;
  if (!Preset.Polygon)
    for (const auto& Places : RectanglePlaces())
      if (static_cast<int32_t>(Places.size()) == n) Rect = &Places;
  for (int32_t i = 0; i < n; ++i) {
    TSpeaker& S = FSpeakers[static_cast<size_t>(i)];
    if (Rect != nullptr) {
      S.Position = TSPt3D(static_cast<float>((*Rect)[static_cast<size_t>(i)].x * h),
                          static_cast<float>((*Rect)[static_cast<size_t>(i)].y * h), 0);
    } else {
      // Equal steps round the circle: four speakers with shift 0.5 start at 0.5 / 4 x 360 = 45
      // degrees, so a dimension of 2 m puts the first at (0.71, 0.71).
      const double a = (i + Preset.Shift) / n * 360 * DegToRad;
      S.Position = TSPt3D(static_cast<float>(std::cos(a) * h), static_cast<float>(std::sin(a) * h), 0);
    }
    S.ChannelMask = Preset.Bits[static_cast<size_t>(i)];
  }
  // ClearSpeakers left this entry at the origin, so the subwoofer gets its default place whatever
  // the dimension.
  SetUseSubwoofer(true);
}

// Sets positions only; channel masks and levels stay, so SetUnmapped clears them first. The radius
// is the square root of 2 and ignores Dimension: four speakers land on (1, 1), (-1, 1), (-1, -1)
// and (1, -1).
void TSpeakerRigEditor::PlaceUnmappedCircle(int32_t n) {
  n = std::clamp(n, 0, MaxRigSatellites);
  const double s = n % 2 == 1 ? 0 : 0.5;
  for (int32_t i = 0; i < n; ++i) {
    const double a = (i + s) / n * 360 * DegToRad;
    FSpeakers[static_cast<size_t>(i)].Position = TSPt3D(
        static_cast<float>(std::sqrt(2.0) * std::cos(a)), static_cast<float>(std::sqrt(2.0) * std::sin(a)), 0);
  }
}

void TSpeakerRigEditor::SetValue(int32_t Row, int32_t Column, float Value) {
  // The limit is the array, not RowCount, so entries past the visible rows can be written too;
  // other rows and unknown columns are ignored.
  if (Row < 0 || Row >= RigSpeakerCount) return;
  TSpeaker& S = FSpeakers[static_cast<size_t>(Row)];
  switch (Column) {
    case 0: S.Position.x = Value; break;
    case 1: S.Position.y = Value; break;
    case 2: S.Position.z = Value; break;
    case 3: S.DeltaSPL = Value; break;
    default: break;
  }
}

float TSpeakerRigEditor::Value(int32_t Row, int32_t Column) const {
  if (Row < 0 || Row >= RigSpeakerCount) return 0;
  const TSpeaker& S = FSpeakers[static_cast<size_t>(Row)];
  switch (Column) {
    case 0: return S.Position.x;
    case 1: return S.Position.y;
    case 2: return S.Position.z;
    case 3: return S.DeltaSPL;
    default: return 0;
  }
}

std::string TSpeakerRigEditor::PasteCoordinates(const std::string& Text) {
  std::vector<std::string> Pieces;
  std::string Piece;
  // The added space closes the last piece, which would otherwise never be stored.
  for (char c : TrimStr(Text) + " ") {
    if (c == '\t' || c == '\n' || c == '\r' || c == ' ') {
      if (!Piece.empty()) Pieces.push_back(Piece);
      Piece.clear();
    } else {
      Piece += c;
    }
  }
  if (Pieces.empty() || Pieces.size() % 3 != 0)
    return "There must be at least 3 coordinates x,y and z.\n\r  and a set of coordinates x,y and z "
           "per sattelite speaker!";
  // All values are parsed before the rig is touched, so an error leaves it unchanged.
  std::vector<float> Values(Pieces.size());
  for (size_t k = 0; k < Pieces.size(); ++k)
    if (!ParseFloat(Pieces[k], Values[k]))
      return "Value on line " + std::to_string(k + 1) +
             " in pasted x,y,z values is not a floating point value: " + Pieces[k];
  const bool Sub = UseSubwoofer;
  // The subwoofer follows the satellites: it moves with their count.
  TSpeaker SubSpeaker{};
  if (Sub) SubSpeaker = FSpeakers[static_cast<size_t>(Satellites)];
  // Frees the old entry before the count changes. With 5 satellites and 7 pasted triples, index 5
  // becomes a satellite and must not keep the low-frequency bit.
  if (Sub) SetUseSubwoofer(false);
  // Triples beyond the fiftieth are dropped without an error.
  Satellites = std::min<int32_t>(static_cast<int32_t>(Values.size() / 3), MaxRigSatellites);
  for (int32_t t = 0; t < Satellites; ++t)
    FSpeakers[static_cast<size_t>(t)].Position =
        TSPt3D(Values[3 * t], Values[3 * t + 1], Values[3 * t + 2]);
  if (Sub) {
    // Puts position and level back at the new index; the call after it sets the bit and the flag
    // again.
    FSpeakers[static_cast<size_t>(Satellites)] = SubSpeaker;
    SetUseSubwoofer(true);
  }
  return {};
}

std::string RigChannelName(uint32_t Mask, int32_t Row) {
  std::string Name;
  SpeakerPositionName(Mask, Row + 1, Name);
  return Name;
}

std::string ReadSpeakerRigFile(const std::string& FileName, TSurroundSound& Rig) {
  std::ifstream In(FileName, std::ios::binary);
  if (!In) return "The speaker rig file " + FileName + " could not be opened.";
  std::array<uint8_t, SurroundSoundFileSize> Bytes{};
  In.read(reinterpret_cast<char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
  const auto Got = In.gcount();
  if (Got != static_cast<std::streamsize>(Bytes.size()))
    return "The speaker rig file " + FileName + " holds " + std::to_string(Got) +
           " bytes, fewer than the " + std::to_string(SurroundSoundFileSize) +
           " of a speaker rig.\r\nThe speaker rig was not changed.";
  // Decoded into a local record, so that each early return below leaves Rig untouched.
  TSurroundSound Read;
  SurroundSoundFromBytes(Bytes, Read);
  if (Read.NumberOfSpeakers < 0 || Read.NumberOfSpeakers > RigSpeakerCount)
    return "The speaker rig file " + FileName + " names " + std::to_string(Read.NumberOfSpeakers) +
           " speakers; a speaker rig has 0 to " + std::to_string(RigSpeakerCount) +
           ".\r\nThe speaker rig was not changed.";
  // Checks the whole array, including speakers past NumberOfSpeakers, since raising the count
  // later would bring them into use.
  for (const TSpeaker& S : Read.Speakers)
    if (!std::isfinite(S.Position.x) || !std::isfinite(S.Position.y) || !std::isfinite(S.Position.z))
      return "The speaker rig file " + FileName +
             " holds a speaker position that is not a number.\r\nThe speaker rig was not changed.";
  // Level offsets become gains: a value that is no number would silence or flood a channel.
  for (const TSpeaker& S : Read.Speakers)
    if (!std::isfinite(S.DeltaSPL))
      return "The speaker rig file " + FileName +
             " holds a speaker level that is not a number.\r\nThe speaker rig was not changed.";
  if (!std::isfinite(Read.WavWavSurroundAttenuationIndB) || !std::isfinite(Read.G1) ||
      !std::isfinite(Read.G2))
    return "The speaker rig file " + FileName +
           " holds a recording level that is not a number.\r\nThe speaker rig was not changed.";
  // The sub-woofer and high-frequency filters are designed from these values.
  for (const float V : {Read.SubLowPassFreq, Read.SubDeltaFallFreq, Read.SubAPass, Read.SubAStop,
                        Read.HighFreqModelFreq, Read.HighFreqModelDeltaFallFreq,
                        Read.HighFreqModelAPass, Read.HighFreqModelAStop})
    if (!std::isfinite(V))
      return "The speaker rig file " + FileName +
             " holds a filter value that is not a number.\r\nThe speaker rig was not changed.";
  Rig = Read;
  return {};
}

void WriteSpeakerRigFile(const std::string& FileName, const TSurroundSound& Rig) {
  const auto Bytes = SurroundSoundToBytes(Rig);
  std::ofstream Out(FileName, std::ios::binary | std::ios::trunc);
  Out.write(reinterpret_cast<const char*>(Bytes.data()), static_cast<std::streamsize>(Bytes.size()));
  // The flush brings out errors of buffered data here. A failed open ends here as well, because
  // the stream then stays in its failed state.
  if (!Out.flush()) throw EWriteError("Cannot write the speaker rig file " + FileName);
}

}  // namespace telvo
