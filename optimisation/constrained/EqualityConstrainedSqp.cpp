/*
 * Minimises a function under equality constraints by repeating trust-region steps until
 * stop_criteria, asked before each step, returns true. Each pass adds a normal step dn, aimed at
 * the linearised constraints, and a tangential step dt, aimed at the quadratic model, then
 * compares the real change of the merit f + penalty·‖b‖ with the predicted one. That ratio decides
 * whether x moves and steers the trust radius. f, c, b, A, the projections and v belong to the
 * current x and are renewed together after an accepted step.
 */
#include "optimisation/constrained/EqualityConstrainedSqp.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace telvo::constrained {

namespace {

constexpr double PenaltyFactor = 0.3;
constexpr double LargeReductionRatio = 0.9;
constexpr double IntermediaryReductionRatio = 0.3;
constexpr double SufficientReductionRatio = 1e-8;
constexpr double LargeTrustEnlargement = 7.0;
constexpr double IntermediaryTrustEnlargement = 2.0;
constexpr double MaxTrustReduction = 0.5;
constexpr double MinTrustReduction = 0.1;
constexpr double SocThreshold = 0.1;
constexpr double NormalStepTrustShare = 0.8;
constexpr double NormalStepBoxShare = 0.5;
constexpr double MinPredictedConstraintReduction = 1e-16;

double LargestAbs(const Eigen::VectorXd& v) { return v.size() > 0 ? v.cwiseAbs().maxCoeff() : 0.0; }

}  // namespace

void TEqCon_sqp_problem::equalityConstrainedSqp(
    const Eigen::VectorXd& x0, double f0, const Eigen::VectorXd& g0, const Eigen::VectorXd& b0,
    const Eigen::MatrixXd& A0, const TStopWatch& StopWatch, double initial_penalty,
    double initial_trust_radius, TProjectionMethod factorization_method, Eigen::VectorXd step_lb,
    Eigen::VectorXd step_ub, Eigen::VectorXd& x, Tstate& state) {
  constexpr double Inf = std::numeric_limits<double>::infinity();
  const Eigen::Index n = x0.size();
  const Eigen::Index m = b0.size();
  if (step_lb.size() == 0) step_lb = Eigen::VectorXd::Constant(n, -Inf);
  if (step_ub.size() == 0) step_ub = Eigen::VectorXd::Constant(n, Inf);
  const Eigen::VectorXd NormalLb = NormalStepBoxShare * step_lb;
  const Eigen::VectorXd NormalUb = NormalStepBoxShare * step_ub;

  x = x0;
  double trust_radius = initial_trust_radius;
  double penalty = initial_penalty;
  double f = f0;
  Eigen::VectorXd c = g0, b = b0;
  Eigen::MatrixXd A = A0;

  ScalingUpdate(x);
  TProjectionOperators Projections(A, factorization_method);
  Eigen::VectorXd v;
  Projections.LS.call(-c, v);
  lagr_hessUpdate(x, v);
  double optimality = LargestAbs(c + A.transpose() * v);
  double constr_violation = m > 0 ? LargestAbs(b) : 0.0;
  TInfoCG cg_info;
  bool last_iteration_failed = false;

  Eigen::VectorXd dn, dt, Hd, c_t, Sd, x_next, b_next;
  while (!stop_criteria(x, last_iteration_failed, StopWatch, optimality, constr_violation,
                        trust_radius, penalty, cg_info, state)) {
    // Normal step towards the linearised constraints, then the tangential step in their null
    // space within what is left of the trust region.
    dn = doglegNormalStep(A, Projections.Y, b, NormalStepTrustShare * trust_radius, NormalLb,
                          NormalUb);
    lagr_hessCall(dn, Hd);
    c_t = Hd + c;
    const Eigen::VectorXd b_t = Eigen::VectorXd::Zero(m);
    // With radius 1 the normal step is asked to stay within 0.8, which leaves √(1 − 0.64) = 0.6
    // here; max guards the root against a negative argument from rounding.
    const double trust_radius_t =
        std::sqrt(std::max(0.0, trust_radius * trust_radius - dn.squaredNorm()));
    // Shifting the box by dn keeps dn + dt within the original step bounds, and the zero b_t asks
    // dt to leave the linearised constraints as dn left them.
    projectedCgSubproblem(*pointerToLagr_hess, c_t, Projections.Z, Projections.Y, b_t,
                          trust_radius_t, step_lb - dn, step_ub - dn, -1.0, -1, -1, false, dt,
                          cg_info);

    const Eigen::VectorXd d = dn + dt;
    lagr_hessCall(d, Hd);
    const double quadratic_model = 0.5 * Hd.dot(d) + c.dot(d);
    const double linearized_constr_norm = (A * d + b).norm();
    // The floor keeps vpred positive, so the division below stays defined without constraints or
    // when the step gains nothing on them.
    const double vpred =
        std::max(b.norm() - linearized_constr_norm, MinPredictedConstraintReduction);

    const double previous_penalty = penalty;
    // The raised penalty makes predicted_reduction at least 0.3·penalty·vpred: a model increase of
    // 0.7 with vpred 0.5 needs penalty 0.7 / (0.7·0.5) = 2, which predicts −0.7 + 2·0.5 = 0.3.
    if (quadratic_model > 0.0)
      penalty = std::max(penalty, quadratic_model / ((1.0 - PenaltyFactor) * vpred));
    const double predicted_reduction = -quadratic_model + penalty * vpred;
    const double merit = f + penalty * b.norm();

    ScalingCall(d, Sd);
    // The radius and the box limit d before scaling; x moves by the scaled step Sd.
    x_next = x + Sd;
    double f_next = 0.0;
    fun_and_constr(x_next, f_next, b_next);
    double reduction_ratio = (merit - (f_next + penalty * b_next.norm())) / predicted_reduction;

    // Second-order correction against the Maratos effect.
    if (reduction_ratio < SufficientReductionRatio && dn.norm() <= SocThreshold * dt.norm()) {
      Eigen::VectorXd y;
      // The correction starts from the constraint values measured at the trial point and reuses
      // the projections of the current A, so it costs one more evaluation but no factorisation.
      Projections.Y.call(-b_next, y);
      const TSegmentRange Range = segmentBoxRange(d, y, step_lb, step_ub, false);
      ScalingCall(d + Range.tb * y, Sd);
      const Eigen::VectorXd x_soc = x + Sd;
      double f_soc = 0.0;
      Eigen::VectorXd b_soc;
      fun_and_constr(x_soc, f_soc, b_soc);
      const double reduction_ratio_soc =
          (merit - (f_soc + penalty * b_soc.norm())) / predicted_reduction;
      if (Range.intersect && reduction_ratio_soc >= SufficientReductionRatio) {
        x_next = x_soc;
        f_next = f_soc;
        b_next = b_soc;
        reduction_ratio = reduction_ratio_soc;
      }
    }

    const double d_norm = d.norm();
    if (reduction_ratio >= LargeReductionRatio) {
      // max keeps a good but short step from shrinking the region: with radius 1, a step of length
      // 0.1 keeps 1 and a step of length 1 gives 7.
      trust_radius = std::max(trust_radius, LargeTrustEnlargement * d_norm);
    } else if (reduction_ratio >= IntermediaryReductionRatio) {
      trust_radius = std::max(trust_radius, IntermediaryTrustEnlargement * d_norm);
    } else if (reduction_ratio < SufficientReductionRatio) {
      // The worse the ratio, the smaller the radius, held between a tenth and a half of its old
      // value. With radius and d_norm 1, a ratio of 0 halves it, −3 gives about 0.25 and −19 gives
      // 0.1.
      const double new_radius = d_norm * (1.0 - SufficientReductionRatio) / (1.0 - reduction_ratio);
      if (new_radius >= MaxTrustReduction * trust_radius)
        trust_radius *= MaxTrustReduction;
      else if (new_radius >= MinTrustReduction * trust_radius)
        trust_radius = new_radius;
      else
        trust_radius *= MinTrustReduction;
    }

    if (reduction_ratio >= SufficientReductionRatio) {
      x = x_next;
      f = f_next;
      b = b_next;
      // The order matters: A must be new before the projections are rebuilt, those before v, and v
      // before the Hessian update and the optimality measure.
      grad_and_jac(x, c, A);
      ScalingUpdate(x);
      Projections.update(A, factorization_method);
      Projections.LS.call(-c, v);
      lagr_hessUpdate(x, v);
      last_iteration_failed = false;
      optimality = LargestAbs(c + A.transpose() * v);
      constr_violation = m > 0 ? LargestAbs(b) : 0.0;
    } else {
      // x and its data stay as they were, so the penalty raised for the rejected step is withdrawn
      // as well.
      penalty = previous_penalty;
      last_iteration_failed = true;
      // The trial evaluation may have changed a Hessian approximation.
      lagr_hessUpdate(x, v);
    }
  }
}

}  // namespace telvo::constrained
