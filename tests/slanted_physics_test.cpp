// Slanted lamellar layers through the whole recursion, checked against physics: the limit of a
// staircase of upright layers, the upright and homogeneous limits, energy conservation, mirror
// symmetry, and the edge cases of the slant angle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "solver/constants.hpp"
#include "tests/stack_harness.hpp"

namespace vexint {
namespace {

using namespace harness;

// Lamellae of index n_hi filling 40% of the period beside air, 0.5 thick, on glass; orders
// -no..no.
Stack grating(double slant, double theta, double phi, cplx n_hi, int no, double perd = 0.7) {
    return Stack{"slant " + std::to_string(slant), 0.6, perd, theta, phi, -no, no, {1.0, 0.0}, {1.5, 0.0}, 0.0,
                 0.0, {{{n_hi, {1.0, 0.0}}, {0.4, 1.0}, 0.5, slant}}};
}

// The slanted layer `at` replaced by m upright slices, slice k shifted along `direction` x by
// (k + 1/2) (d/m) tan(slant), the height of its middle; the layers above it move with the
// lamellae's top ends, by d tan(slant).
Stack staircase(const Stack& s, std::size_t at, int m, double direction) {
    Stack t = s;
    const Layer& l = s.layers[at];
    const double run = l.d * std::tan(radians(l.slant)) / s.perd;  // lateral run over the layer, in periods
    std::vector<Layer> slices;
    for (int k = 0; k < m; ++k)
        slices.push_back(Layer{l.n, l.xs, l.d / m, 0.0, l.shift + direction * (k + 0.5) * run / m});
    for (std::size_t j = at + 1; j < t.layers.size(); ++j) t.layers[j].shift += run;
    t.layers.erase(t.layers.begin() + static_cast<std::ptrdiff_t>(at));
    t.layers.insert(t.layers.begin() + static_cast<std::ptrdiff_t>(at), slices.begin(), slices.end());
    return t;
}

// Largest difference of the efficiencies of all orders; TE incidence alone or all eight.
double efficiency_gap(const StackRun& a, const StackRun& b, bool te_only) {
    double gap = 0.0;
    for (int i = 0; i < a.st.n_orders; ++i) {
        const Efficiencies x = efficiencies(a, i), y = efficiencies(b, i);
        gap = std::max({gap, std::abs(x.ree - y.ree), std::abs(x.tee - y.tee), std::abs(x.rem - y.rem),
                        std::abs(x.tem - y.tem)});
        if (!te_only)
            gap = std::max({gap, std::abs(x.rme - y.rme), std::abs(x.rmm - y.rmm), std::abs(x.tme - y.tme),
                            std::abs(x.tmm - y.tmm)});
    }
    return gap;
}

bool all_finite(const CMatrix& m) {
    return std::all_of(m.data.begin(), m.data.end(),
                       [](cplx z) { return std::isfinite(z.real()) && std::isfinite(z.imag()); });
}

// A staircase of upright slices converges on the slanted layer when slice k is shifted by
// +(k + 1/2) (d/m) tan(slant) along x: a positive angle leans the lamellae towards +x going up,
// away from the substrate. TE at classical incidence has no truncation floor between the two
// formulations, so the midpoint staircase shows its second order; the conical case has one
// (Fourier factorisations differ), but stays small for a weak contrast.
TEST(SlantedPhysics, StaircaseOfUprightLayersConvergesOnTheSlantedLayer) {
    struct Case {
        Stack s;
        bool te_only;
        double ratio;  // least reduction of the gap per doubling of m
        double at_64;  // largest gap at m = 64
    };
    const Case cases[] = {
        {grating(30.0, 20.0, 0.0, 2.2, 10), true, 3.5, 5e-4},
        {grating(-30.0, 20.0, 0.0, 2.2, 10), true, 3.5, 5e-4},
        {grating(50.0, -10.0, 0.0, 1.5, 10), true, 3.5, 5e-4},
        {grating(-30.0, 20.0, 40.0, 1.2, 20), false, 2.0, 1e-4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.s.what + (c.te_only ? ", TE" : ", conical"));
        const StackRun slanted = run_stack(c.s);
        double previous = 0.0;
        for (int m : {16, 32, 64}) {
            const double gap = efficiency_gap(slanted, run_stack(staircase(c.s, 0, m, 1.0)), c.te_only);
            if (m > 16) {
                EXPECT_LT(gap * c.ratio, previous) << "m = " << m;
            }
            previous = gap;
        }
        EXPECT_LT(previous, c.at_64);
        EXPECT_GT(efficiency_gap(slanted, run_stack(staircase(c.s, 0, 64, -1.0)), c.te_only), 1e-2)
            << "the staircase leaning the other way";
    }
}

// What lies above a slanted layer keeps its place relative to the lamellae's top ends: an
// upright grating above agrees with the staircase only when shifted by d tan(slant) with them.
TEST(SlantedPhysics, LayersAboveFollowTheLamellaeTops) {
    Stack s = grating(35.0, 15.0, 0.0, 2.0, 10);
    s.layers.push_back(Layer{{{1.5, 0.0}, {1.0, 0.0}}, {0.3, 1.0}, 0.2});
    const StackRun slanted = run_stack(s);
    EXPECT_LT(efficiency_gap(slanted, run_stack(staircase(s, 0, 64, 1.0)), true), 5e-4);
    Stack fixed_above = staircase(s, 0, 64, 1.0);
    fixed_above.layers.back().shift = 0.0;
    EXPECT_GT(efficiency_gap(slanted, run_stack(fixed_above), true), 1e-2);
}

// Splitting a slanted layer in two slanted layers of the same profile changes nothing, down
// to the phases of every amplitude: the upper half continues the lower half's lamellae.
TEST(SlantedPhysics, SplitSlantedLayerIsTheSameLayer) {
    for (const double phi : {0.0, 30.0}) {
        Stack s = grating(60.0, 20.0, phi, 2.2, 10);
        const StackRun whole = run_stack(s);
        s.layers[0].d = 0.2;
        s.layers.push_back(s.layers[0]);
        s.layers[1].d = 0.3;
        const StackRun split = run_stack(s);
        for (std::size_t k = 0; k < whole.st.bnd_matrix.data.size(); ++k) {
            EXPECT_LT(std::abs(whole.st.bnd_matrix.data[k] - split.st.bnd_matrix.data[k]), 1e-10) << k;
            EXPECT_LT(std::abs(whole.st.trans_matrix.data[k] - split.st.trans_matrix.data[k]), 1e-10) << k;
        }
    }
}

// The slanted path tends to the upright one as the angle goes to zero, in proportion to it.
TEST(SlantedPhysics, SmallSlantApproachesTheUprightLayer) {
    for (const double phi : {0.0, 35.0}) {
        SCOPED_TRACE("azimuth " + std::to_string(phi));
        const StackRun upright = run_stack(grating(0.0, 25.0, phi, 2.0, 8));
        double previous = 1.0;
        for (const double slant : {1e-2, 1e-3, 1e-4}) {
            const double gap = efficiency_gap(upright, run_stack(grating(slant, 25.0, phi, 2.0, 8)), false);
            const double gap_negative = efficiency_gap(upright, run_stack(grating(-slant, 25.0, phi, 2.0, 8)), false);
            EXPECT_LT(std::max(gap, gap_negative), 4.0 * radians(slant)) << "slant " << slant;
            EXPECT_LT(gap, previous / 5.0) << "slant " << slant;
            previous = gap;
        }
        EXPECT_GT(previous, 1e-2 * radians(1e-4)) << "a slant of 1e-4 degrees must show";
    }
}

// Lamellae all of one material make a homogeneous layer whatever their slant. Reflection is
// that of the homogeneous layer; transmitted amplitudes of incident order q carry
// exp(-i kx(q) d tan(slant)), the incidence being referred to the frame that moves with the
// lamellae. A layer matched to its substrate takes a downward mode without reflection, which
// breaks the recursion unless every propagating mode is in the half its power flows to.
TEST(SlantedPhysics, SlantedLayerOfOneMaterialIsHomogeneous) {
    struct Case {
        std::string what;
        cplx n, n_sub;
        double slant, theta, phi, perd;
    };
    const Case cases[] = {
        {"lossless, conical", 1.8, 1.5, 30.0, 20.0, 30.0, 0.7},
        {"absorbing, classical", {1.8, 0.05}, 1.5, -45.0, 20.0, 0.0, 0.7},
        {"matched to the substrate, steep", 1.5, 1.5, 60.0, 20.0, 0.0, 0.7},
        {"matched, many propagating orders, conical", 1.5, 1.5, -75.0, 20.0, 25.0, 3.0},
        {"matched, moderate slant, long period", 1.5, 1.5, 30.0, 20.0, 0.0, 3.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Stack s{c.what, 0.6, c.perd, c.theta, c.phi, -4, 4, {1.0, 0.0}, c.n_sub, 0.1, 0.2,
                {{{c.n, c.n}, {0.4, 1.0}, 0.5, c.slant}}};
        const StackRun slanted = run_stack(s);
        s.layers[0] = Layer{{c.n}, {}, 0.5};
        const StackRun homog = run_stack(s);
        const int nf = homog.st.n_fields(), n = homog.st.n_orders;
        const double run = 0.5 * std::tan(radians(c.slant));
        for (int q = 0; q < nf; ++q) {
            const cplx frame = std::polar(1.0, -homog.st.kx[static_cast<std::size_t>(q % n)] * run);
            for (int p = 0; p < nf; ++p) {
                const cplx r = homog.st.bnd_matrix(p, q), t = homog.st.trans_matrix(p, q) * frame;
                EXPECT_LT(std::abs(slanted.st.bnd_matrix(p, q) - r), 1e-9 * (1.0 + std::abs(r))) << p << "," << q;
                EXPECT_LT(std::abs(slanted.st.trans_matrix(p, q) - t), 1e-9 * (1.0 + std::abs(t))) << p << "," << q;
            }
        }
    }
}

// Lossless slanted gratings conserve energy, also where forward and backward wave numbers
// along steep lamellae cross (index 2.2, period 0.7, 60 degrees: a forward mode near +9.9
// beside a backward one near -7.0), and under a steep grating on a substrate of its own index.
TEST(SlantedPhysics, LosslessSlantedGratingsConserveEnergy) {
    std::vector<Stack> stacks;
    for (const double slant : {10.0, 45.0, 60.0, -60.0, 75.0})
        for (const double phi : {0.0, 30.0}) stacks.push_back(grating(slant, 20.0, phi, 2.2, 10));
    Stack matched = grating(60.0, 20.0, 25.0, 1.5, 12, 2.0);
    matched.layers[0].n = {1.5, 1.45};
    matched.what = "weak grating on its own index";
    stacks.push_back(matched);
    Stack tir = grating(-40.0, 50.0, 15.0, 2.0, 10);
    tir.n_sup = 1.6;
    tir.n_sub = 1.0;
    tir.what = "beyond the critical angle";
    stacks.push_back(tir);
    for (const Stack& s : stacks) {
        SCOPED_TRACE(s.what + ", azimuth " + std::to_string(s.phi_deg));
        const StackRun r = run_stack(s);
        const PowerSums p = power_sums(r);
        EXPECT_NEAR(p.te, 1.0, 1e-8);
        EXPECT_NEAR(p.tm, 1.0, 1e-8);
        const Efficiencies e0 = efficiencies(r, r.i0);
        EXPECT_LT(e0.ree + e0.tee, 1.0 - 1e-3) << "the grating diffracts";
    }
}

// A slanted layer followed by upright ones: the upright steps read the first n_orders
// propagation constants of the vectors that the slanted layer lengthened to n_fields.
TEST(SlantedPhysics, SlantedThenUprightLayersConserveEnergy) {
    for (const double phi : {0.0, 40.0}) {
        Stack s = grating(40.0, 30.0, phi, 2.2, 8);
        s.layers.push_back(Layer{{{1.5, 0.0}, {1.0, 0.0}}, {0.3, 1.0}, 0.25});
        s.layers.push_back(Layer{{{1.38, 0.0}}, {}, 0.1});
        s.layers.push_back(Layer{{{2.0, 0.0}, {1.0, 0.0}}, {0.5, 1.0}, 0.15, -20.0});
        const StackRun r = run_stack(s);
        EXPECT_EQ(r.st.gamma1.size(), static_cast<std::size_t>(r.st.n_fields()));
        EXPECT_EQ(r.st.gamma2.size(), static_cast<std::size_t>(r.st.n_fields()));
        const PowerSums p = power_sums(r);
        EXPECT_NEAR(p.te, 1.0, 1e-8) << "azimuth " << phi;
        EXPECT_NEAR(p.tm, 1.0, 1e-8) << "azimuth " << phi;
        const std::vector<std::string> lines{"passed 125", "passed 120", "passed 125"};
        EXPECT_EQ(r.lines, lines);
    }
}

// Mirroring x turns slant t into -t, order p into -p and the incidence angle into its negative:
// a negative angle is the mirror image of the positive one.
TEST(SlantedPhysics, NegativeSlantIsTheMirrorImage) {
    for (const double phi : {0.0, 30.0}) {
        SCOPED_TRACE("azimuth " + std::to_string(phi));
        Stack plus = grating(35.0, 20.0, phi, 2.2, 9);
        plus.layers[0].n = {{2.2, 0.0}, {1.0, 0.0}, {1.6, 0.0}};
        plus.layers[0].xs = {0.3, 0.7, 1.0};
        Stack minus = plus;
        minus.theta_deg = -20.0;
        minus.layers[0].slant = -35.0;
        minus.layers[0].n = {{1.6, 0.0}, {1.0, 0.0}, {2.2, 0.0}};
        minus.layers[0].xs = {0.3, 0.7, 1.0};
        const StackRun a = run_stack(plus), b = run_stack(minus);
        const int n = a.st.n_orders;
        for (int i = 0; i < n; ++i) {
            const Efficiencies x = efficiencies(a, i), y = efficiencies(b, n - 1 - i);
            // Mirroring also turns the TE/TM basis: cross-polarised amplitudes change sign,
            // which their efficiencies do not see.
            const double pairs[][2] = {{x.ree, y.ree}, {x.rem, y.rem}, {x.rme, y.rme}, {x.rmm, y.rmm},
                                       {x.tee, y.tee}, {x.tem, y.tem}, {x.tme, y.tme}, {x.tmm, y.tmm}};
            for (const auto& pr : pairs) EXPECT_NEAR(pr[0], pr[1], 1e-10) << "order index " << i;
        }
    }
}

// Lamellae turned by 180 degrees are the same lamellae: an angle beyond 90 degrees gives the
// result of the angle 180 degrees away, and 180 itself the upright layer.
TEST(SlantedPhysics, AnglesBeyondNinetyDegreesAreTheSameLamellae) {
    struct Case {
        double slant, same_as;
    };
    for (const Case c : {Case{120.0, -60.0}, Case{-150.0, 30.0}, Case{180.0, 0.0}, Case{-180.0, 0.0},
                         Case{400.0, 40.0}})
        for (const double phi : {0.0, 30.0}) {
            SCOPED_TRACE("slant " + std::to_string(c.slant) + ", azimuth " + std::to_string(phi));
            const StackRun a = run_stack(grating(c.slant, 20.0, phi, 2.2, 10));
            const StackRun b = run_stack(grating(c.same_as, 20.0, phi, 2.2, 10));
            EXPECT_LT(efficiency_gap(a, b, false), 1e-10);
            const PowerSums p = power_sums(a);
            EXPECT_NEAR(p.te, 1.0, 1e-8);
            EXPECT_NEAR(p.tm, 1.0, 1e-8);
        }
}

// At 90 degrees cos(pi/2) is about 6e-17, not 0: the layer's length along the lamellae is
// large but finite, and so is every value that comes out. The lamellae then lie in the layer's
// planes, which a lamellar layer cannot describe; only finiteness is asked.
TEST(SlantedPhysics, RightAngleGivesFiniteValues) {
    for (const double slant : {90.0, -90.0})
        for (const int no : {0, 4}) {
            const StackRun r = run_stack(grating(slant, 20.0, 30.0, 2.2, no));
            EXPECT_TRUE(all_finite(r.st.bnd_matrix)) << slant << " " << no;
            EXPECT_TRUE(all_finite(r.st.trans_matrix)) << slant << " " << no;
        }
}

// A NaN angle takes the slanted path; its failure shows as NaN in the results, silently.
TEST(SlantedPhysics, NanAngleGivesNanResultsWithoutConsoleOutput) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const StackRun r = run_stack(grating(std::numeric_limits<double>::quiet_NaN(), 20.0, 30.0, 2.2, 3));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(r.lines, std::vector<std::string>{"passed 125"});
    EXPECT_TRUE(std::isnan(r.st.bnd_matrix(0, 0).real()));
    EXPECT_TRUE(std::isnan(r.st.trans_matrix(0, 0).real()));
}

// One order: a 4 x 4 system and 2 x 2 mode blocks; a lossless layer conserves energy, a
// uniform one reflects as the homogeneous layer, and the trace points are those of a grating
// layer.
TEST(SlantedPhysics, OneOrder) {
    for (const double phi : {0.0, 30.0}) {
        Stack s = grating(40.0, 20.0, phi, 2.2, 0);
        const StackRun r = run_stack(s);
        const PowerSums p = power_sums(r);
        EXPECT_NEAR(p.te, 1.0, 1e-12);
        EXPECT_NEAR(p.tm, 1.0, 1e-12);
        const std::vector<std::string> labels{"rt_link : rot", "rti_link: g45", "rt_link : g45", "rt_link : rot",
                                              "rti_link: sup"};
        EXPECT_EQ(r.labels, labels);
        EXPECT_EQ(r.lines, std::vector<std::string>{"passed 125"});
        EXPECT_EQ(r.st.gamma1.size(), 2u);

        s.layers[0].n = {{1.7, 0.0}, {1.7, 0.0}};
        const StackRun uniform = run_stack(s);
        s.layers[0] = Layer{{{1.7, 0.0}}, {}, 0.5};
        const StackRun homog = run_stack(s);
        for (int q = 0; q < 2; ++q)
            for (int p2 = 0; p2 < 2; ++p2)
                EXPECT_LT(std::abs(uniform.st.bnd_matrix(p2, q) - homog.st.bnd_matrix(p2, q)), 1e-12);
    }
}

}  // namespace
}  // namespace vexint
