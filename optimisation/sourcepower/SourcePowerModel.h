#pragma once
// The source-power estimation: per octave band, the sound power level of every source that best
// explains the levels measured at the receivers, given the level each source alone gives at each
// receiver (simulated for 0 dB). One bounded least-squares problem on energies per band, solved
// by the constrained optimiser; then the powers, the predicted receiver levels, the balance of
// total energy and the sensitivity margins of every estimate.
//
// Levels are in dB; minus infinity means "no value" (no measurement, no energy, no estimate).

#include <Eigen/Dense>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Records.h"
#include "optimisation/constrained/ObjectiveFunctions.h"
#include "optimisation/sourcepower/SourcePowerSolver.h"

namespace telvo {

constexpr int32_t SourcePowerBands = 8;  // 63 .. 8000 Hz, numbered 1..8

using TArrOfSPL = std::vector<TSFreqArr>;
// [source position][receiver position]: the band levels of that source alone at that receiver.
using TSouRecSimulatedSPL = std::vector<std::vector<TSFreqArr>>;

// A band array with every entry minus infinity.
TSFreqArr NoLevels();
bool IsNoLevel(double L);  // minus infinity

// The model's callbacks, as the constrained optimiser's objects call them. ObjConstants holds,
// in order: the E × D matrix of start rows, the E × D matrix S of simulated levels, the vector l
// of measured energies, the D × 2D bounds Jacobian [I | −I] and the zero D × D Hessian.
void SourcePowerModel(const Eigen::VectorXd& x, const Eigen::VectorXd& Constants,
                      const constrained::TObjConstants& ObjConstants, Eigen::MatrixXd& M);
double SourcePowerObjective(const Eigen::VectorXd& x, const Eigen::VectorXd& Constants,
                            const constrained::TObjConstants& ObjConstants);
void PowerBoundsConstraint(const Eigen::VectorXd& x, const Eigen::VectorXd& Constants,
                           const constrained::TObjConstants& ObjConstants, Eigen::VectorXd& c);
void PowerBoundsJacobian(const Eigen::VectorXd& x, const Eigen::VectorXd& Constants,
                         const constrained::TObjConstants& ObjConstants, Eigen::MatrixXd& J);
void PowerBoundsHessian(const Eigen::VectorXd& x, const Eigen::VectorXd& v,
                        const Eigen::VectorXd& Constants,
                        const constrained::TObjConstants& ObjConstants, Eigen::MatrixXd& H);
// A (Rows × Cols) with every row v.
void RepeatRowVector(int32_t Cols, int32_t Rows, const Eigen::VectorXd& v, Eigen::MatrixXd& A);

// The problem of one band with the objects it owns.
struct TSourcePowerBandProblem {
  int32_t Band = 1;
  int32_t E = 0;  // receivers with a measured level in the band; 0: nothing to solve
  Eigen::VectorXd Constants;
  Eigen::MatrixXd StartRows, S, Jacobian, Hessian;
  Eigen::VectorXd l;
  constrained::TObjConstants ObjConstants;
  std::unique_ptr<constrained::TObjectiveFunction> Objective;
  std::unique_ptr<constrained::TConstraintFunction> Inequalities;
  TTRConProblem Problem;  // what the solver batch runs
};

// The estimation's data and results; the window fills the inputs and calls the steps in order.
class TSourcePowerEstimate {
 public:
  int32_t SourcesNo = 0;
  int32_t ReceiversNo = 0;
  TArrOfSPL MeasuredSPLatReceivers;  // per receiver position
  TSouRecSimulatedSPL SouRecSPL0;    // per source and receiver position, for 0 dB
  TArrOfSPL StartSourcesPowers;      // per source: 0 dB
  double ReferenceValue = 0.0;
  TSFreqArr ReferenceToMeasShift{};
  TArrOfSPL OptimalSourcePower;  // per source; minus infinity in a band without an estimate
  TArrOfSPL OptimalSimulSPLatReceivers;
  TArrOfSPL OptimalSourcePowerMarginsPLUS, OptimalSourcePowerMarginsMINUS;
  double SA_LimitErrorInObjective = 0.1;
  // Per band (index 0 = band 1): an estimate exists; false for a band no receiver measured and
  // for a band whose solve failed.
  std::vector<bool> BandEstimated;
  // The bands whose solve failed, with the error's text (for the report).
  std::vector<std::pair<int32_t, std::string>> FailedBands;
  std::vector<std::unique_ptr<TSourcePowerBandProblem>> Problems;  // 8 while a run goes

  // Shifts every simulated level by −(gain + EQ level) the source had when it was simulated.
  void NormaliseSimulatedLevels(const std::vector<double>& InitGains,
                                const std::vector<TFreqArr>& InitSourcesPowers);
  // Builds the 8 band problems (the start of estimatePowersThreaded).
  void AssembleProblems();
  // What the solver batch runs for band k + 1: a band without receivers is left as it is.
  TTRConSolverBatch::TSolveFunction SolveFunction() const;
  // After a finished run: margins (when asked), powers, failed bands. Records index 0 = band 1.
  void TakeSolutions(const TArrOfTStateRec& Recs, bool DoSensitivityAnalysis = true);
  void FreeProblems();

  void PredictReceiverLevels(const TArrOfSPL& Powers, TArrOfSPL& Levels) const;
  void BalanceTotalEnergy(TArrOfSPL& Powers, TArrOfSPL& Levels) const;
  // The EQ levels to write into source i with its gain set to 0: the rounded estimate, and in a
  // band without an estimate the level the source had before the run.
  TFreqArr EQToWrite(int32_t i, double InitGain, const TFreqArr& InitEQ) const;
  // The whole run without a window, on NCores threads (0: all): assembly, solve, powers,
  // prediction and balance. Returns false when the run failed in some band (see FailedBands).
  bool EstimateAll(int32_t NCores = 0);

 private:
  void ComputeSensitivityMargins(const TArrOfTStateRec& Recs);
  double FindMarginAlongDirection(const TSourcePowerBandProblem& P, const Eigen::VectorXd& xStar,
                                  double f0, Eigen::VectorXd h) const;
};

// Estimated power for the sources: Round(v·100)·0.01, or −200 below −200 and for NaN.
double RoundedSourceLevel(double v);

}  // namespace telvo
