// Box clipping keeps every surface that touches the box: one lying in a face of the box stays,
// one just beyond that face goes. All six faces, so that a comparison made inclusive on any of
// them shows.

#include <gtest/gtest.h>

#include <memory>

#include "cadreader/DxfCornerList.h"
#include "cadreader/ReadDxf.h"

using namespace telvo;
using namespace telvo::cadreader;

namespace {

TEST(CadBoxClipping, SurfaceInAFaceStaysAndOneBeyondItGoes) {
  // The box from (-1, -2, 0) to (5, 2, 3); each case a square parallel to one face at Value on
  // axis Axis, well inside the box along the other two axes.
  struct TCase {
    int Axis;
    double Value;
    bool Kept;
  };
  const TCase Cases[] = {{0, -1, true}, {0, -1.5, false}, {0, 5, true}, {0, 5.5, false},
                         {1, -2, true}, {1, -2.5, false}, {1, 2, true}, {1, 2.5, false},
                         {2, 0, true},  {2, -0.5, false}, {2, 3, true}, {2, 3.5, false}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(::testing::Message() << "axis " << C.Axis << " at " << C.Value);
    TImportOptions Options;
    Options.BoxClipping = true;
    Options.MinMaxBox = {{-1, -2, 0}, {5, 2, 3}};
    uint8_t Canceled = 0;
    TReadDxf R(Options, &Canceled, TImportEvents{});
    R.DxfCornerList = std::make_unique<TDxfCornerList>(0.01, 1);
    // Spans inside the box: x 0 .. 4, y -1 .. 1, z 1 .. 2.
    const double Lo[3] = {0, -1, 1}, Hi[3] = {4, 1, 2};
    const int U = (C.Axis + 1) % 3, V = (C.Axis + 2) % 3;
    TIndexedPolygon P;
    for (const auto& [u, v] : {std::pair{Lo[U], Lo[V]}, std::pair{Hi[U], Lo[V]},
                               std::pair{Hi[U], Hi[V]}, std::pair{Lo[U], Hi[V]}}) {
      double Q[3];
      Q[C.Axis] = C.Value;
      Q[U] = u;
      Q[V] = v;
      P.CornerNumberArr.push_back(R.DxfCornerList->AddPointInMetresIfNotThere({Q[0], Q[1], Q[2]}));
    }
    R.IndexedPolygons.AddPolygon(P);
    R.RemoveSurfacesOutsideBox();
    EXPECT_EQ(R.IndexedPolygons.Count(), C.Kept ? 1 : 0);
    EXPECT_NE(R.ReportString.find(std::string("Surfaces removed outside target volume:\t") +
                                  (C.Kept ? "0" : "1")),
              std::string::npos);
  }
}

}  // namespace
