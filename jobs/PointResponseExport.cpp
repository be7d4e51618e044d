/*
 * Turns the point results of a job into lines of text, with columns split by a separator the
 * caller chooses. Energy curves are first read from a binary stream, where the size alone decides
 * whether intensity data is present; that flag then decides whether the export gets its intensity
 * block. Early reflections are formatted straight from their list. The export functions only
 * return lines, and a separate helper proposes a file name for them.
 */
#include "jobs/PointResponseExport.h"

#include <fmt/format.h>

#include <filesystem>

#include "core/Exceptions.h"
#include "core/NumberFormat.h"
#include "core/TextHelpers.h"
#include "room/RoomData.h"
#include "setup/FileKinds.h"

namespace telvo {

namespace {

constexpr double Pi = 3.14159265358979323846;

// Each frequency is preceded by Sep, so the result can be appended directly to the heading of a
// preceding column.
std::string Bands(char Sep) {
  std::string S;
  for (int b = 1; b <= 8; ++b) S += Sep + std::to_string(OctaveBandFrequencies[b]);
  return S;
}

// Gives the middle of time slot k: at a resolution of 10 ms, slot 0 is labelled 5 and slot 2 is
// labelled 25.
std::string Slot(double ResolutionMs, size_t k) {
  return FloatToStrFixed(2, ResolutionMs * (static_cast<double>(k) + 0.5));
}

// A signed intensity in the general number format, up to 18 significant digits.
std::string General(float V) {
  // Without a locale option fmt writes a point as decimal mark, which the loop below replaces with
  // the configured one.
  std::string S = fmt::format("{:.18g}", static_cast<double>(V));
  for (char& c : S)
    if (c == '.') c = DecimalSeparator();
  return S;
}

// Title must end just before the job number, which is appended without a space. The closing empty
// line separates this block from the next.
void LevelBlock(std::vector<std::string>& Out, const std::string& Title, const std::vector<TBandSingles>& Rows,
                const TPointExportHeader& H, double ResolutionMs, char Sep) {
  Out.push_back(Title + std::to_string(H.JobNo) + ": " + H.JobDescr);
  Out.push_back(H.ReceiverLine);
  Out.push_back(H.PositionLine);
  Out.push_back("ms(source)" + Bands(Sep));
  for (size_t k = 0; k < Rows.size(); ++k) {
    std::string L = Slot(ResolutionMs, k);
    for (const float v : Rows[k]) L += Sep + FloatToStrFixed(2, v);
    Out.push_back(std::move(L));
  }
  Out.emplace_back();
}

}  // namespace

// Counts up until a name is free. Kind gets its own leading dot and is left out when empty,
// whereas Ending must bring its dot along.
std::string ProposePointExportName(int32_t JobNo, const std::string& Kind, const std::string& Ending) {
  for (int32_t Counter = 1;; ++Counter) {
    const std::string Name =
        RoomBaseName + ".Job" + IntToStrZero(JobNo, 2) + "." + IntToStrZero(Counter, 5) + (Kind.empty() ? "" : "." + Kind) + Ending;
    // At 99999 the name is returned even if that file exists, so that the search ends; a caller
    // can therefore be given the name of an existing file. The name is not reserved either.
    if (Counter >= 99999 || !std::filesystem::exists(Name)) return Name;
  }
}

TEnergyCurvesFile ReadEnergyCurvesFile(TStream& F, int64_t Slots) {
  const int64_t Block = Slots * static_cast<int64_t>(sizeof(TBandSingles));
  // Only the bytes from the current position onwards count, so the stream must stand at the start
  // of the energy header.
  const int64_t Size = F.Size() - F.Position();
  if (Slots <= 0 || Size < EnergyHeaderSize + 3 * Block)
    throw EReadError("the energy file holds " + std::to_string(Size) + " bytes, less than its header and " +
                     std::to_string(Slots) + " time slots of three curves");
  // Three blocks mean curves only and six mean curves plus intensity. A size between the two is
  // refused below, while bytes beyond the sixth block are ignored.
  const bool Intensity = Size >= EnergyHeaderSize + 6 * Block;
  if (!Intensity && Size > EnergyHeaderSize + 3 * Block)
    throw EReadError("the energy file ends inside its intensity blocks");
  TEnergyCurvesFile E;
  E.ShortestSRTime = F.ReadValue<double>();
  // Reading the double has consumed 8 bytes of the header; this skips the rest, so that the next
  // read starts at the first curve.
  F.SetPosition(F.Position() + EnergyHeaderSize - 8);
  E.HasIntensity = Intensity;
  // The order of this list is the order of the blocks in the file. Without intensity the loop
  // stops at Ix, leaving the three intensity vectors empty.
  for (auto* B : {&E.a, &E.b, &E.c, &E.Ix, &E.Iy, &E.Iz}) {
    if (!Intensity && B == &E.Ix) break;
    B->resize(static_cast<size_t>(Slots));
    F.ReadBuffer(B->data(), Block);
  }
  return E;
}

std::vector<std::string> EnergyCurvesExportLines(const TEnergyCurvesFile& E, const TPointExportHeader& H,
                                                 double ResolutionMs, char Sep) {
  std::vector<std::string> Out = {
      "Contents: This file contains 3 curve sets",
      "a)Energy-time histogram.",
      "b)Reverse-integrated decay curve (dB SPL)",
      "c)Reverse-integrated decay curve (dB SPL), corrected for missing energy due to truncation.",
      "d)Energy-time histogram for Ix, Iy and Iz - only if calculated by Telvo 6.1 or later",
      "d1)Hint! The energy-intensity curve can be obtained by the formulae 10*log10(Sqrt(Sqr(Ix)+Sqr(Iy)+Sqr(Iz)))",
      "d2)Note! Ix, Iy and Iz are signed values, the sign is part the directional information",
      "",
      ""};
  LevelBlock(Out, "a) Energy-time histogram (dB SPL) for job ", E.a, H, ResolutionMs, Sep);
  LevelBlock(Out, "b) Reverse-integrated decay curve (dB SPL) for job ", E.b, H, ResolutionMs, Sep);
  LevelBlock(Out, "c) Reverse-integrated decay curve  (dB SPL), corrected for missing energy for job ", E.c, H,
             ResolutionMs, Sep);
  if (!E.HasIntensity) return Out;
  Out.push_back("d) Energy-time histogram for Ix, Iy and Iz for job " + std::to_string(H.JobNo) + ": " + H.JobDescr);
  Out.emplace_back(
      "d1)Hint! The energy-intensity curve can be obtained by the formulae 10*log10(Sqrt(Sqr(Ix)+Sqr(Iy)+Sqr(Iz)");
  Out.emplace_back(
      "d2)Note! Sqr(Px),Sqr(Py) and Sqr(Pz) are signed values, the sign tells the is part the directional "
      "information");
  Out.push_back(H.ReceiverLine);
  Out.push_back(H.PositionLine);
  std::string Columns = "ms(source)";
  for (int b = 1; b <= 8; ++b) {
    const std::string f = std::to_string(OctaveBandFrequencies[b]);
    // The parentheses matter: they build a string first, because a char plus a literal would be
    // pointer arithmetic instead of joined text.
    Columns += Sep + ("Ix," + f) + Sep + ("Iy," + f) + Sep + ("Iz," + f);
  }
  Out.push_back(std::move(Columns));
  // The length of Ix also governs Iy and Iz, which the reader sizes alike.
  for (size_t k = 0; k < E.Ix.size(); ++k) {
    std::string L = Slot(ResolutionMs, k);
    // The row values are indexed from 0 and the heading frequencies from 1, so b = 0 belongs under
    // the heading of band 1.
    for (size_t b = 0; b < 8; ++b)
      L += Sep + General(E.Ix[k][b]) + Sep + General(E.Iy[k][b]) + Sep + General(E.Iz[k][b]);
    Out.push_back(std::move(L));
  }
  Out.emplace_back();
  return Out;
}

std::vector<std::string> EarlyReflectionsExportLines(const TEarlyReflsList& L, const TPointExportHeader& H,
                                                     char Sep) {
  std::vector<std::string> Out = {
      "Early reflections levels (dB SPL) for job " + std::to_string(H.JobNo) + ": " + H.JobDescr, H.ReceiverLine,
      H.PositionLine};
  std::string Columns = std::string("Refl") + Sep + "ms(source)" + Sep + "ms(direct)" + Bands(Sep);
  for (const char* c : {"Order", "Azimuth(deg)", "Elevation(deg)", "Source"}) Columns += Sep + std::string(c);
  // The heading ends with a separator because every row below does too, which keeps their column
  // counts equal.
  Out.push_back(Columns + Sep);
  for (int32_t i = 0; i < L.Count(); ++i) {
    const TFullEarlyReflDataWithSourceAndDiffData& R = L.Item(i);
    // Times are converted from seconds to milliseconds, once as stored and once relative to the
    // list's FirstTime: 0.025 s with a FirstTime of 0.010 s gives 25 and 15.
    std::string Row = std::to_string(i + 1) + Sep + FloatToStrFixed(5, R.Refl.Time * 1000.0) + Sep +
                      FloatToStrFixed(5, (R.Refl.Time - L.FirstTime) * 1000.0) + Sep;
    for (int b = 1; b <= 8; ++b) Row += FloatToStrFixed(2, R.Refl.Strength[b]) + Sep;
    // Angles are stored in radians and written in degrees, so Pi / 2 becomes 90.
    Row += std::to_string(R.Refl.Order) + Sep + FloatToStrFixed(2, R.Refl.Azimuth * 180 / Pi) + Sep +
           FloatToStrFixed(2, R.Refl.Elevation * 180 / Pi) + Sep + std::to_string(R.UserSourceNum) + Sep;
    Out.push_back(std::move(Row));
  }
  return Out;
}

}  // namespace telvo
