/*
 * Serves values and derivatives of the objective and the constraints from caches, each tied to one
 * stored point. A request first compares its point with the stored one; a difference runs moveTo,
 * which clears the flags, and the ensure methods then evaluate only what is stale. Evaluations
 * build on each other, so a gradient request also leaves the function value current. With a
 * HessianApp the objective does more on a move: it updates the approximation at once from the old
 * and new gradients.
 */
#include "optimisation/constrained/ObjectiveFunctions.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

namespace telvo::constrained {

namespace {

constexpr double Eps = std::numeric_limits<double>::epsilon();
constexpr double Inf = std::numeric_limits<double>::infinity();

bool IsNewPoint(const Eigen::VectorXd& Stored, const Eigen::VectorXd& Given) {
  // Sizes are compared first because Eigen cannot compare arrays of different length. Equality is
  // exact, and a NaN component makes a point count as new every time.
  return Stored.size() != Given.size() || (Stored.array() != Given.array()).any();
}

double FdStepFor(double xi) {
  // The basic step is about 0.00145, so x_i = 100 is shifted by about 0.145. At zero a relative
  // step would vanish, and the differences divide by it.
  return std::abs(xi) < Eps ? ObjectiveFdStep() : ObjectiveFdStep() * std::abs(xi);
}

}  // namespace

double ObjectiveFdStep() {
  static const double Step = 0.25 * std::pow(Eps, 1.0 / 7.0);
  return Step;
}

void fdGradient(const TRefToRealFunction& Fun, const Eigen::VectorXd& x, Eigen::VectorXd& g) {
  const Eigen::Index n = x.size();
  g.resize(n);
  Eigen::VectorXd Work = x;
  for (Eigen::Index i = 0; i < n; ++i) {
    const double h = FdStepFor(x[i]);
    Work[i] = x[i] - h;
    const double fMinus = Fun(Work);
    Work[i] = x[i] + h;
    const double fPlus = Fun(Work);
    // Restoring from x, not by subtracting h, keeps rounding errors out of the evaluations for
    // later components.
    Work[i] = x[i];
    g[i] = (fPlus - fMinus) * 0.5 / h;
  }
}

void fdGradientAndHessian(const TRefToRealFunction& Fun, const Eigen::VectorXd& x,
                          Eigen::VectorXd& g, Eigen::MatrixXd& H) {
  const Eigen::Index n = x.size();
  g.resize(n);
  H.resize(n, n);
  Eigen::VectorXd h(n), fMinus(n), fPlus(n);
  Eigen::VectorXd Work = x;
  const double f0 = Fun(Work);
  for (Eigen::Index i = 0; i < n; ++i) {
    h[i] = FdStepFor(x[i]);
    Work[i] = x[i] - h[i];
    fMinus[i] = Fun(Work);
    Work[i] = x[i] + h[i];
    fPlus[i] = Fun(Work);
    Work[i] = x[i];
    g[i] = (fPlus[i] - fMinus[i]) * 0.5 / h[i];
  }
  // Reuses the gradient's values: for x² at 1 with h = 0.1 they are 0.81 and 1.21, giving (0.81 +
  // 1.21 − 2) / 0.01 = 2.
  for (Eigen::Index i = 0; i < n; ++i) H(i, i) = (fMinus[i] + fPlus[i] - 2.0 * f0) / (h[i] * h[i]);
  for (Eigen::Index i = 0; i < n; ++i) {
    for (Eigen::Index j = i + 1; j < n; ++j) {
      Work[i] = x[i] + h[i];
      Work[j] = x[j] + h[j];
      const double fij = Fun(Work);
      Work[i] = x[i];
      Work[j] = x[j];
      // For x₁·x₂ at (1, 1) with both steps 0.1 this is (1 + 1.21 − 1.1 − 1.1) / 0.01 = 1; one
      // value fills both halves of the matrix.
      H(i, j) = H(j, i) = (f0 + fij - fPlus[i] - fPlus[j]) / (h[i] * h[j]);
    }
  }
}

// ---- objective ----

TObjectiveFunction::TObjectiveFunction(const Eigen::VectorXd& x0, TObjFunc _fun,
                                       const Eigen::VectorXd& _Constants,
                                       const TObjConstants& _ObjConstants, TVecFunction _grad_ana,
                                       TMatrixFunction _hess_ana,
                                       std::unique_ptr<TFullHessianUpdateStrategy> _HessianApp,
                                       double _FD_step)
    : n(static_cast<int>(x0.size())),
      x(x0),
      g(Eigen::VectorXd::Zero(x0.size())),
      H(Eigen::MatrixXd::Zero(x0.size(), x0.size())),
      ObjFun(std::move(_fun)),
      Constants(_Constants),
      ObjConstants(_ObjConstants),
      grad_ana(std::move(_grad_ana)),
      hess_ana(std::move(_hess_ana)),
      HessianApp(std::move(_HessianApp)),
      FD_step(_FD_step),
      x_prev(Eigen::VectorXd::Constant(x0.size(), Inf)),
      g_prev(Eigen::VectorXd::Constant(x0.size(), Inf)) {
  // The wrapper captures this, so the object must stay where it was built. It has to be set before
  // ensureFun, which calls it, and it also counts the calls made for finite differences.
  ObjFunWrapper = [this](const Eigen::VectorXd& Point) {
    const double Value = ObjFun(Point, Constants, ObjConstants);
    ++nfev;
    return Value;
  };
  ensureFun();
  // The initial matrix is taken without an update: x_prev and g_prev are still infinite, and
  // differences from them would ruin the approximation.
  if (HessianApp) {
    ensureGrad();
    HessianApp->get_matrix(H);
    H_updated = true;
  }
}

double TObjectiveFunction::fun(const Eigen::VectorXd& x_new) {
  if (IsNewPoint(x, x_new)) moveTo(x_new);
  ensureFun();
  return f;
}

void TObjectiveFunction::grad(const Eigen::VectorXd& x_new, Eigen::VectorXd& res) {
  if (IsNewPoint(x, x_new)) moveTo(x_new);
  ensureGrad();
  res = g;
}

void TObjectiveFunction::grad_and_hess(const Eigen::VectorXd& x_new, Eigen::VectorXd& g_out,
                                       Eigen::MatrixXd& H_out) {
  if (IsNewPoint(x, x_new)) moveTo(x_new);
  if (!(g_updated && H_updated)) {
    evalGradAndHess();
    g_updated = H_updated = true;
  }
  g_out = g;
  H_out = H;
}

void TObjectiveFunction::moveTo(const Eigen::VectorXd& x_new) {
  if (HessianApp) {
    // The gradient at the old point must be ready before x is overwritten, or the update would
    // lack its g_prev. Even a plain fun request at a new point therefore costs a gradient there,
    // and a move back to an earlier point feeds the approximation another pair.
    ensureGrad();
    x_prev = x;
    g_prev = g;
    x = x_new;
    f_updated = g_updated = H_updated = false;
    ensureHess();
  } else {
    x = x_new;
    f_updated = g_updated = H_updated = false;
  }
}

void TObjectiveFunction::evalFun() { f = ObjFunWrapper(x); }

void TObjectiveFunction::evalGrad() {
  ensureFun();
  if (grad_ana) {
    grad_ana(x, Constants, ObjConstants, g);
    ++ngev;
  } else {
    fdGradient(ObjFunWrapper, x, g);
  }
}

void TObjectiveFunction::evalQuasiNewtonHess() {
  ensureGrad();
  HessianApp->update(x - x_prev, g - g_prev);
  HessianApp->get_matrix(H);
  H_updated = true;
}

void TObjectiveFunction::evalGradAndHess() {
  ensureFun();
  if (grad_ana && hess_ana) {
    grad_ana(x, Constants, ObjConstants, g);
    ++ngev;
    hess_ana(x, Constants, ObjConstants, H);
    ++nhev;
  } else if (HessianApp) {
    if (grad_ana) {
      grad_ana(x, Constants, ObjConstants, g);
      ++ngev;
    } else {
      fdGradient(ObjFunWrapper, x, g);
    }
    HessianApp->update(x - x_prev, g - g_prev);
    HessianApp->get_matrix(H);
  } else {
    // Without both analytic callbacks and without an approximation, g and H come from the same set
    // of function values.
    fdGradientAndHessian(ObjFunWrapper, x, g, H);
  }
  H_updated = true;
}

void TObjectiveFunction::ensureFun() {
  if (!f_updated) evalFun();
  // Set after the evaluation, so a callback that throws leaves the value stale and the next
  // request tries again.
  f_updated = true;
}

void TObjectiveFunction::ensureGrad() {
  if (!g_updated) evalGrad();
  g_updated = true;
}

void TObjectiveFunction::ensureHess() {
  if (!H_updated) {
    if (HessianApp)
      evalQuasiNewtonHess();
    else
      evalGradAndHess();
  }
  H_updated = true;
}

// ---- constraints ----

TConstraintFunction::TConstraintFunction(const Eigen::VectorXd& x0, TVecFunction _fun,
                                         const Eigen::VectorXd& _Constants,
                                         const TObjConstants& _ObjConstants,
                                         TMatrixFunction _grad_ana, TvHessFunction _vHess_ana,
                                         int _FD_order, double _FD_step)
    : n_vars(static_cast<int>(x0.size())),
      x(x0),
      constr_fun(std::move(_fun)),
      Constants(_Constants),
      ObjConstants(_ObjConstants),
      grad_ana(std::move(_grad_ana)),
      vhess_ana(std::move(_vHess_ana)),
      FD_step(_FD_step),
      FD_order(_FD_order) {
  // One uncounted call learns the number of constraints.
  Eigen::VectorXd Probe;
  constr_fun(x, Constants, ObjConstants, Probe);
  n_con = static_cast<int>(Probe.size());
  // These sizes depend on the probe; ensureConstr then makes the first counted call.
  v = Eigen::VectorXd::Ones(n_con);
  c = Eigen::VectorXd::Zero(n_con);
  g = Eigen::MatrixXd::Zero(n_vars, n_con);
  vH = Eigen::MatrixXd::Zero(n_vars, n_vars);
  ensureConstr();
}

void TConstraintFunction::moveTo(const Eigen::VectorXd& x_new) {
  x = x_new;
  c_updated = g_updated = vH_updated = false;
}

void TConstraintFunction::constr(const Eigen::VectorXd& x_new, Eigen::VectorXd& res) {
  if (IsNewPoint(x, x_new)) moveTo(x_new);
  ensureConstr();
  res = c;
}

void TConstraintFunction::grad(const Eigen::VectorXd& x_new, Eigen::MatrixXd& res) {
  if (IsNewPoint(x, x_new)) moveTo(x_new);
  ensureJac();
  res = g;
}

void TConstraintFunction::vHess(const Eigen::VectorXd& x_new, const Eigen::VectorXd& v_new,
                                Eigen::MatrixXd& res) {
  if (IsNewPoint(x, x_new)) moveTo(x_new);
  if (IsNewPoint(v, v_new)) {
    // New weights affect only vH; c and g depend on x alone and stay valid.
    v = v_new;
    vH_updated = false;
  }
  ensureVHess();
  res = vH;
}

void TConstraintFunction::evalConstr() {
  constr_fun(x, Constants, ObjConstants, c);
  ++constr_nfev;
}

void TConstraintFunction::evalJac() {
  ensureConstr();
  if (grad_ana) {
    grad_ana(x, Constants, ObjConstants, g);
    ++constr_ngev;
  } else {
    fdConstraintJacobian();
  }
}

void TConstraintFunction::evalVHess() {
  // Brings c and g to the same x first, even when the missing callback then throws.
  ensureJac();
  if (!vhess_ana)
    throw std::logic_error(
        "numerical vd2c not developed jet: the constraint needs an analytic weighted Hessian.");
  vhess_ana(x, v, Constants, ObjConstants, vH);
  ++constr_nhev;
}

void TConstraintFunction::ensureConstr() {
  if (!c_updated) evalConstr();
  c_updated = true;
}

void TConstraintFunction::ensureJac() {
  if (!g_updated) evalJac();
  g_updated = true;
}

void TConstraintFunction::ensureVHess() {
  if (!vH_updated) evalVHess();
  vH_updated = true;
}

Eigen::VectorXd TConstraintFunction::valuesAt(const Eigen::VectorXd& Point) {
  Eigen::VectorXd Values;
  // Works on a shifted point, so it leaves the cached c and its flag untouched.
  constr_fun(Point, Constants, ObjConstants, Values);
  ++constr_nfev;
  return Values;
}

Eigen::VectorXd TConstraintFunction::fdConstraintColumn(int i) {
  const double h = FD_step;
  auto Shifted = [&](double t) {
    Eigen::VectorXd Point = x;
    Point[i] += t;
    return valuesAt(Point);
  };
  // For x³ at 1 with h = 1, whose derivative is 3, order 2 gives (8 − 0) / 2 = 4, order 4 gives
  // −28/12 + 8·2/3 = 3 and the forward difference gives 8 − 1 = 7.
  if (FD_order == 2) return (Shifted(h) - Shifted(-h)) * 0.5 / h;
  if (FD_order == 4)
    return ((Shifted(-2.0 * h) - Shifted(2.0 * h)) * (1.0 / 12.0) +
            (Shifted(h) - Shifted(-h)) * (2.0 / 3.0)) /
           h;
  // Orders other than 2 and 4 end here. This reads the cached c, which evalJac has made current,
  // and so needs one call per variable against two or four.
  return (Shifted(h) - c) / h;
}

void TConstraintFunction::fdConstraintJacobian() {
  g.resize(n_vars, n_con);
  for (int i = 0; i < n_vars; ++i) g.row(i) = fdConstraintColumn(i).transpose();
}

}  // namespace telvo::constrained
