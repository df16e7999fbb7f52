// Whole stacks through the recursion, checked against physics: thin-film optics for homogeneous
// stacks, energy conservation for lossless gratings.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "solver/conical_eigen.hpp"
#include "solver/constants.hpp"
#include "tests/stack_harness.hpp"
#include "tests/thin_film.hpp"

namespace vexint {
namespace {

using namespace harness;

// Thin-film amplitudes of one order, with the stack's reference planes: d_sup above the top
// interface, d_sub below the bottom one.
thin_film::Amplitudes airy(const Stack& s, double kt2, bool tm) {
    // Builds the permittivity list from the top down, superstrate first and substrate last. Each
    // layer contributes only n[0], so this reference holds only for homogeneous layers.
    const double k0 = 2.0 * pi / s.lambda;
    std::vector<cplx> eps{s.n_sup * s.n_sup};
    std::vector<double> d;
    // Stack::layers runs from the substrate upwards, so walking it in reverse puts the films in
    // the superstrate-to-substrate order that thin_film::amplitudes receives here.
    for (auto it = s.layers.rbegin(); it != s.layers.rend(); ++it) {
        eps.push_back(it->n[0] * it->n[0]);
        d.push_back(it->d);
    }
    eps.push_back(s.n_sub * s.n_sub);
    const thin_film::Amplitudes a = thin_film::amplitudes(eps, d, k0, kt2, tm);
    // The stack refers its amplitudes to planes d_sup above the top interface and d_sub below the
    // bottom one, so the interface amplitudes need the propagation phases across those distances.
    const cplx e_sup = std::exp(cplx(0.0, 1.0) * thin_film::kz(k0, eps.front(), kt2) * s.d_sup);
    const cplx e_sub = std::exp(cplx(0.0, 1.0) * thin_film::kz(k0, eps.back(), kt2) * s.d_sub);
    // Reflection crosses the d_sup gap going down and again coming back up, so it takes e_sup
    // twice. Transmission crosses d_sup once and d_sub once.
    return {a.r * e_sup * e_sup, a.t * e_sup * e_sub};
}

// Mixed absolute and relative tolerance. For |z| = 3 the bound is 4e-10, and for an amplitude near
// 0 it stays at 1e-10.
double tol_for(cplx z) { return 1e-10 * (1.0 + std::abs(z)); }

// Homogeneous stacks must not couple orders. Each order's diagonal element of R and T must equal
// the Airy amplitude for that order's tangential wave number. The cases cover conical incidence,
// an absorbing substrate, a metal film, frustrated total reflection and normal incidence.
TEST(StackPhysics, HomogeneousMultilayersFollowThinFilmOptics) {
    const Stack stacks[] = {
        {"two lossless films, oblique", 0.6328, 0.9, 30.0, 0.0, -1, 1, {1.0, 0.0}, {1.52, 0.0}, 0.2, 0.3,
         {{{{2.3, 0.0}}, {}, 0.11}, {{{1.38, 0.0}}, {}, 0.2}}},
        {"absorbing film, conical", 0.55, 0.7, 40.0, 35.0, -2, 2, {1.0, 0.0}, {1.5, 0.0}, 0.0, 0.1,
         {{{{2.0, 0.3}}, {}, 0.15}}},
        {"metal film on absorbing substrate, conical", 0.8, 1.3, 55.0, 70.0, -1, 2, {1.33, 0.0}, {3.6, 0.02}, 0.05,
         0.0, {{{{0.18, 5.1}}, {}, 0.03}, {{{1.46, 0.0}}, {}, 0.1}}},
        {"frustrated total reflection, conical", 0.6, 0.5, 60.0, 20.0, -1, 1, {1.5, 0.0}, {1.5, 0.0}, 0.0, 0.0,
         {{{{1.0, 0.0}}, {}, 0.12}}},
        {"normal incidence", 1.064, 0.8, 0.0, 30.0, -1, 1, {1.0, 0.0}, {1.45, 0.0}, 0.1, 0.0,
         {{{{2.1, 0.01}}, {}, 0.3}}},
    };
    for (const Stack& s : stacks) {
        const StackRun r = run_stack(s);
        const int n = r.st.n_orders;
        for (int i = 0; i < n; ++i) {
            // Passing the stack's own kt2 makes thin_film compute the same normal wave numbers,
            // order by order, as the recursion did.
            const thin_film::Amplitudes te = airy(s, r.st.kt2[i], false), tm = airy(s, r.st.kt2[i], true);
            EXPECT_LT(std::abs(r.st.bnd_matrix(i, i) - te.r), tol_for(te.r)) << s.what << " TE order " << i;
            EXPECT_LT(std::abs(r.st.trans_matrix(i, i) - te.t), tol_for(te.t)) << s.what << " TE order " << i;
            // TE fields take rows and columns 0..n-1, and TM fields take n..2n-1.
            EXPECT_LT(std::abs(r.st.bnd_matrix(n + i, n + i) - tm.r), tol_for(tm.r)) << s.what << " TM order " << i;
            EXPECT_LT(std::abs(r.st.trans_matrix(n + i, n + i) - tm.t), tol_for(tm.t)) << s.what << " TM order " << i;
        }
        // no coupling between orders or polarisations
        for (int c = 0; c < 2 * n; ++c)
            for (int row = 0; row < 2 * n; ++row)
                if (row != c) {
                    // The expected value is zero, so a plain absolute bound is used.
                    EXPECT_LT(std::abs(r.st.bnd_matrix(row, c)), 1e-10) << s.what;
                    EXPECT_LT(std::abs(r.st.trans_matrix(row, c)), 1e-10) << s.what;
                }
        // efficiencies of the incident order against Fresnel power ratios
        const int i0 = r.i0;
        const Efficiencies e = efficiencies(r, i0);
        const thin_film::Amplitudes te = airy(s, r.st.kt2[i0], false), tm = airy(s, r.st.kt2[i0], true);
        const cplx kz0 = r.st.kz_sup[i0], kzn = r.st.kz_sub[i0];
        // Only the real part of the superstrate permittivity is used, which matches a lossless
        // incident medium.
        const double eps0 = (s.n_sup * s.n_sup).real();
        const cplx eps_n = s.n_sub * s.n_sub;
        EXPECT_NEAR(e.ree, sq(te.r), 1e-10) << s.what;
        EXPECT_NEAR(e.rmm, sq(tm.r), 1e-10) << s.what;
        // Reflection returns into the superstrate at the same order, so its kz ratio is 1.
        // Transmission is weighted by Re(kz_sub)/Re(kz_sup).
        EXPECT_NEAR(e.tee, sq(te.t) * kzn.real() / kz0.real(), 1e-10) << s.what;
        // TM power flux goes as Re(kz/eps), so the transmitted TM power is normalised by
        // Re(kz0)/eps0 on the incident side.
        EXPECT_NEAR(e.tmm, sq(tm.t) * (kzn / eps_n).real() / (kz0.real() / eps0), 1e-10) << s.what;
        // The cross efficiencies are squares of amplitudes already bounded by 1e-10 above, hence
        // 1e-20.
        for (double cross : {e.rem, e.rme, e.tem, e.tme}) EXPECT_LT(cross, 1e-20) << s.what;
    }
}

// In a lossless stack the power summed over all orders and both half-spaces must equal the
// incident power for each polarisation. Enough orders are kept (up to 21) for the sum to converge
// within 1e-10.
TEST(StackPhysics, LosslessLamellarGratingsConserveEnergy) {
    const Stack stacks[] = {
        {"binary glass grating, conical", 0.6328, 0.8, 30.0, 40.0, -7, 7, {1.0, 0.0}, {1.5, 0.0}, 0.0, 0.0,
         {{{{1.5, 0.0}, {1.0, 0.0}}, {0.45, 1.0}, 0.35}}},
        {"silicon lamellae on a film, conical, water above", 1.55, 0.9, 20.0, 60.0, -10, 10, {1.33, 0.0},
         {1.45, 0.0}, 0.2, 0.1,
         {{{{2.0, 0.0}}, {}, 0.1}, {{{3.48, 0.0}, {1.33, 0.0}, {2.0, 0.0}}, {0.3, 0.55, 1.0}, 0.25}}},
        {"two gratings, normal incidence", 0.5, 1.1, 0.0, 25.0, -8, 8, {1.0, 0.0}, {1.7, 0.0}, 0.0, 0.0,
         {{{{1.7, 0.0}, {1.0, 0.0}}, {0.5, 1.0}, 0.2}, {{{1.0, 0.0}, {2.4, 0.0}}, {0.2, 0.7}, 0.15}}},
        {"total internal reflection side, conical", 0.7, 0.6, 50.0, 15.0, -6, 6, {1.6, 0.0}, {1.0, 0.0}, 0.0,
         0.0, {{{{1.6, 0.0}, {1.0, 0.0}}, {0.5, 1.0}, 0.3}}},
    };
    for (const Stack& s : stacks) {
        const StackRun r = run_stack(s);
        const PowerSums p = power_sums(r);
        EXPECT_NEAR(p.te, 1.0, 1e-10) << s.what;
        EXPECT_NEAR(p.tm, 1.0, 1e-10) << s.what;
        // the grating diffracts: the zeroth order does not take everything
        const Efficiencies e0 = efficiencies(r, r.i0);
        // Energy conservation alone would also pass for a stack that does not diffract. Checking
        // that the zeroth TE order takes less than all but 1e-3 shows that power goes into other
        // orders.
        EXPECT_LT(e0.ree + e0.tee, 1.0 - 1e-3) << s.what;
    }
}

// A lamellar layer whose segments all share one material must give exactly the R and T of a
// homogeneous layer. Here the comparison covers the full matrices, including the off-diagonal
// couplings, which must also vanish.
TEST(StackPhysics, LamellarLayerOfOneMaterialIsHomogeneous) {
    Stack s{"", 0.6328, 0.75, 35.0, 50.0, -5, 5, {1.0, 0.0}, {1.5, 0.0}, 0.1, 0.2,
            {{{{2.2, 0.05}, {2.2, 0.05}, {2.2, 0.05}}, {0.3, 0.6, 0.95}, 0.27},
             {{{1.38, 0.0}, {1.38, 0.0}}, {0.5, 1.0}, 0.1}}};
    const StackRun grating = run_stack(s);
    // Keeping only n[0] and clearing xs makes run_stack send each layer down the homogeneous
    // route, because neither layer is slanted and as_lamellar is false.
    for (Layer& l : s.layers) {
        l.n.resize(1);
        l.xs.clear();
    }
    const StackRun homog = run_stack(s);
    const int nf = homog.st.n_fields();
    for (int c = 0; c < nf; ++c)
        for (int row = 0; row < nf; ++row) {
            EXPECT_LT(std::abs(grating.st.bnd_matrix(row, c) - homog.st.bnd_matrix(row, c)), 1e-10) << row << "," << c;
            EXPECT_LT(std::abs(grating.st.trans_matrix(row, c) - homog.st.trans_matrix(row, c)), 1e-10)
                << row << "," << c;
        }
}

// The trace labels arrive in the order the recursion emits them: substrate, the homogeneous film,
// the lamellar layer, then the superstrate. The lamellar layer gives the one console line.
TEST(StackPhysics, TracePointsFollowTheSteps) {
    const Stack s{"", 0.6, 0.8, 10.0, 20.0, -1, 1, {1.0, 0.0}, {1.5, 0.0}, 0.0, 0.0,
                  {{{{2.0, 0.0}}, {}, 0.1}, {{{1.5, 0.0}, {1.0, 0.0}}, {0.5, 1.0}, 0.2}}};
    const StackRun r = run_stack(s);
    const std::vector<std::string> want{"rt_link : rot", "rti_link: g1 ", "rt_link : g1",  "rti_link: g45",
                                        "rt_link : g45", "rt_link : rot", "rti_link: sup"};
    EXPECT_EQ(r.labels, want);
    EXPECT_EQ(r.lines, std::vector<std::string>{"passed 120"});
}

// A layer whose permittivity overflows defeats both eigen-solutions of the upright layer: each
// failure reaches the caller as a console line, and the run goes on.
TEST(StackPhysics, FailedEigenSolutionsReachTheLineSink) {
    const Stack s{"", 0.6, 0.8, 10.0, 20.0, -1, 1, {1.0, 0.0}, {1.5, 0.0}, 0.0, 0.0,
                  {{{{1e200, 0.0}, {1.0, 0.0}}, {0.5, 1.0}, 0.2}}};
    const StackRun r = run_stack(s);
    // The console line from the grating layer comes first, then one failure line for each
    // eigen-solution attempt.
    EXPECT_EQ(r.lines, (std::vector<std::string>{"passed 120", eigen_failure_line, eigen_failure_line}));
}

}  // namespace
}  // namespace vexint
