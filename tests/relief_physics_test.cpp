// Surface-relief interfaces inside whole stacks, checked against independent models: the plane
// interface of a homogeneous stack, the staircase of lamellar layers that samples the same relief,
// and energy conservation.
#include "solver/stack.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "solver/constants.hpp"

namespace vexint {
namespace {

// One entry of a stack, from the substrate upwards.
struct Entry {
    enum Kind { homog, lamellar, relief } kind;
    std::vector<cplx> n;     // the medium; the segments; medium 1 and medium 2
    std::vector<double> xs;  // right boundaries (lamellar); profile points (relief, point list)
    std::vector<double> ys;
    double d = 0.0;          // thickness (layers)
    bool polygon = true;     // relief: point list, else y0 cos(2 pi (x + x0) / perd)
    double x0 = 0.0, y0 = 0.0;
};

struct Stack {
    double lambda, perd, theta_deg, phi_deg;
    int m_max;  // orders -m_max .. m_max
    cplx n_sup, n_sub;
    std::vector<Entry> entries;
};

struct StackRun {
    cplx k2_sup, k2_sub;
    int i0;
    StackState st;
    std::vector<std::string> labels;
};

StackRun run(const Stack& s) {
    const double k0 = 2.0 * pi / s.lambda;
    const double th = radians(s.theta_deg), ph = radians(s.phi_deg);
    const double kt = s.n_sup.real() * k0 * std::sin(th);
    StackRun r{k0 * k0 * s.n_sup * s.n_sup, k0 * k0 * s.n_sub * s.n_sub, s.m_max, StackState(2 * s.m_max + 1), {}};
    const StackTrace trace{[&](std::string_view t) { r.labels.emplace_back(t); }, {}};
    stack_orders(r.st, -s.m_max, 2.0 * pi / s.perd, kt * std::cos(ph), kt * std::sin(ph), r.k2_sup, k0);
    stack_substrate(r.st, r.k2_sub, 0.0, ph, trace);
    for (const Entry& e : s.entries) {
        std::vector<cplx> k2;
        for (cplx m : e.n) k2.push_back(k0 * k0 * m * m);
        if (e.kind == Entry::homog) {
            homogeneous_layer_step(r.st, k2[0], e.d, trace);
        } else if (e.kind == Entry::lamellar) {
            lamellar_layer_step(r.st, static_cast<int>(k2.size()), k2.data(), e.xs.data(), s.perd, e.d, 0.0, trace);
        } else {
            relief_interface_step(r.st, e.polygon, k2[0], k2[1], s.perd, e.x0, e.y0, e.xs.data(), e.ys.data(),
                                  static_cast<int>(e.xs.size()), ph, trace);
        }
    }
    superstrate_step(r.st, ph, r.k2_sup, 0.0, trace);
    return r;
}

// Per order the eight amplitudes (rEE, rEM, rME, rMM, tEE, tEM, tME, tMM) scaled so that their
// squared moduli are the efficiencies: flux normalisations as the result side forms them.
std::vector<cplx> amplitudes(const StackRun& r) {
    const int n = r.st.n_orders, i0 = r.i0;
    const CMatrix& R = r.st.bnd_matrix;
    const CMatrix& T = r.st.trans_matrix;
    const double r0 = r.st.kz_sup[i0].real();
    const double k2s = r.k2_sup.real();
    auto root = [](double v) { return std::sqrt(std::max(v, 0.0)); };
    std::vector<cplx> a;
    for (int i = 0; i < n; ++i) {
        const double up = r.st.kz_sup[i].real() / r0;
        const double down = r.st.kz_sub[i].real() / r0;
        const double down_tm = (r.st.kz_sub[i] / r.k2_sub).real() / r0;
        a.insert(a.end(), {R(i, i0) * root(up), R(n + i, i0) * root(up * k2s / std::norm(r.k2_sup)),
                           R(i, n + i0) * root(up * k2s), R(n + i, n + i0) * root(up), T(i, i0) * root(down),
                           T(n + i, i0) * root(down_tm), T(i, n + i0) * root(down * k2s),
                           T(n + i, n + i0) * root(down_tm * k2s)});
    }
    return a;
}

std::vector<double> efficiencies(const StackRun& r) {
    std::vector<double> e;
    for (cplx a : amplitudes(r)) e.push_back(std::norm(a));
    return e;
}

template <class T>
double max_diff(const std::vector<T>& a, const std::vector<T>& b) {
    double m = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) m = std::max(m, std::abs(a[i] - b[i]));
    return m;
}

// TE and TM energy balance: total efficiency minus one, the larger in modulus.
double energy_error(const StackRun& r) {
    const std::vector<double> e = efficiencies(r);
    double te = -1.0, tm = -1.0;
    for (std::size_t k = 0; k < e.size(); k += 8) {
        te += e[k] + e[k + 1] + e[k + 4] + e[k + 5];
        tm += e[k + 2] + e[k + 3] + e[k + 6] + e[k + 7];
    }
    return std::max(std::abs(te), std::abs(tm));
}

bool all_finite(const StackRun& r) {
    for (const CMatrix* m : {&r.st.bnd_matrix, &r.st.trans_matrix})
        for (cplx v : m->data)
            if (!std::isfinite(v.real()) || !std::isfinite(v.imag())) return false;
    return true;
}

// Medium 1 (below), the relief, medium 2 (above), between the substrate and the superstrate.
Stack relief_stack(double theta, double phi, int m_max, cplx n1, cplx n2, const Entry& relief, double d1 = 0.2,
                   double d2 = 0.15) {
    Stack s{0.6328, 1.0, theta, phi, m_max, 1.0, 1.5, {}};
    s.entries.push_back({Entry::homog, {n1}, {}, {}, d1});
    Entry e = relief;
    e.n = {n1, n2};
    s.entries.push_back(e);
    s.entries.push_back({Entry::homog, {n2}, {}, {}, d2});
    return s;
}

Entry point_list(std::vector<double> xs, std::vector<double> ys) {
    return {Entry::relief, {}, std::move(xs), std::move(ys)};
}

Entry cosine(double x0, double y0) {
    Entry e{Entry::relief, {}, {}, {}};
    e.polygon = false;
    e.x0 = x0;
    e.y0 = y0;
    return e;
}

// y(x) sampled at ns points over the period (first and last on its ends).
Entry sampled(double perd, int ns, double (*y)(double, double), double h) {
    std::vector<double> xs, ys;
    for (int k = 0; k < ns; ++k) {
        xs.push_back(perd * k / (ns - 1));
        ys.push_back(y(xs.back() / perd, h));
    }
    return point_list(xs, ys);
}

// Two harmonics: no mirror symmetry in x or in height.
double skewed(double t, double h) { return h * (std::cos(2.0 * pi * t) + 0.6 * std::sin(4.0 * pi * t)); }

// The two-value form's cosine with the shift kShift (t = x / perd).
constexpr double kShift = 0.13;
double shifted_cosine(double t, double y0) { return y0 * std::cos(2.0 * pi * (t + kShift)); }

// The relief's stack as lamellar slices at their mid-heights: medium 1 wherever the slice lies
// below the polyline. The two layers beside the relief give up the heights that it takes.
Stack staircase(const Stack& relief_model, int slices) {
    Stack s = relief_model;
    const Entry below = relief_model.entries[0], rel = relief_model.entries[1], above = relief_model.entries[2];
    const cplx n1 = rel.n[0], n2 = rel.n[1];
    const std::vector<double>& xs = rel.xs;
    const std::vector<double>& ys = rel.ys;
    const double lo = *std::min_element(ys.begin(), ys.end()), hi = *std::max_element(ys.begin(), ys.end());
    s.entries = {{Entry::homog, {n1}, {}, {}, below.d + lo}};
    const double dh = (hi - lo) / slices;
    for (int k = 0; k < slices; ++k) {
        const double y = lo + (k + 0.5) * dh;
        Entry e{Entry::lamellar, {}, {}, {}, dh};
        for (std::size_t p = 0; p + 1 < xs.size(); ++p) {
            const double a = ys[p] - y, b = ys[p + 1] - y;
            if ((a > 0.0) != (b > 0.0)) {
                e.n.push_back(a > 0.0 ? n1 : n2);  // the segment that ends at the crossing
                e.xs.push_back(xs[p] + (xs[p + 1] - xs[p]) * a / (a - b));
            }
        }
        e.n.push_back(ys.front() > y ? n1 : n2);  // on to the end of the period
        e.xs.push_back(relief_model.perd);
        s.entries.push_back(e);
    }
    s.entries.push_back({Entry::homog, {n2}, {}, {}, above.d - hi});
    return s;
}

// ---------------------------------------------------------------- plane interfaces

// A flat relief at height h is the plane interface moved up by h: medium 1's layer grows by h,
// medium 2's shrinks by h.
TEST(ReliefStep, FlatReliefIsThePlaneInterface) {
    struct Case {
        const char* what;
        double theta, phi, height;
        cplx n1, n2;
        Entry relief;
    };
    const Case cases[] = {
        {"point list at zero, conical", 25.0, 35.0, 0.0, 1.5, 1.0, point_list({0.0, 0.4, 1.0}, {0.0, 0.0, 0.0})},
        {"cosine of zero amplitude, conical", 25.0, 35.0, 0.0, 1.5, 1.0, cosine(0.3, 0.0)},
        {"point list raised, absorbing, conical", 40.0, 70.0, 0.03, cplx(2.0, 0.4), 1.2,
         point_list({0.0, 1.0}, {0.03, 0.03})},
        {"point list lowered, into a metal", 15.0, 10.0, -0.02, cplx(0.2, 3.5), 1.4,
         point_list({0.0, 0.7, 1.0}, {-0.02, -0.02, -0.02})},
        {"cosine of zero amplitude, normal incidence", 0.0, 50.0, 0.0, 1.5, 2.1, cosine(0.1, 0.0)},
        {"point list, normal incidence", 0.0, 0.0, 0.0, 1.5, 2.1, point_list({0.0, 1.0}, {0.0, 0.0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const StackRun with = run(relief_stack(c.theta, c.phi, 4, c.n1, c.n2, c.relief));
        Stack plane = relief_stack(c.theta, c.phi, 4, c.n1, c.n2, {}, 0.2 + c.height, 0.15 - c.height);
        plane.entries.erase(plane.entries.begin() + 1);
        const StackRun without = run(plane);
        ASSERT_TRUE(all_finite(with));
        EXPECT_LT(max_diff(efficiencies(with), efficiencies(without)), 1e-10);
        EXPECT_LT(max_diff(amplitudes(with), amplitudes(without)), 1e-10);
    }
}

// The same medium on both sides of a corrugated boundary is no interface at all, also at normal
// incidence, where mirror orders share their normal components.
TEST(ReliefStep, IdenticalMediaLeaveTheStackUnchanged) {
    struct Case {
        const char* what;
        double theta, phi;
        cplx n;
        Entry relief;
    };
    const Case cases[] = {
        {"point list, conical", 30.0, 20.0, 1.5, sampled(1.0, 101, skewed, 0.05)},
        {"cosine, conical, absorbing", 30.0, 20.0, cplx(1.7, 0.05), cosine(0.2, 0.06)},
        {"cosine, normal incidence", 0.0, 35.0, 1.5, cosine(0.2, 0.06)},
        {"point list, normal incidence", 0.0, 0.0, 1.5, sampled(1.0, 101, skewed, 0.05)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const StackRun with = run(relief_stack(c.theta, c.phi, 4, c.n, c.n, c.relief));
        Stack plain = relief_stack(c.theta, c.phi, 4, c.n, c.n, {});
        plain.entries.erase(plain.entries.begin() + 1);
        const StackRun without = run(plain);
        ASSERT_TRUE(all_finite(with));
        EXPECT_LT(max_diff(amplitudes(with), amplitudes(without)), 1e-10);
    }
}

// A point list of fewer than two points has no segment and couples nothing; the run goes on
// with finite numbers.
TEST(ReliefStep, PointListWithoutSegmentsStaysFinite) {
    for (const Entry& relief : {point_list({}, {}), point_list({0.5}, {0.02})})
        EXPECT_TRUE(all_finite(run(relief_stack(20.0, 30.0, 3, 1.5, 1.0, relief)))) << relief.xs.size() << " points";
}

// ---------------------------------------------------------------- against the staircase

// Polar angle and azimuth in degrees; the relief as a point list or in the two-value form.
struct Incidence {
    const char* what;
    double theta, phi;
    bool points;
};

// The relief and its staircase agree to second order in the height. The amplitudes are compared
// too: they pin the lateral direction, the height direction and the TE/TM signs, which the
// efficiencies of a shallow relief cannot tell apart. The staircase converges only slowly in the
// number of orders, which bounds their agreement.
TEST(ReliefStep, ShallowReliefAgreesWithItsStaircase) {
    const Incidence cases[] = {
        {"point list, conical", 20.0, 30.0, true},
        {"cosine shifted, conical", 20.0, 30.0, false},
        {"point list, classical", 35.0, 0.0, true},
        {"point list, normal incidence", 0.0, 40.0, true},
    };
    for (const Incidence& c : cases) {
        SCOPED_TRACE(c.what);
        double last = 0.0;
        for (double h : {0.02, 0.01, 0.005}) {
            SCOPED_TRACE(testing::Message() << "h=" << h);
            // the staircase slices the point list; the cosine form is its own relief
            const Entry sampled_relief = sampled(1.0, 401, c.points ? skewed : shifted_cosine, h);
            const Entry relief = c.points ? sampled_relief : cosine(kShift, h);
            const StackRun smooth = run(relief_stack(c.theta, c.phi, 6, 1.5, 1.0, relief));
            Stack model = relief_stack(c.theta, c.phi, 6, 1.5, 1.0, sampled_relief);
            const StackRun stairs = run(staircase(model, 120));
            const std::vector<cplx> a = amplitudes(smooth);
            double diffracted = 0.0;
            for (std::size_t k = 0; k < a.size(); ++k)
                if (k / 8 != static_cast<std::size_t>(smooth.i0)) diffracted = std::max(diffracted, std::abs(a[k]));
            ASSERT_GT(diffracted, 0.1 * h / 0.6328);  // the relief does diffract
            EXPECT_LT(max_diff(a, amplitudes(stairs)), 0.1 * diffracted);
            const double d = max_diff(efficiencies(smooth), efficiencies(stairs));
            EXPECT_LT(d, 0.5 * (h / 0.6328) * (h / 0.6328));
            if (last > 0.0) {
                EXPECT_LT(d, 0.35 * last);  // halving h: at least 2^1.5 less
            }
            last = d;
        }
    }
}

// ---------------------------------------------------------------- the two forms, energy

TEST(ReliefStep, PointListOfTheCosineApproachesTheTwoValueForm) {
    const double y0 = 0.04;
    for (double theta : {25.0, 0.0}) {
        SCOPED_TRACE(testing::Message() << "theta=" << theta);
        const std::vector<double> exact = efficiencies(run(relief_stack(theta, 40.0, 6, 1.5, 1.0, cosine(kShift, y0))));
        const double coarse =
            max_diff(efficiencies(run(relief_stack(theta, 40.0, 6, 1.5, 1.0, sampled(1.0, 101, shifted_cosine, y0)))), exact);
        const double fine =
            max_diff(efficiencies(run(relief_stack(theta, 40.0, 6, 1.5, 1.0, sampled(1.0, 1001, shifted_cosine, y0)))), exact);
        // chords of the cosine deviate by O(1/ns^2)
        EXPECT_LT(fine, 1e-6);
        EXPECT_LT(fine, 0.02 * coarse);
    }
}

TEST(ReliefStep, LosslessReliefConservesEnergy) {
    const Incidence cases[] = {
        {"cosine, conical", 20.0, 30.0, false},
        {"point list, conical", 20.0, 30.0, true},
        {"point list, normal incidence", 0.0, 60.0, true},
    };
    for (const Incidence& c : cases) {
        SCOPED_TRACE(c.what);
        double last = 1.0;
        for (double h : {0.04, 0.02, 0.01}) {
            const Entry relief = c.points ? sampled(1.0, 401, skewed, h) : cosine(0.1, h);
            const double err = energy_error(run(relief_stack(c.theta, c.phi, 10, 1.5, 1.0, relief)));
            EXPECT_LT(err, 1e-4) << "h=" << h;
            EXPECT_LT(err, std::max(0.1 * last, 1e-13)) << "h=" << h;
            last = err;
        }
    }
}

TEST(ReliefStep, TraceLabelOfTheInterface) {
    const StackRun r = run(relief_stack(10.0, 20.0, 1, 1.5, 1.0, cosine(0.0, 0.02)));
    const std::vector<std::string> want{"rt_link : rot", "rti_link: g1 ", "rt_link : g1", "rt_link : j23",
                                        "rti_link: g1 ", "rt_link : g1",  "rt_link : rot", "rti_link: sup"};
    EXPECT_EQ(r.labels, want);
}

}  // namespace
}  // namespace vexint
