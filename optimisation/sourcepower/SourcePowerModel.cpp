/*
 * Fits source powers to measured receiver levels, with one least-squares problem on energies per
 * octave band. AssembleProblems turns the level arrays into matrices and callbacks, SolveFunction
 * hands them to the solver batch, and TakeSolutions turns the solved vectors back into dB. The
 * callbacks reach their matrices through untyped pointers into the band problem, so the problems
 * must live until the solves and the margin search are over. Band arrays count from 1, while
 * Problems, solver records and BandEstimated count from 0.
 */
#include "optimisation/sourcepower/SourcePowerModel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace telvo {

using constrained::TObjConstants;
using Eigen::MatrixXd;
using Eigen::VectorXd;

namespace {
constexpr double MinusInf = -std::numeric_limits<double>::infinity();
// The index and the type must agree with the order in which AssembleProblems fills ObjConstants,
// because the cast checks nothing.
const MatrixXd& Mat(const TObjConstants& O, int k) { return *static_cast<const MatrixXd*>(O[k]); }
const VectorXd& Vec(const TObjConstants& O, int k) { return *static_cast<const VectorXd*>(O[k]); }
double Energy(double L) { return std::pow(10.0, L / 10.0); }
}  // namespace

TSFreqArr NoLevels() {
  TSFreqArr A;
  A.Fill(-std::numeric_limits<float>::infinity());
  return A;
}

bool IsNoLevel(double L) { return std::isinf(L) && L < 0; }

// Entry (r, i) is the energy source i brings to receiver r once its power has moved from the start
// value to x[i]. With S = 60, a start of 0 and x = 10 it is 10^7. An S of minus infinity gives 0,
// so a source without a response there adds nothing.
void SourcePowerModel(const VectorXd& x, const VectorXd&, const TObjConstants& O, MatrixXd& M) {
  const MatrixXd& StartRows = Mat(O, 0);
  const MatrixXd& S = Mat(O, 1);
  MatrixXd X;
  RepeatRowVector(static_cast<int32_t>(x.size()), static_cast<int32_t>(S.rows()), x, X);
  M = (0.1 * (S + X - StartRows)).unaryExpr([](double v) { return std::pow(10.0, v); });
}

double SourcePowerObjective(const VectorXd& x, const VectorXd& Constants, const TObjConstants& O) {
  MatrixXd M;
  SourcePowerModel(x, Constants, O, M);
  const VectorXd Diff = M.rowwise().sum() - Vec(O, 2);
  return Constants[3] * Diff.squaredNorm();
}

// Both halves are non-negative exactly when every power lies within −200 to 200 dB: x = 150 gives
// 350 and 50, x = 210 gives 410 and −10.
void PowerBoundsConstraint(const VectorXd& x, const VectorXd&, const TObjConstants&, VectorXd& c) {
  const Eigen::Index D = x.size();
  c.resize(2 * D);
  c.head(D) = x.array() + 200.0;
  c.tail(D) = 200.0 - x.array();
}

void PowerBoundsJacobian(const VectorXd&, const VectorXd&, const TObjConstants& O, MatrixXd& J) {
  J = Mat(O, 3);
}

void PowerBoundsHessian(const VectorXd&, const VectorXd&, const VectorXd&, const TObjConstants& O,
                        MatrixXd& H) {
  H = Mat(O, 4);
}

void RepeatRowVector(int32_t Cols, int32_t Rows, const VectorXd& v, MatrixXd& A) {
  A.resize(Rows, Cols);
  for (int32_t r = 0; r < Rows; ++r) A.row(r) = v.head(Cols).transpose();
}

// Minus infinity is caught by the lower test as well and becomes −200. A value of 83.456 goes
// through 8345.6 and 8346 to 83.46.
double RoundedSourceLevel(double v) {
  if (std::isnan(v) || v < -200.0) return -200.0;
  return std::nearbyint(v * 100.0) * 0.01;
}

// Changes SouRecSPL0 in place, so it must run once per set of read levels; a second call would
// subtract the powers again. A gain of 3 and a band level of 90 turn a simulated 70 into −23.
void TSourcePowerEstimate::NormaliseSimulatedLevels(
    const std::vector<double>& InitGains, const std::vector<TFreqArr>& InitSourcesPowers) {
  for (int32_t i = 0; i < SourcesNo; ++i)
    for (int32_t b = 1; b <= SourcePowerBands; ++b) {
      const double d = -(InitGains[i] + InitSourcesPowers[i][b]);
      for (auto& R : SouRecSPL0[i])
        if (!IsNoLevel(R[b])) R[b] = static_cast<float>(R[b] + d);
    }
}

void TSourcePowerEstimate::AssembleProblems() {
  FreeProblems();
  const int32_t D = SourcesNo;
  for (int32_t b = 1; b <= SourcePowerBands; ++b) {
    auto P = std::make_unique<TSourcePowerBandProblem>();
    P->Band = b;
    double m = MinusInf;
    for (int32_t j = 0; j < ReceiversNo; ++j)
      if (!IsNoLevel(MeasuredSPLatReceivers[j][b]))
        m = std::max(m, double{MeasuredSPLatReceivers[j][b]});
    // A band without any measured level has no problem to solve; its shift stays 0.
    const double Shift = IsNoLevel(m) ? 0.0 : ReferenceValue - m;
    // The shift brings the loudest measured receiver to ReferenceValue. With 0 and a maximum of 80
    // dB it is −80, so the target energies are at most 1 instead of up to 10^8.
    ReferenceToMeasShift[b] = static_cast<float>(Shift);
    std::vector<int32_t> Valid;
    for (int32_t j = 0; j < ReceiversNo; ++j)
      if (!IsNoLevel(MeasuredSPLatReceivers[j][b])) Valid.push_back(j);
    const int32_t E = static_cast<int32_t>(Valid.size());
    P->E = E;
    VectorXd x0(D);
    // ReferenceValue is added to the start and to S alike, so it cancels in the model, and the
    // solved x is the source power plus the shift.
    for (int32_t i = 0; i < D; ++i) x0[i] = StartSourcesPowers[i][b] + ReferenceValue;
    P->Constants = VectorXd::Zero(6);
    P->Constants[0] = D;
    P->Constants[1] = 2.0 * D;
    P->Constants[2] = E;
    P->Constants[3] = E > 0 ? 1.0 / E : 0.0;
    P->S.resize(E, D);
    P->l.resize(E);
    for (int32_t r = 0; r < E; ++r) {
      const int32_t j = Valid[r];
      P->l[r] = Energy(MeasuredSPLatReceivers[j][b] + Shift);
      for (int32_t i = 0; i < D; ++i) P->S(r, i) = SouRecSPL0[i][j][b] + ReferenceValue;
    }
    RepeatRowVector(D, E, x0, P->StartRows);
    // The bounds are linear, so their derivatives are constant: column i is the gradient of x[i] +
    // 200, column D + i that of 200 − x[i].
    P->Jacobian.resize(D, 2 * D);
    P->Jacobian << MatrixXd::Identity(D, D), -MatrixXd::Identity(D, D);
    P->Hessian = MatrixXd::Zero(D, D);
    // These addresses stay valid when P moves into Problems, because the move hands over the
    // pointer and leaves the heap object in place.
    P->ObjConstants = {&P->StartRows, &P->S, &P->l, &P->Jacobian, &P->Hessian};
    if (E > 0) {
      P->Objective = std::make_unique<constrained::TObjectiveFunction>(
          x0, SourcePowerObjective, P->Constants, P->ObjConstants, constrained::TVecFunction{},
          constrained::TMatrixFunction{}, nullptr, 0.001);
      P->Inequalities = std::make_unique<constrained::TConstraintFunction>(
          x0, PowerBoundsConstraint, P->Constants, P->ObjConstants, PowerBoundsJacobian,
          PowerBoundsHessian, 1, 0.001);
    }
    P->Problem.ObjectiveFunction = P->Objective.get();
    P->Problem.INEQConstraint = P->Inequalities.get();
    P->Problem.x0 = x0;
    Problems.push_back(std::move(P));
  }
}

TTRConSolverBatch::TSolveFunction TSourcePowerEstimate::SolveFunction() const {
  std::vector<const TSourcePowerBandProblem*> Bands;
  for (const auto& P : Problems) Bands.push_back(P.get());
  return [Bands](int32_t k, TStateRec& Rec) {
    const TSourcePowerBandProblem& P = *Bands[static_cast<size_t>(k)];
    if (P.E > 0) SolveTRConProblem(P.Problem, Rec);
  };
}

void TSourcePowerEstimate::FreeProblems() { Problems.clear(); }

void TSourcePowerEstimate::TakeSolutions(const TArrOfTStateRec& Recs, bool DoSensitivityAnalysis) {
  OptimalSourcePower.assign(static_cast<size_t>(SourcesNo), NoLevels());
  OptimalSourcePowerMarginsPLUS.assign(static_cast<size_t>(SourcesNo), NoLevels());
  OptimalSourcePowerMarginsMINUS.assign(static_cast<size_t>(SourcesNo), NoLevels());
  BandEstimated.assign(SourcePowerBands, false);
  FailedBands.clear();
  for (int32_t b = 1; b <= SourcePowerBands; ++b) {
    const TSourcePowerBandProblem& P = *Problems[static_cast<size_t>(b - 1)];
    // This test comes before the look at the record, since the batch marks a skipped band as
    // solved although its x was left untouched.
    if (P.E == 0) continue;
    const TStateRec& Rec = Recs[static_cast<size_t>(b - 1)];
    if (!Rec.Solved || static_cast<int32_t>(Rec.x.size()) != SourcesNo) {
      FailedBands.emplace_back(b, Rec.ErrorText.empty() ? "not solved" : Rec.ErrorText);
      continue;
    }
    BandEstimated[static_cast<size_t>(b - 1)] = true;
    // Taking the shift off returns to the scale of the measured levels: x = 12.344 with a shift of
    // −80 gives 92.34.
    for (int32_t i = 0; i < SourcesNo; ++i)
      OptimalSourcePower[i][b] =
          static_cast<float>(std::nearbyint((Rec.x[i] - ReferenceToMeasShift[b]) * 100.0) * 0.01);
  }
  if (DoSensitivityAnalysis) ComputeSensitivityMargins(Recs);
}

void TSourcePowerEstimate::ComputeSensitivityMargins(const TArrOfTStateRec& Recs) {
  for (int32_t b = 1; b <= SourcePowerBands; ++b) {
    if (!BandEstimated[static_cast<size_t>(b - 1)]) continue;
    const TSourcePowerBandProblem& P = *Problems[static_cast<size_t>(b - 1)];
    const auto& x = Recs[static_cast<size_t>(b - 1)].x;
    const VectorXd xStar =
        Eigen::Map<const VectorXd>(x.data(), static_cast<Eigen::Index>(x.size()));
    const double f0 = SourcePowerObjective(xStar, P.Constants, P.ObjConstants);
    for (int32_t i = 0; i < SourcesNo; ++i) {
      const VectorXd h = 0.1 * VectorXd::Unit(SourcesNo, i);
      OptimalSourcePowerMarginsPLUS[i][b] =
          static_cast<float>(FindMarginAlongDirection(P, xStar, f0, h));
      OptimalSourcePowerMarginsMINUS[i][b] =
          static_cast<float>(FindMarginAlongDirection(P, xStar, f0, -h));
    }
  }
}

// Returns how far x can go along h before the objective changes by the fraction Limit. Doubling
// steps reach 0.1, 0.3, 0.7, 1.5 dB and so on until one passes the limit. Ten accepted steps raise
// the step to 102.4, which ends the search with infinity.
double TSourcePowerEstimate::FindMarginAlongDirection(const TSourcePowerBandProblem& P,
                                                      const VectorXd& xStar, double f0,
                                                      VectorXd h) const {
  const double Limit = SA_LimitErrorInObjective;
  auto Objective = [&P](const VectorXd& x) {
    return SourcePowerObjective(x, P.Constants, P.ObjConstants);
  };
  VectorXd e = xStar, f;
  for (;;) {
    f = e + h;
    const double g = Objective(f);
    if (!(std::abs(g - f0) / f0 <= Limit)) break;  // grown past the limit, or unordered
    e = f;
    h *= 2.0;
    if (!(h.norm() <= 100.0)) return std::numeric_limits<double>::infinity();
  }
  // The crossing lies between e, still within the limit, and f. Between 0.7 and 1.5 the loop tries
  // eleven points 0.08 apart and keeps the one whose relative change is closest to Limit.
  const VectorXd s = (f - e) / 10.0;
  double Best = 100000.0;
  int32_t kBest = 0;
  for (int32_t k = 0; k <= 10; ++k) {
    const double t = std::abs(std::abs(Objective(e + k * s) - f0) / f0 - Limit);
    if (!(Best <= t)) {
      Best = t;
      kBest = k;
    }
  }
  return (xStar - (e + kBest * s)).norm();
}

void TSourcePowerEstimate::PredictReceiverLevels(const TArrOfSPL& Powers, TArrOfSPL& Levels) const {
  Levels.assign(static_cast<size_t>(ReceiversNo), NoLevels());
  for (int32_t j = 0; j < ReceiversNo; ++j)
    for (int32_t b = 1; b <= SourcePowerBands; ++b) {
      if (IsNoLevel(MeasuredSPLatReceivers[j][b])) continue;
      double Sum = 0.0;
      for (int32_t i = 0; i < SourcesNo; ++i)
        if (!IsNoLevel(SouRecSPL0[i][j][b]))
          Sum += Energy(double{Powers[i][b]} - StartSourcesPowers[i][b] + SouRecSPL0[i][j][b]);
      // Without an estimated power Sum is 0 and the logarithm gives minus infinity, the mark for
      // no level. Two contributions of 60 dB give 63.01.
      Levels[j][b] = static_cast<float>(10.0 * std::log10(Sum));
    }
}

void TSourcePowerEstimate::BalanceTotalEnergy(TArrOfSPL& Powers, TArrOfSPL& Levels) const {
  for (int32_t b = 1; b <= SourcePowerBands; ++b) {
    double Em = 0.0, Es = 0.0;
    for (int32_t j = 0; j < ReceiversNo; ++j) {
      if (IsNoLevel(MeasuredSPLatReceivers[j][b])) continue;
      Em += Energy(MeasuredSPLatReceivers[j][b]);
      for (int32_t i = 0; i < SourcesNo; ++i)
        if (!IsNoLevel(SouRecSPL0[i][j][b]))
          Es += Energy(double{Powers[i][b]} - StartSourcesPowers[i][b] + SouRecSPL0[i][j][b]);
    }
    // A band without measurements or without estimates has nothing to balance.
    if (!(Em > 0.0 && Es > 0.0 && std::isfinite(Em / Es))) continue;
    // A common dB shift scales the energy of all sources alike, so Levels predicted from these
    // Powers can take the same Delta without a new prediction. A measured total twice the
    // simulated one adds 3.01 dB.
    const double Delta = 10.0 * std::log10(Em / Es);
    for (auto& P : Powers) P[b] = static_cast<float>(P[b] + Delta);
    for (auto& L : Levels) L[b] = static_cast<float>(L[b] + Delta);
  }
}

TFreqArr TSourcePowerEstimate::EQToWrite(int32_t i, double InitGain, const TFreqArr& InitEQ) const {
  TFreqArr EQ;
  for (int32_t b = 1; b <= SourcePowerBands; ++b) {
    // The size test covers a call before TakeSolutions has filled BandEstimated. The fallback
    // folds the old gain into the EQ.
    const bool Estimated = b - 1 < static_cast<int32_t>(BandEstimated.size()) &&
                           BandEstimated[static_cast<size_t>(b - 1)];
    EQ[b] = Estimated ? RoundedSourceLevel(OptimalSourcePower[i][b]) : InitGain + InitEQ[b];
  }
  return EQ;
}

bool TSourcePowerEstimate::EstimateAll(int32_t NCores) {
  AssembleProblems();
  TTRConSolverBatch Batch;
  Batch.Run(SourcePowerBands, SolveFunction(), NCores);
  Batch.Wait();
  TakeSolutions(Batch.ArrOfStateRecs());
  FreeProblems();
  PredictReceiverLevels(OptimalSourcePower, OptimalSimulSPLatReceivers);
  BalanceTotalEnergy(OptimalSourcePower, OptimalSimulSPLatReceivers);
  return FailedBands.empty();
}

}  // namespace telvo
