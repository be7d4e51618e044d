/*
 * Wraps the shared calculation parameters for the tests and builds sample layers to run them on.
 * The look-ups read the same parameter object, so an index from NearestIndex and a vector from
 * Angle both fit its frequency grid.
 */
#pragma once
// What the wall-construction tests share: grid look-ups and a layer of every type.

#include <cmath>
#include <memory>
#include <vector>

#include "materials/walls/FluidLayers.h"
#include "materials/walls/LumpedLayers.h"
#include "materials/walls/PlateLayers.h"
#include "materials/walls/WallConstruction.h"

namespace telvo::wall_tests {

inline const TImpCalcParameters& Grid() { return ImpCalcParameters(); }
inline double Z0() { return Z0Air(); }
inline double C0() { return AirSoundSpeedValue(); }

// The grid index whose frequency lies nearest to f.
inline int NearestIndex(double f) {
  // Distance is measured on a logarithmic scale, so f and the grid frequencies must be positive.
  // Between 100 and 200, a request for 141 picks 100, since ln(141/100) = 0.344 is less than
  // ln(200/141) = 0.350. A tie keeps the lower index.
  const TRealVector& F = Grid().FrequencyVector;
  int Best = 0;
  for (int i = 1; i < static_cast<int>(F.size()); ++i)
    if (std::abs(std::log(F[i] / f)) < std::abs(std::log(F[Best] / f))) Best = i;
  return Best;
}

// The same angle is repeated for each grid frequency, with a zero imaginary part.
inline TCplxVector Angle(double Radians) {
  return TCplxVector(static_cast<std::size_t>(Grid().FrequencyCount), TComplex(Radians, 0));
}

// One layer of every type with parameters away from the formula reader's defaults.
inline std::vector<std::unique_ptr<TLayer>> OneOfEachType(const TCplxVector& Theta) {
  std::vector<std::unique_ptr<TLayer>> L;
  L.push_back(std::make_unique<TMediumLayer>(Theta, 2.5, 900, mGeneric, 0.03, "gas"));
  L.push_back(std::make_unique<TPorousLayer>(Theta, 12000, 0.04, "wool"));
  L.push_back(std::make_unique<TPerforatedPlateJB>(0.002, 0.05, 0.003, "JB plate"));
  L.push_back(std::make_unique<TRectangleSlotPlate>(0.002, 0.02, 0.03, 0.05, false, 0.012, "slots"));
  L.push_back(std::make_unique<TStiffMembrane>(Theta, true, 0, 0, 700, 4e9, 0.25, 0.02, 0.012, "board"));
  L.push_back(std::make_unique<TAdvancedMembrane>(Theta, 800, 3e9, 0.28, 0.015, 0.009, "sheet"));
  L.push_back(std::make_unique<TPorousFacing>(0.8, 120, 50000, 1.2, 0.0005, "fleece"));
  // Fabric resistance is no constructor argument, so it is set before the pointer is moved into
  // the list.
  auto Slots = std::make_unique<TLongSlottedPlate>(0.003, 0.025, 0.016, "battens");
  Slots->SetFabricResistance(60);
  L.push_back(std::move(Slots));
  auto Simple = std::make_unique<TSimplePerforatedPlate>(0.006, 0.08, 0.01, "holes");
  Simple->SetFabricResistance(40);
  L.push_back(std::move(Simple));
  L.push_back(std::make_unique<TPerforatedPlate>(0.008, 0.024, 0.03, 0.0125, "lattice"));
  L.push_back(std::make_unique<TMembrane>(150, 600, 0.0008, "foil"));
  L.push_back(std::make_unique<TPerforatedPlateMaa>(0.0004, 0.01, 0.0006, "micro"));
  return L;
}

}  // namespace telvo::wall_tests
