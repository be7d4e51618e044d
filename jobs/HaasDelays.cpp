/*
 * Sets the delay and gain of a job's secondary point sources against a primary one.
 * RunHaasCalculation does the checks and questions first, then passes each active secondary to
 * HaasForSecondary, which only computes, and stores the result in the source. Delay and gain
 * belong to the source and not to the job, so a run for one job also affects the other jobs that
 * use the same sources. The lists are saved once, after the loop.
 */
#include "jobs/HaasDelays.h"

#include <cmath>
#include <memory>
#include <numbers>

#include "calc/RayProcs.h"
#include "core/MathHelpers.h"
#include "core/MessageDlg.h"
#include "jobs/JobList.h"
#include "room/RoomData.h"
#include "room/RoomModel.h"
#include "sources/SourceLists.h"
#include "sources/SourceSpectrum.h"
#include "sources/Sourcedf.h"

namespace telvo {

namespace {

// The linear power of the chosen band, or the mean of the eight.
double BandPower(const TSFreqArr& P, int32_t Band) {
  // Averaging is done on linear powers, before any logarithm, so a strong band outweighs the weak
  // ones.
  if (Band >= 1 && Band <= 8) return P[Band];
  double Sum = 0;
  for (int b = 1; b <= 8; ++b) Sum += P[b];
  return Sum / 8;
}

TSFreqArr PowersTowards(const TAbstractSourceObj& S, const TPt3D& From, const TPt3D& To) {
  const std::unique_ptr<TAbstractSourceSpectrum> Spectrum = S.CreateSpectrumObj();
  if (!Spectrum) return TSFreqArr{};
  return Spectrum->Get(To - From);
}

}  // namespace

// Equal counts mean that no other kind of source is active: 3 point sources among 3 active ones
// pass, 3 among 4 do not, and neither does a single one.
bool IsHaasEligibleJob(const TSourceList& Sources, int32_t JobNo) {
  const int Points = Sources.ActivePointSourcesThisJob(JobNo);
  return Points > 1 && Points == Sources.ActiveSourcesThisJob(JobNo);
}

std::vector<int32_t> HaasEligibleJobs(const TSourceList& Sources) {
  std::vector<int32_t> Jobs;
  for (int32_t J = 1; J <= MaxJobs; ++J)
    if (IsHaasEligibleJob(Sources, J)) Jobs.push_back(J);
  return Jobs;
}

THaasSecondary HaasForSecondary(const THAASData& Data, const TAPointSourceObj& P, const TAPointSourceObj& S,
                                const TRayGeometry* Geometry, double SpeedOfSound) {
  THaasSecondary Out;
  const TPt3D Pp = P.GetRelPosition(), Ps = S.GetRelPosition();
  const double a = S.Azimuth * std::numbers::pi / 180.0, r = Data.NearZoneRadius;
  // The point lies along the source's azimuth in the horizontal plane, at the source's own height;
  // a vertical aim plays no part. With azimuth 90 and radius 2 it is 2 m further along y.
  TPt3D R(Ps.x + r * std::cos(a), Ps.y + r * std::sin(a), Ps.z);
  if (Geometry != nullptr) {
    TDoubleReflPath Hit;
    double Dist = 0;
    // A ray straight down finds the surface below, and the receiver height counts from there.
    // Without a hit the point stays at the source's height.
    if (Geometry->FindNextWallHit(-1, R, TPt3D(0, 0, -1), Hit, Dist)) R.z = Hit.EndPt.z + Data.ReceiverHeight;
  }
  Out.ListeningPoint = R;
  const double dp = Distance(R, Pp), ds = Distance(R, Ps);
  // Example: 20 m to the primary, 2 m to the secondary, 343 m/s, 15 ms extra and an undelayed
  // primary give 18 * 1000 / 343 + 15, about 67.5 ms.
  Out.Delay = (dp - ds) * 1000.0 / SpeedOfSound + Data.SecSourceExtraDelay + P.Delay;
  // A source cannot play before its signal, so a negative delay becomes 0, and the chosen time gap
  // is then not reached.
  if (Out.Delay < 0) Out.Delay = 0;
  // The secondary's band powers without its own gain: the gain is what is being found.
  std::unique_ptr<TNumberedItemObj> Clone(static_cast<TNumberedItemObj*>(TyqStreamable::CreateClone(S).release()));
  auto& Unity = static_cast<TAPointSourceObj&>(*Clone);
  Unity.Gain = 0;
  const double lp = BandPower(PowersTowards(P, Pp, R), Data.HAASBand);
  const double ls = BandPower(PowersTowards(Unity, Ps, R), Data.HAASBand);
  // The limit keeps the logarithms away from zero power. Below it Gain stays 0, and the caller
  // stores that 0 and names the source in its last message.
  if (lp > 1e-5 && ls > 1e-5) {
    // Each bracket is a direct level at the listening point, power less distance loss. With equal
    // powers, 20 m and 2 m the difference is -20 dB, and 5 dB extra gives a gain of -15 dB.
    Out.Gain = (10 * std::log10(lp) - 20 * std::log10(dp)) - (10 * std::log10(ls) - 20 * std::log10(ds)) +
               Data.SecSourceExtraLevel;
  } else {
    Out.LevelFailed = true;
  }
  return Out;
}

bool RunHaasCalculation(const THAASData& Data, int32_t JobNo, int PrimaryIndex) {
  if (SourceList == nullptr || ReceiverList == nullptr || RoomData == nullptr) return false;
  TSourceList& Sources = *SourceList;
  if (!Sources.DirectivityAssignedAndInsideRoom(JobNo)) {
    ShowMessageDlg(
        "Unable to locate ome or some of the directivity files assigned to the active point sources!\r\n or some "
        "of the sources are outside the room!\r\nCheck the point sources and try again before running the HAAS "
        "utility!",
        TMsgDlgType::mtError, mbOK);
    return false;
  }
  auto* Primary = dynamic_cast<TAPointSourceObj*>(Sources.Source(PrimaryIndex));
  if (Primary == nullptr) return false;

  // Jobs with an active point source whose results exist: those results may go.
  std::vector<bool> HasResults(static_cast<std::size_t>(Sources.GetCount()), false);
  for (int i = 0; i < Sources.GetCount(); ++i) {
    if (!Sources.IsAPointSource(i)) continue;
    int64_t RoomSize = 0, CalcSize = 0, ResultSize = 0;
    int32_t RoomCount = 0, CalcCount = 0, ResultCount = 0;
    Sources.GetTelvoFileSizes(JobResultKinds, Sources.Source(i)->Number, RoomSize, RoomCount, CalcSize, CalcCount,
                              ResultSize, ResultCount);
    HasResults[static_cast<std::size_t>(i)] = ResultCount > 0;
  }
  // Every job with an affected source is named, not just JobNo. The inner break lists a job once,
  // so jobs 1 and 4 give " 1, 4".
  std::string Jobs;
  for (int32_t J = 1; J <= MaxJobs; ++J)
    for (int i = 0; i < Sources.GetCount(); ++i)
      if (HasResults[static_cast<std::size_t>(i)] && Sources.IsAnActivePointSource(J, i)) {
        Jobs += (Jobs.empty() ? " " : ", ") + std::to_string(J);
        break;
      }
  if (!Jobs.empty() &&
      ShowMessageDlg("Calculate HAAS delays and levels?  - any results for job:" + Jobs + " will be deleted",
                     TMsgDlgType::mtConfirmation, mbYes | mbCancel) != mrYes)
    return false;
  // New receivers make the multi-point results stale: the same question as every new receiver.
  bool AddReceivers = Data.AddReceiversToReceiverList;
  // Declining this question only drops the new receivers; the delays and gains are still
  // calculated.
  if (AddReceivers &&
      Sources.ConfirmOverwriteCalcAndResultFiles(MultiResultKinds, 0, "Add HAAS receivers to receiver list?",
                                                 TconfOvrWriteFiles::confOnFileErase) != mrYes)
    AddReceivers = false;

  const TRayGeometry Geometry = TRayGeometry::FromRoomModel();
  // The primary is switched on in this job even if it was inactive; the loop then passes over it
  // by its index.
  Primary->Active[static_cast<std::size_t>(JobNo)] = true;
  std::string Failed;
  for (int i = 0; i < Sources.GetCount(); ++i) {
    if (i == PrimaryIndex || !Sources.IsAnActivePointSource(JobNo, i)) continue;
    auto* S = dynamic_cast<TAPointSourceObj*>(Sources.Source(i));
    if (S == nullptr) continue;
    Sources.EraseTelvoFiles(JobResultKinds, S->Number);
    const THaasSecondary H = HaasForSecondary(Data, *Primary, *S, &Geometry, RoomData->SpeedOfSound);
    S->Delay = H.Delay;
    S->Gain = H.Gain;
    if (H.LevelFailed) Failed += std::to_string(S->Number) + ", ";
    if (AddReceivers) {
      int32_t Number = 1;
      ReceiverList->GetUserNumberToAdd(Number);
      auto R = TNumberedItemObj::createNew<TReceiverPositionObj>(Number);
      R->Description = "HAAS receiver in front of source number <" + std::to_string(S->Number) + ">";
      // The listening point is relative to the room's minimum corner, so the corner is added to
      // get an absolute position: x 4.5 with a corner at -2 becomes 2.5.
      const TPt3D A = H.ListeningPoint + RoomData->RoomBoxMin;
      R->AbsPosition = TPt3D(static_cast<double>(RoundToDigits(3, A.x)), static_cast<double>(RoundToDigits(3, A.y)),
                             static_cast<double>(RoundToDigits(3, A.z)));
      // The text is copied first because the call below moves R away, and the order in which
      // arguments are evaluated is not fixed.
      const std::string Description = R->Description;
      ReceiverList->AddNumberedItem(Description, std::move(R));
    }
  }
  ReceiverList->Save();
  Sources.Save();
  NotifySourcesChanged();
  if (!Failed.empty())
    ShowMessageDlg("Levels for some sources: " + Failed + "could not be calculated." + "\n\r" +
                       " probably these sourses or the primary source emits no energy in some octave band(s)." +
                       "\n\r" + " try to chose another frequency band (or average) for the HAAS calibration.",
                   TMsgDlgType::mtError, mbOK);
  return true;
}

}  // namespace telvo
