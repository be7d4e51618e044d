#pragma once
// The loudspeaker rig of the surround format as its dialog edits it: presets (regular polygons
// and rectangles), an unmapped circle, pasted coordinates, the subwoofer after the satellites,
// and the rig file (".SurroundSound", the raw surround record).

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "setup/ProgramSetup.h"

namespace telvo {

inline constexpr int32_t MaxRigSatellites = 50;
inline constexpr int32_t RigSpeakerCount = 51;  // the record's speakers
inline constexpr uint32_t LowFrequencyBit = 0x8;

// A preset button: its caption, the number of satellites and where each goes for a rig
// dimension D (positions in metres, z = 0) with its speaker-position bit.
struct TSpeakerRigPreset {
  const char* Caption;
  bool Polygon;  // a regular polygon ("N-gon's speaker rigs"), else a rectangle
  std::vector<uint32_t> Bits;
  double Shift = 0;  // polygons: 0 puts speaker 1 straight ahead, 0.5 half a step to its left
};
const std::vector<TSpeakerRigPreset>& PolygonRigPresets();
const std::vector<TSpeakerRigPreset>& RectangularRigPresets();

// Edits a caller's 51 speakers and count in place. SetSpeakers reads the rig; Close hands the
// count back.
class TSpeakerRigEditor {
 public:
  void SetSpeakers(std::span<TSpeaker, RigSpeakerCount> Speakers, int32_t& Count);
  // The caller's count := satellites (+ 1 with a subwoofer).
  void Close() const;

  int32_t Satellites = 0;  // "Number of sattelites"; counts only when closing
  bool UseSubwoofer = false;
  bool Unmapped = true;    // "Define unmapped speaker rig"
  double Dimension = 2;    // "Dimension of speaker rig", metres

  std::span<TSpeaker, RigSpeakerCount> Speakers() const { return FSpeakers; }
  // Rows of the table: the satellites and the subwoofer.
  int32_t RowCount() const { return Satellites + (UseSubwoofer ? 1 : 0); }

  // Every speaker cleared, the subwoofer off.
  void ClearSpeakers();
  // The speaker after the satellites becomes the subwoofer (placed at (1, -1, -1.2) when it
  // stands at the origin), or is cleared.
  void SetUseSubwoofer(bool Use);
  // Checked: cleared and the current satellites placed on the unmapped circle; unchecked: the
  // "5.1" polygon.
  void SetUnmapped(bool Checked);
  void ApplyPreset(const TSpeakerRigPreset& Preset);
  void PlaceUnmappedCircle(int32_t n);
  // Column 0..3 = X, Y, Z, delta SPL of table row Row (0-based).
  void SetValue(int32_t Row, int32_t Column, float Value);
  float Value(int32_t Row, int32_t Column) const;
  // Pastes x y z triples; the error text (empty on success) says why nothing changed.
  std::string PasteCoordinates(const std::string& Text);

 private:
  std::span<TSpeaker, RigSpeakerCount> FSpeakers{static_cast<TSpeaker*>(nullptr), RigSpeakerCount};
  int32_t* FCount = nullptr;
};

// The channel name of table row Row (0-based) of a speaker with Mask.
std::string RigChannelName(uint32_t Mask, int32_t Row);

// Reads a rig file's first 3080 bytes into Rig. A file too short for the record, one whose
// speaker count lies outside 0 .. 51 or whose positions are no finite numbers leaves Rig as it
// was and returns the reason; empty on success.
std::string ReadSpeakerRigFile(const std::string& FileName, TSurroundSound& Rig);
// Writes the record raw; raises EWriteError.
void WriteSpeakerRigFile(const std::string& FileName, const TSurroundSound& Rig);

}  // namespace telvo
