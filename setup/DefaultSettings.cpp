/*
 * Backs a settings dialog with functions for printed band ranges, audio file lists, colour scales
 * and single GUI colours. Scale names become ".clr" paths in the common data folder, and each
 * scale is read into a local copy before the result is handed on. GUI colours are addressed by
 * byte offset: GUIColorButtons lists the offsets, and GUIColorAt and SetGUIColorAt use them on the
 * byte form of the shared GUIColors. Failures come back as empty or false results.
 */
#include "setup/DefaultSettings.h"

#include <algorithm>
#include <filesystem>

#include "core/FileHelpers.h"
#include "core/TextHelpers.h"
#include "setup/ColorScales.h"
#include "setup/GUIColors.h"
#include "setup/ProgramSetup.h"

namespace telvo {

namespace fs = std::filesystem;

// The end the user just moved wins and the other follows: First 6 with Last 4 becomes 6..6 when
// FirstChanged is set, otherwise 4..4. True means a value was altered.
bool CorrectBandsToPrint(int& First, int& Last, bool FirstChanged) {
  if (First <= Last) return false;
  if (FirstChanged)
    Last = First;
  else
    First = Last;
  return true;
}

std::vector<std::string> HRTFChoices(const std::string& Folder) {
  std::vector<std::string> Names;
  ListFolderFilesSorted(Folder, "*.hrtfEx3", true, Names);
  return Names;
}

// An empty list means the HRTF is unnamed or its file is absent. Otherwise there is at least one
// entry, the blank one, even when no headphone file has the same rate.
std::vector<std::string> HeadphoneChoices(
    const std::string& Folder, const std::string& HRTFName, int32_t HRTFRate,
    const std::function<int32_t(const std::string&)>& RateOf) {
  std::error_code Ec;
  if (HRTFName.empty() || !fs::is_regular_file(fs::path(Folder) / (HRTFName + ".hrtfEx3"), Ec))
    return {};
  std::vector<std::string> Files;
  for (const auto& Entry : fs::directory_iterator(Folder, Ec)) {
    if (!Entry.is_regular_file(Ec)) continue;
    const std::string Ext = AsciiUpperCase(Entry.path().extension().string());
    if (Ext != ".WAV" && Ext != ".HPH") continue;
    // RateOf gets the full path, while the list keeps only the file name.
    if (RateOf(Entry.path().string()) == HRTFRate) Files.push_back(Entry.path().filename().string());
  }
  std::sort(Files.begin(), Files.end(), [](const std::string& A, const std::string& B) {
    return AsciiUpperCase(A) < AsciiUpperCase(B);
  });
  // Inserted after the sort so that the blank choice is at index 0.
  Files.insert(Files.begin(), std::string());
  return Files;
}

namespace {

// Texts put together by appending (GCC 12 warns falsely about "literal" + string).
std::string Numbered(const char* Head, int I) {
  std::string S(Head);
  S += std::to_string(I);
  return S;
}

std::string Joined(const std::string& A, const std::string& B, const std::string& C) {
  std::string S(A);
  S += B;
  S += C;
  return S;
}

std::string ScaleFileName(const std::string& Name) {
  return GetCommonDataFolder() + "/" + Name + ".clr";
}

}  // namespace

// Only the colours are taken from the file; name, range and labels stay those of Scale. Geography,
// or a scale whose file gives no colours, is resampled from the colours passed in, so there a
// reduction to 3 colours cannot be undone by asking for 7 again.
TGridColorScaleEx EditedColorScale(const TGridColorScaleEx& Scale, int N, bool Invert,
                                   bool Smooth) {
  // From the file each time, so that 7 -> 3 -> 7 colours gives the file's 7 again.
  TGridColorScaleEx Source = Scale;
  TGridColorScaleEx FromFile;
  ResetGridColorScale(FromFile);
  // A failed read can leave FromFile partly filled, so its colours are used only after success.
  if (!Scale.Name.empty() && Scale.Name != "Geography" &&
      ReadGridColorFile(ScaleFileName(Scale.Name), FromFile) && !FromFile.Colors.empty()) {
    Source.Colors = FromFile.Colors;
  }
  TGridColorScaleEx Result;
  ResampleGridColorScale(Source, N, Result);
  // Runs after resampling, so the count is that of the new colours, which is 0 when N <= 0.
  if (Invert) InvertGridColors(Result.Colors, static_cast<int>(Result.Colors.size()));
  Result.SmoothColor = Smooth;
  return Result;
}

// Scale always ends up filled. False means that the named file gave no colours and the default
// scale was put in its place.
bool ChooseColorScale(const std::string& Name, TGridColorScaleEx& Scale) {
  if (Name != "Geography") {
    TGridColorScaleEx Read;
    ResetGridColorScale(Read);
    if (ReadGridColorFile(ScaleFileName(Name), Read) && !Read.Colors.empty()) {
      // The scale carries the chosen name, from which EditedColorScale later finds the file again.
      Read.Name = Name;
      Scale = Read;
      return true;
    }
  }
  SetDefaultGridColorScale(Scale);
  return Name == "Geography";
}

// The colour count is part of the file name, so a scale "X" with 7 colours goes to "X_7.clr".
// Returns the full path, or an empty string when there are no colours or writing fails.
std::string SaveEditedColorScale(const TGridColorScaleEx& Scale) {
  if (Scale.Colors.empty()) return {};
  const std::string Name = GetCommonDataFolder() + "/" + Scale.Name + "_" +
                           std::to_string(Scale.Colors.size()) + ".clr";
  return WriteGridColorFile(Name, Scale) ? Name : std::string();
}

std::string FahrenheitText(double Celsius) {
  // Celsius * 9 comes first and is a double, so no integer division occurs: 20 gives 180 / 5 + 32
  // = 68.
  return Joined("(", FloatToStrFixed(2, Celsius * 9 / 5 + 32), "\u00B0F)");
}

// Built once, on the first call. Captions repeat within a group ("Time limit infinity" stands at
// 501, 305 and 401), so the offset, not the caption, identifies a colour.
const std::vector<TGUIColorButton>& GUIColorButtons() {
  static const std::vector<TGUIColorButton> Buttons = [] {
    std::vector<TGUIColorButton> B;
    const auto Add = [&B](const char* Group, const std::string& Caption, int Offset) {
      B.push_back({Group, Caption, Offset});
    };
    const char* G = "Source and receiver colours";
    Add(G, "\u25CF Source", 36);
    Add(G, "\u25CF Edit source", 40);
    Add(G, "\u25CF Receiver ", 44);
    Add(G, "\u25CF Edit receiver ", 48);
    Add(G, "# Positioning mesh for source/receiver ", 52);
    G = "Reflection order colours (3D Billiard, reflectogram and 3D Reflection paths)";
    // Each colour takes four bytes, so Order 10 is at 221 + 40 = 261 and the next block can start
    // at 265.
    for (int I = 0; I <= 10; ++I) Add(G, Numbered("Order ", I), 221 + 4 * I);
    Add(G, "3D reflection path - ray", 64);
    Add(G, "3D reflection  path & Reflectogram - selected ray", 68);
    Add(G, "3D reflection path - selected surface", 72);
    Add(G, "Reflectogram reflections (in single colour mode)", 76);
    G = "Layer colours";
    const char* Layers[] = {"Blue",   "Fuchsia", "Gray",   "Green", "Lime",
                            "Maroon", "Navy",    "Olive",  "Purple", "SkyBlue",
                            "Teal",   "MoneyGreen", "Aqua", "White", "Cream"};
    for (int I = 0; I < 15; ++I) Add(G, Layers[I], 161 + 4 * I);
    G = "Graph series - octave band colours and additional colours";
    // Bands count from 1, hence I - 1: Band 1 is at 345 and Band 8 at 373.
    for (int I = 1; I <= 8; ++I) Add(G, Numbered("Band ", I), 345 + 4 * (I - 1));
    for (int I = 0; I <= 3; ++I) Add(G, Numbered("Time limit index ", I), 485 + 4 * I);
    Add(G, "Time limit infinity", 485 + 16);
    for (int I = 0; I <= 2; ++I) Add(G, Numbered("Series colour ", I), 505 + 4 * I);
    for (int I = 0; I <= 6; ++I) Add(G, Numbered("Fractile colour ", I), 521 + 4 * I);
    Add(G, "Average color", 521 + 28);
    Add(G, "Cummulative series", 553);
    for (int I = 0; I <= 9; ++I) Add(G, Numbered("Time limit index ", I), 265 + 4 * I);
    Add(G, "Time limit infinity", 265 + 40);
    const char* Rose[] = {"5", "30", "50", "80", "100", "2500"};
    for (int I = 0; I < 6; ++I) Add(G, Joined("Time limit ", Rose[I], " ms"), 377 + 4 * I);
    Add(G, "Time limit infinity", 377 + 24);
    Add(G, "Left", 136);
    Add(G, "Right", 140);
    Add(G, "Dietsch 10 ms", 124);
    Add(G, "Dietsch 50 ms", 128);
    Add(G, "Dietsch 90 ms", 132);
    Add(G, "Common Bar", 80);
    Add(G, "Selected Bar", 84);
    Add(G, "Serie 1 ", 88);
    Add(G, "Serie 2", 92);
    Add(G, "Serie 3", 96);
    Add(G, "Direct Image", 144);
    Add(G, "Screen diffraction", 148);
    Add(G, "Early scatter", 152);
    Add(G, "Late reflections", 156);
    G = "Reflector coverage colours";
    for (int I = 0; I <= 8; ++I) Add(G, Numbered("Reflector ", I), 309 + 4 * I);
    G = "Channel series colours (measured impulse responses/wave files)";
    for (int I = 0; I <= 3; ++I) Add(G, Numbered("Channel ", I), 405 + 4 * I);
    G = "3D Source directivity - level scale colours";
    for (int I = 0; I <= 8; ++I) Add(G, Numbered("Level colour ", I), 441 + 4 * I);
    Add(G, "Horizontal directivity plot", 477);
    Add(G, "Vertical directivity plot", 481);
    G = "3DView - surface colours";
    const char* View[] = {"Info font colour               ", "Highlighted info font colour",
                          "Marker colour", "Point anchor", "Ruler colour",
                          "First selected surface", "Second selected surface",
                          "Interior surface", "Unique edges"};
    for (int I = 0; I < 9; ++I) Add(G, View[I], 4 * I);
    Add("Messages", "Warning colour", 120);
    Add("3D Investigate rays", "Rays", 56);
    Add("3D Investigate rays", "Selected ray", 60);
    return B;
  }();
  return Buttons;
}

// Offset must lie between 0 and GUIColorsFileSize - 4; it is not checked.
TColor GUIColorAt(int Offset) {
  uint8_t Bytes[GUIColorsFileSize];
  GUIColorsToBytes(GUIColors, Bytes);
  const auto O = static_cast<size_t>(Offset);
  // The lowest byte comes first: 11 22 33 00 (hex) gives 0x00332211. Working on bytes also suits
  // offsets such as 161 that are not multiples of four. The cast keeps a top byte of 128 or more
  // from being shifted into the sign bit of an int.
  return static_cast<TColor>(Bytes[O] | Bytes[O + 1] << 8 | Bytes[O + 2] << 16 |
                             static_cast<uint32_t>(Bytes[O + 3]) << 24);
}

// Converts all of GUIColors to bytes, replaces four of them and converts back, so the other
// colours pass through unchanged bytes. Offset has the same unchecked limits as in GUIColorAt.
void SetGUIColorAt(int Offset, TColor Value) {
  uint8_t Bytes[GUIColorsFileSize];
  GUIColorsToBytes(GUIColors, Bytes);
  const auto O = static_cast<size_t>(Offset);
  const auto V = static_cast<uint32_t>(Value);
  // Same byte order as GUIColorAt reads: for I = 1, bits 8 to 15 go to O + 1.
  for (size_t I = 0; I < 4; ++I) Bytes[O + I] = static_cast<uint8_t>(V >> (8 * I));
  GUIColorsFromBytes(Bytes, GUIColors);
}

}  // namespace telvo
