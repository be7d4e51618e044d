/*
 * Turns values already stored in a wall construction into tab-separated text, and supplies the
 * picture scales and number parsing that go with it. Both exports follow one path: absorption
 * graphs are read straight from the wall's real vectors, while the other graphs go through
 * ComplexValues, which picks the vector and its title, and JoinLines puts the header on top. The
 * frequency grid and points per band come from the shared ImpCalcParameters, so the wall's vectors
 * must have been calculated on that same grid.
 */
#include "materials/walls/CalculatorExport.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/NumberFormat.h"
#include "core/TextHelpers.h"
#include "materials/walls/LumpedLayers.h"

namespace telvo {

namespace {

// The complex quantity that Graph shows, with its header; nullptr when there is none.
const TCplxVector* ComplexValues(const TWallConstruction& Wall, TGraphType Graph, int LayerIndex,
                                 std::string& Title) {
  // An index out of range leaves L null, and dynamic_cast of null is null, so the layer graphs
  // then return nullptr; the whole-wall graphs ignore the index. The returned pointer refers into
  // Wall and lives no longer than its vector.
  const TLayer* L = LayerIndex >= 0 && LayerIndex < Wall.NLayers() ? &Wall.Layer(LayerIndex) : nullptr;
  switch (Graph) {
    case gtCharImp:
    case gtPropConst: {
      const auto* F = dynamic_cast<const TFluidLayer*>(L);
      if (F == nullptr) return nullptr;
      Title = Graph == gtCharImp ? "Characteristic Impedance" : "Propagation Constant";
      return Graph == gtCharImp ? &F->CharacteristicImpedance : &F->PropagationConstant;
    }
    case gtLayImp: {
      const auto* Lumped = dynamic_cast<const TLumpedLayer*>(L);
      if (Lumped == nullptr) return nullptr;
      Title = "Layer Impedance";
      return &Lumped->LayerImpedance;
    }
    case gtSurfImp:
      Title = "Surface Impedance";
      return &Wall.SurfaceImpedance;
    case gtRadImp:
      Title = "Radiation Impedance";
      return &Wall.RadiationImpedance;
    case gtReflFac:
      Title = "Reflection Factor";
      return &Wall.ReflectionFactor;
    default:
      return nullptr;
  }
}

// Line feeds go before each line, so no lines at all gives the header alone.
std::string JoinLines(const std::string& Header, const std::vector<std::string>& Lines) {
  std::string S = Header;
  for (const std::string& Line : Lines) S += "\n" + Line;
  return S;
}

}  // namespace

std::string ExportValuesText(const TWallConstruction& Wall, TGraphType Graph, int LayerIndex) {
  if (Wall.NLayers() == 0) return {};
  const TRealVector& f = ImpCalcParameters().FrequencyVector;
  std::vector<std::string> Lines;
  if (Graph == gtAbsCoeff || Graph == gtRandAbsCoeff) {
    const TRealVector& a = Graph == gtAbsCoeff ? Wall.AbsorptionCoefficient : Wall.RevisedStatisticalAbsCoeff;
    // Stops at the shorter vector, so values not yet filled in give fewer lines instead of a read
    // past the end.
    for (std::size_t k = 0; k < f.size() && k < a.size(); ++k)
      Lines.push_back(FloatToStrFixed(2, f[k]) + "\t" + FloatToStrFixed(3, a[k]));
    return JoinLines(Graph == gtAbsCoeff ? "Frequency\tAbsorption Coefficient" : "Frequency\tRandom alpha", Lines);
  }
  std::string Title;
  const TCplxVector* V = ComplexValues(Wall, Graph, LayerIndex, Title);
  // Past this check a layer graph has a valid LayerIndex, which the Wall.Layer call below relies
  // on.
  if (V == nullptr) return {};
  // The layer graphs name their layer.
  if (Graph == gtCharImp || Graph == gtPropConst || Graph == gtLayImp)
    Title += " (" + Wall.Layer(LayerIndex).Name() + ")";
  for (std::size_t k = 0; k < f.size() && k < V->size(); ++k)
    Lines.push_back(FloatToStrFixed(2, f[k]) + "\t" + FloatToStrFixed(2, (*V)[k].real()) + "\t" +
                    FloatToStrFixed(3, (*V)[k].imag()));
  return JoinLines(Title + "\nFrequency\tRe\tIm", Lines);
}

std::string ExportThirdOctaveValuesText(const TWallConstruction& Wall, TGraphType Graph, int LayerIndex) {
  if (Wall.NLayers() == 0) return {};
  const TImpCalcParameters& G = ImpCalcParameters();
  const int Bands = static_cast<int>(ThirdOctaveNominalFrequencies.size());
  std::vector<std::string> Lines;
  if (Graph == gtAbsCoeff || Graph == gtRandAbsCoeff) {
    const TRealVector& a =
        Graph == gtAbsCoeff ? Wall.AbsorptionCoefficient_ThirdOctAvg : Wall.RevisedStatisticalAbsCoeff_ThirdOctAvg;
    for (int b = 0; b < Bands && b < static_cast<int>(a.size()); ++b)
      Lines.push_back(FloatToStrFixed(2, ThirdOctaveNominalFrequencies[b]) + "\t" + FloatToStrFixed(3, a[b]));
    return JoinLines(Graph == gtAbsCoeff ? "Frequency\tAbsorption Coefficient" : "Frequency\tRandom alpha", Lines);
  }
  std::string Title;
  const TCplxVector* V = ComplexValues(Wall, Graph, LayerIndex, Title);
  if (V == nullptr) return {};
  // Offset of the middle grid point within a band: 5 points give 2; 4 points give 1.5, which
  // lround takes up to 2. Band 3 with 5 points then reads index 2 + 15 = 17.
  const int Centre = static_cast<int>(std::lround((G.PointsPerBand - 1) / 2.0));
  for (int b = 0; b < Bands; ++b) {
    const int k = Centre + b * G.PointsPerBand;
    if (k >= static_cast<int>(V->size())) break;
    Lines.push_back(FloatToStrFixed(2, ThirdOctaveNominalFrequencies[b]) + "\t" +
                    FloatToStrFixed(3, (*V)[k].real()) + "\t" + FloatToStrFixed(3, (*V)[k].imag()));
  }
  return JoinLines(Title + "\nFrequency\tRe\tIm", Lines);
}

double FitConstructionScale(int PictureHeight, double Thickness) {
  // 110 pixels of the height stay free: 510 pixels and 0.2 m give 400 / 0.2 = 2000 pixels per
  // metre.
  const double Scale = (PictureHeight - 110) / Thickness;
  // A NaN (no thickness over no room) takes the smallest scale.
  if (!(Scale >= MinPictureScale)) return MinPictureScale;
  return std::min(Scale, MaxPictureScale);
}

// Each step keeps the bar between 20 and 200 pixels over the permitted scales: at 200 it is 0.1 m,
// or 20 pixels.
TScaleBar ScaleBarFor(double Scale) {
  if (Scale < 200) return {1.0, "1000 mm"};
  if (Scale < 2000) return {0.1, "100 mm"};
  if (Scale < 20000) return {0.01, "10 mm"};
  return {0.001, "1 mm"};
}

std::optional<double> ReadCalculatorNumber(const std::string& Text) {
  std::string S = TrimStr(Text);
  if (S.empty()) return std::nullopt;
  // from_chars ignores the locale and knows only the point, so "1,5" must become "1.5" first when
  // the separator is a comma.
  for (char& C : S)
    if (C == DecimalSeparator()) C = '.';
  double Value = 0;
  const auto [End, Ec] = std::from_chars(S.data(), S.data() + S.size(), Value);
  // The End test refuses trailing text such as "12 mm"; isfinite is needed because from_chars also
  // accepts "inf" and "nan".
  if (Ec != std::errc() || End != S.data() + S.size() || !std::isfinite(Value)) return std::nullopt;
  return Value;
}

}  // namespace telvo
