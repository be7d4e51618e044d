/*
 * Turns the results of a quick estimate into tables and text. BuildMaterialOverview goes through
 * the walls once per material, sums the absorption of the wall sides that rays hit, and fills the
 * numeric rows, the fixed-width memo and the tab-separated copy together, so that their figures
 * agree. QuickEstimateText puts that copy and the coefficients after the reverberation times. It
 * looks materials up by row number, so it needs the same material list the overview was built
 * from.
 */
#include "calc/estimate/QuickEstReport.h"

#include <algorithm>
#include <filesystem>

#include "core/TextHelpers.h"
#include "room/RoomData.h"

namespace telvo {

namespace {

// As wide as a memo row: 30 for the name, 8 times 9 for the bands, 3 blanks, 13 for the surface
// and 3 for the unit make 121.
const std::string Rule(121, '_');

std::string Col(double V, int Decimals, int Width) {
  return PadOrCutLeft(FloatToStrFixed(Decimals, V), Width);
}

std::string Bands(const TFreqArr& V, int Decimals) {
  std::string S;
  for (int B = 1; B <= 8; ++B) S += Col(V[B], Decimals, 9);
  return S;
}

// The tab stands before each value, so a label that itself ends in a tab gets an empty second
// column, where the material rows have their name.
std::string TabBands(const TFreqArr& V, int Decimals) {
  std::string S;
  for (int B = 1; B <= 8; ++B) {
    S += '\t';
    S += FloatToStrFixed(Decimals, V[B]);
  }
  return S;
}

// One arrival is enough to count a side: Front 5000 and Back 1 give 2.
int SidesHit(const THit& H) { return (H.Front > 0 ? 1 : 0) + (H.Back > 0 ? 1 : 0); }

}  // namespace

TMaterialOverview BuildMaterialOverview(const std::vector<TReportMaterial>& Materials,
                                        const std::vector<TReportWall>& Walls,
                                        const TLongWallArr& HitsOnWall, const TFreqArr* AirAreas) {
  TMaterialOverview O;
  O.Memo = PadOrCutRight("Material", 30);
  O.AreaString = "Material\t";
  for (int B = 1; B <= 8; ++B) {
    O.Memo += PadOrCutLeft(std::to_string(OctaveBandFrequencies[B]), 9);
    O.AreaString += '\t';
    O.AreaString += std::to_string(OctaveBandFrequencies[B]);
  }
  O.Memo += std::string(" Hz Surface area\n") + Rule + "\n\n";
  O.AreaString += "\tHz\tSurface area\n";
  // The air's area enters the total absorption but not TotalSurface, and its surface column stays
  // blank.
  if (AirAreas != nullptr) {
    O.HasAir = true;
    O.AirArea = *AirAreas;
    for (int B = 1; B <= 8; ++B) O.TotalAbsorption[B] += O.AirArea[B];
    O.Memo += PadOrCutRight("Air absorption", 30) + Bands(O.AirArea, 1) + std::string(16, ' ') +
              " m²\n";
    O.AreaString += std::string("Air absorption\t") + TabBands(O.AirArea, 1) + "\t\tm²\n";
  }
  for (int K = 1; K <= static_cast<int>(Materials.size()); ++K) {
    const TReportMaterial& M = Materials[K - 1];
    TMaterialOverviewRow Row;
    Row.Material = K;
    for (std::size_t W = 0; W < Walls.size(); ++W) {
      if (Walls[W].MaterialRow != K) continue;
      // A wall beyond the end of HitsOnWall counts as not hit: its area enters Surface, but it
      // absorbs nothing.
      const int Sides = W < HitsOnWall.size() ? SidesHit(HitsOnWall[W]) : 0;
      const double A = Walls[W].Area, T = Walls[W].Transparency;
      Row.Surface += A;
      for (int B = 1; B <= 8; ++B) {
        // The two sums share out the area of the hit sides. For 10 m² hit on both sides, Alpha 0.3
        // and Transparency 0.5, Area gets 2 * 10 * 0.3 * 0.5 = 3 and Unused 2 * 10 * 0.85 = 17,
        // together 20.
        Row.Area[B] += Sides * A * M.Alpha[B] * (1 - T);
        Row.Unused[B] += Sides * A * (1 - (1 - T) * M.Alpha[B]);
      }
    }
    // Added before the test below, so a material that gets no row still enlarges the surface
    // MeanAlpha is divided by.
    O.TotalSurface += Row.Surface;
    std::string Name = M.Name;
    // A tab inside a name would shift the columns of AreaString.
    std::replace(Name.begin(), Name.end(), '\t', ' ');
    Row.Text = PadOrCutRight(PadOrCutLeft(std::to_string(K), 6) + " " + Name, 30);
    bool Contributes = false;
    for (int B = 1; B <= 8; ++B) Contributes = Contributes || Row.Area[B] > 0;
    if (!Contributes) continue;
    O.Memo += Row.Text + Bands(Row.Area, 1) + "   " + Col(Row.Surface, 1, 13) + " m²\n";
    O.AreaString += std::to_string(K) + "\t" + Name + TabBands(Row.Area, 1) + "\t" +
                    FloatToStrFixed(1, Row.Surface) + "\tm²\n";
    for (int B = 1; B <= 8; ++B) O.TotalAbsorption[B] += Row.Area[B];
    O.Rows.push_back(Row);
  }
  O.Memo += Rule + "\n\n" + PadOrCutRight("Total area", 30) + Bands(O.TotalAbsorption, 1) +
            std::string("   ") + Col(O.TotalSurface, 1, 13) + " m²\n";
  O.AreaString += std::string("\nTotal area\t") + TabBands(O.TotalAbsorption, 1) + "\t" +
                  FloatToStrFixed(1, O.TotalSurface) + "\tm²";
  for (int B = 1; B <= 8; ++B)
    O.MeanAlpha[B] = O.TotalSurface > 0 ? O.TotalAbsorption[B] / O.TotalSurface : 0;
  O.Memo += Rule + "\n" + PadOrCutRight("Mean absorption coefficient", 32) +
            Bands(O.MeanAlpha, 3) + "\n" + Rule + "\n";
  O.AreaString += std::string("\nMean absorption coefficient\t") + TabBands(O.MeanAlpha, 3);
  return O;
}

// For 200 m³, 344 m/s and 1 s the room needs 200 * 55.2 / 344 = 32.1 m², so a total of 20 m²
// leaves 12.1 to add. A negative result means that the room already absorbs more than the target
// needs. TargetT must not be 0 in any band.
TFreqArr AreaToAdd(double Volume, double SoundSpeed, const TFreqArr& TargetT,
                   const TFreqArr& TotalAbsorption) {
  alignas(double) TFreqArr A{};
  for (int B = 1; B <= 8; ++B)
    A[B] = Volume * 55.2 / SoundSpeed / TargetT[B] - TotalAbsorption[B];
  return A;
}

std::string FirstFreeMaterialsFileName(const std::string& RoomBase) {
  for (int N = 1;; ++N) {
    std::string Name = RoomBase + ".Materials." + IntToStrZero(N, 5) + ".txt";
    std::error_code Ec;
    // The error code keeps a failed query from throwing. Number 99999 is returned whether or not
    // its file exists, so the search ends.
    if (!std::filesystem::exists(Name, Ec) || N >= 99999) return Name;
  }
}

std::string QuickEstimateText(const TQuickEstTextInput& In) {
  const std::string& S = In.Separator;
  std::string T = std::string("Quick estimate results, source: ") + In.SourceText + "\n";
  T += std::string("Room volume:") + FloatToStrFixed(2, In.Volume) + " m³ (" +
       (In.VolumeByUser ? "user defined" : "estimated from mean free path") + ")\n";
  T += std::string("Estimated mean free path:") + FloatToStrFixed(2, In.Result.MeanFreePath) + " m\n";
  T += std::string("Rays used in calculation:") + std::to_string(In.Result.RayNumber) + "\n\n\n";
  T += "Estimated reverberation times\n\n";
  const std::pair<const char*, const TSFreqArr*> Blocks[] = {
      {"T Sabine (classic)", &In.Result.TSab},
      {"T Sabine (modified)", &In.Result.ModTSab},
      {"T Eyring (classic)", &In.Result.TEyr},
      {"T Eyring (modified)", &In.Result.ModTEyr},
      {"T Arau Puchades (classic)", &In.Result.TArauPuchades},
      {"T Arau Puchades (modified)", &In.Result.ModTArauPuchades}};
  for (const auto& [Title, V] : Blocks) {
    T += std::string(Title) + "\n";
    for (int B = 1; B <= 8; ++B) T += FloatToStrFixed(5, (*V)[B]) + S;
    T += "\n\n";
  }
  T += "\n\n";
  if (In.Overview != nullptr) {
    T += "Material overview, absorption area in m² (63-8000 Hz) + total surface area for each "
         "material in m²\n";
    T += In.Overview->AreaString + "\n\n";
    T += "Materials/absorption coefficients (63-8000 Hz)\n";
    int Series = 0;
    // Series counts the lines, while Material is the row number: if only rows 2 and 5 contribute,
    // the lines start with 1;2 and 2;5, and the mean follows as 3;0. Two separators stand between
    // the name and the first coefficient, which leaves an empty field.
    auto Line = [&](int Material, const std::string& Name, const TFreqArr& Alpha) {
      T += std::to_string(++Series) + S + std::to_string(Material) + S + Name + S;
      for (int B = 1; B <= 8; ++B) T += S + FloatToStrFixed(5, Alpha[B]);
      T += "\n";
    };
    for (const TMaterialOverviewRow& R : In.Overview->Rows) {
      alignas(double) TFreqArr A{};
      for (int B = 1; B <= 8; ++B) A[B] = In.Materials[R.Material - 1].Alpha[B];
      Line(R.Material, In.Materials[R.Material - 1].Name, A);
    }
    Line(0, "Mean absorption coefficient", In.Overview->MeanAlpha);
  }
  return T;
}

}  // namespace telvo
