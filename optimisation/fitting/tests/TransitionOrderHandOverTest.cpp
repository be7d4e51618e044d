// The hand-over from image sources to late rays on the fitting shoebox, order by order: the image
// sources carry each early order's specular share, the rays what was scattered, and together they
// bring what the rays alone bring at transition order 0, so that the transition order moves the
// room's parameters little but does move them.

#include <gtest/gtest.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "calc/BandScattering.h"
#include "calc/response/ReceiverResponse.h"
#include "calc/trace/SourceTracing.h"
#include "optimisation/fitting/tests/FitTestRoom.h"
#include "parameters/ParameterDefinitions.h"
#include "parameters/ParameterDerivation.h"
#include "room/RoomModel.h"
#include "sources/SourceLists.h"

namespace telvo {
namespace {

constexpr int Band = 5;            // 1 kHz
constexpr std::size_t Orders = 6;  // 0 .. 4, and 5 for all above

// The energy of Band per reflection order, image sources and late rays apart.
class TEnergyByOrder : public TReceiverResponse {
 public:
  using TReceiverResponse::TReceiverResponse;
  void AddReflectionFromDirection(TReflData& Refl, const TPt3D& Travel, int LastBand, int FirstBand,
                                  const TReflWallList& Walls, TArrivalKind Kind) override {
    if (FirstBand <= Band && Band <= LastBand) {
      std::array<double, Orders>& To = Kind == TArrivalKind::akLateRay ? Rays : Images;
      To[std::min<std::size_t>(Refl.Order, Orders - 1)] += Refl.Strength[Band];
    }
    TReceiverResponse::AddReflectionFromDirection(Refl, Travel, LastBand, FirstBand, Walls, Kind);
  }
  std::array<double, Orders> Images{}, Rays{};
};

struct TOrderRun {
  std::array<double, Orders> Images{}, Rays{};
  double EDT = 0, C80 = 0, D50 = 0;  // at Band
};

// Retraces the room's source at TransitionOrder and responds at its first receiver.
TOrderRun RunAtOrder(int32_t TransitionOrder) {
  RoomSetup->TransitionOrder = TransitionOrder;
  using enum TFiles;
  SourceList->EraseTelvoFiles({MPtEx, LocalSouDir, His, HisHit, IMSTree, Ill}, 0);
  TTracingRun Trace({}, 2);
  EXPECT_TRUE(Trace.TraceSources(1)) << Trace.ErrorText();
  TResponseOutcome Outcome;
  const std::shared_ptr<const TResponseRun> Run = TResponseRun::FromRoomModel(1, Outcome);
  TOrderRun Out;
  if (Run == nullptr) {
    ADD_FAILURE() << Outcome.Text;
    return Out;
  }
  const TTelvoParametersDefinitions Defs(TParamParserState::ppsCalculateCompact,
                                         RoomFileNameOfKind(TFiles::PcEnergy, 0));
  TParameterDerivation Derivation(Defs);
  TEnergyByOrder R(Run, 0);
  R.RelReceiverPosition = testing::TTraceTestRoom::Internal(TPt3D(5.5, 4.1, 1.2));
  tbb::task_arena Arena(2);
  Arena.execute([&] { Outcome = R.DoAReceiver(Derivation); });
  EXPECT_TRUE(Outcome.Derived()) << Outcome.Text;
  Out.Images = R.Images;
  Out.Rays = R.Rays;
  const std::vector<int32_t> Rows = CalcFreqParamOffSetsOf(Defs, false);
  for (std::size_t p = 0; p < Defs.RoomAcouParameterArray.size(); ++p) {
    const std::string& Name = Defs.RoomAcouParameterArray[p].Name;
    const double V =
        Derivation.ParserResults().FreqParameterResult[static_cast<std::size_t>(Rows[p])][Band];
    if (Name == "EDT") Out.EDT = V;
    if (Name == "C_80") Out.C80 = V;
    if (Name == "D_50") Out.D50 = V;
  }
  return Out;
}

TEST(TransitionOrderHandOver, EachEarlyOrderArrivesOnceSplitIntoItsSpecularAndScatteredShares) {
  // The 8 x 6 x 3 m box whose faces scatter 0.3 (0.4 at 1 kHz by the frequency rule). Its faces
  // are metres wide, so at 1 kHz they reflect all but the 0.4 specularly: each order n up to the
  // transition order comes 0.6^n from its image sources (the box's few paths are all found up to
  // order 3) and the rest from the rays. Without the faces' sizes the size-dependent scattering
  // took every face for a point: the image sources brought a millionth of their share and the
  // rays all of it, and the parameters did not move with the transition order at all.
  testing::TFitTestRoom Room;
  ASSERT_EQ(WallWidths.size(), 6u);
  TFreqArr s{};
  BandScatteringCoefficients(Band, Band, s, 0.3f);
  ASSERT_NEAR(s[Band], 0.4, 1e-6);
  const TOrderRun RaysAlone = RunAtOrder(0);
  EXPECT_EQ(RaysAlone.Images[1] + RaysAlone.Images[2], 0);
  for (const int32_t T : {1, 2, 4}) {
    SCOPED_TRACE(T);
    const TOrderRun Hybrid = RunAtOrder(T);
    for (std::size_t n = 1; n < Orders - 1; ++n) {
      SCOPED_TRACE(n);
      const double Total = Hybrid.Images[n] + Hybrid.Rays[n];
      // Nothing counted nowhere or twice: within the rays' noise of what they bring alone.
      EXPECT_NEAR(10 * std::log10(Total / RaysAlone.Rays[n]), 0, 0.3);
      if (static_cast<int32_t>(n) > T) {
        EXPECT_EQ(Hybrid.Images[n], 0);
      } else if (n <= 3) {
        EXPECT_NEAR(Hybrid.Images[n] / Total, std::pow(1 - s[Band], n), 0.03);
      }
    }
    // A lossless hand-over moves the parameters within a tenth of a just-noticeable difference,
    // but it moves them.
    EXPECT_NEAR(Hybrid.EDT, RaysAlone.EDT, 0.005 * RaysAlone.EDT);
    EXPECT_NEAR(Hybrid.C80, RaysAlone.C80, 0.1);
    EXPECT_NEAR(Hybrid.D50, RaysAlone.D50, 0.005);
    EXPECT_NE(Hybrid.C80, RaysAlone.C80);
  }
}

}  // namespace
}  // namespace telvo
