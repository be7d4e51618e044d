#pragma once
// Models the formvale tests share.

#include <initializer_list>
#include <string>
#include <utility>

#include "formvale/ExtrusionModel.h"

namespace telvo::formvale::testing {

inline TSurface MakeSurface(const std::string& Name, std::initializer_list<std::pair<float, float>> Points,
                            float Height = 0, int32_t Layer = 0) {
  TSurface S;
  S.Description = Name;
  S.Properties.Height = Height;
  S.Properties.LayerNo = Layer;
  for (const auto& [X, Y] : Points) {
    TPt2D P;
    P.x = X;
    P.y = Y;
    S.Points.push_back(P);
  }
  return S;
}

// One room of 4 m by 3 m in the XY plane, 2.5 m high, on the Blue layer.
inline TExtrusionModel WorkedExample() {
  TExtrusionModel M;
  M.Surfaces = {MakeSurface("Room", {{0, 0}, {4, 0}, {4, 3}, {0, 3}}, 2.5f)};
  return M;
}

}  // namespace telvo::formvale::testing
