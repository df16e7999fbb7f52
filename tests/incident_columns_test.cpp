// A run that writes no matrix or project file forms only the incident columns of R and T, with
// T's factors kept apart until the superstrate. Those columns must be the columns of the whole
// matrices, for every kind of entry and for chains long enough to be folded on the way; and the
// superstrate's single step must be the rotation step followed by the half-space step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "driver/grating_step.hpp"
#include "solver/field_matrices.hpp"
#include "solver/fourier.hpp"
#include "solver/recursion.hpp"
#include "solver/uncalled/recursion.hpp"
#include "solver/stack.hpp"
#include "solver/uncalled/field_matrices.hpp"
#include "tests/program_run.hpp"
#include "tests/test_support.hpp"
// after test_support.hpp, whose `testing` is GoogleTest's
#include "tests/test_matrices.hpp"

namespace vexint {
namespace {

constexpr double pi = 3.141592653589793;

struct Point {
    double lambda = 0.6328, perd = 0.8, theta_deg = 30.0, phi_deg = 40.0;
    int iomax = 4;  // orders -iomax..iomax
    cplx n_sup{1.0, 0.0}, n_sub{1.5, 0.0};
    double d_sup = 0.0, d_sub = 0.0;

    double k0() const { return 2.0 * pi / lambda; }
    cplx k2(cplx n) const { return k0() * k0() * (n * n); }
    double phi() const { return phi_deg * pi / 180.0; }
};

// One entry of a stack, applied to the state.
using Entry = std::function<void(StackState&, const Point&)>;

Entry homogeneous(cplx n, double d) {
    return [=](StackState& st, const Point& p) { homogeneous_layer_step(st, p.k2(n), d, StackTrace{}); };
}

// Lamellae of `ridge` over [0, fill) of the period and `groove` over the rest.
Entry lamellar(cplx ridge, cplx groove, double fill, double d, double slant_deg = 0.0) {
    return [=](StackState& st, const Point& p) {
        std::vector<cplx> k2{p.k2(ridge), p.k2(groove)};
        const std::vector<double> xs{fill * p.perd, p.perd};
        lamellar_layer_step(st, 2, k2.data(), xs.data(), p.perd, d, slant_deg, StackTrace{});
    };
}

// 16 samples of a sinusoidal index modulation, through the sampled-profile route.
Entry sampled(double d) {
    return [=](StackState& st, const Point& p) {
        std::vector<cplx> k2;
        for (int k = 0; k < 16; ++k) k2.push_back(p.k2(cplx(1.5 + 0.1 * std::sin(2.0 * pi * k / 16.0), 0.0)));
        GratingWork gw;
        grating_layer_step(5, 16, k2.data(), nullptr, d, 0.0, p.perd, st, gw, StackTrace{});
    };
}

Entry cosine_relief(cplx below, cplx above, double x0, double y0) {
    return [=](StackState& st, const Point& p) {
        relief_interface_step(st, false, p.k2(below), p.k2(above), p.perd, x0, y0, nullptr, nullptr, 0, p.phi(),
                              StackTrace{});
    };
}

Entry polygon_relief(cplx below, cplx above) {
    return [=](StackState& st, const Point& p) {
        const std::vector<double> xs{0.0, 0.3, 0.8}, ys{0.0, 0.04, 0.0};
        relief_interface_step(st, true, p.k2(below), p.k2(above), p.perd, 0.0, 0.0, xs.data(), ys.data(), 3,
                              p.phi(), StackTrace{});
    };
}

// `row_share` is the largest share of T's rows carried through the recursion instead of waiting
// factors (0: never); `window` the order indices whose amplitudes are read whatever they carry.
StackState run(const Point& p, const std::vector<Entry>& entries, bool full, double row_share = 0.0,
               std::pair<int, int> window = {0, -1}) {
    StackState st(2 * p.iomax + 1);
    st.full_matrices = full;
    st.max_row_share = row_share;
    st.read_first = window.first;
    st.read_last = window.second;
    const double theta = p.theta_deg * pi / 180.0;
    const double k_sup = p.n_sup.real() * p.k0();
    stack_orders(st, -p.iomax, 2.0 * pi / p.perd, std::sin(theta) * k_sup * std::cos(p.phi()),
                 std::sin(theta) * k_sup * std::sin(p.phi()), p.k2(p.n_sup), p.k0());
    stack_substrate(st, p.k2(p.n_sub), p.d_sub, p.phi(), StackTrace{});
    for (const Entry& e : entries) e(st, p);
    superstrate_step(st, p.phi(), p.k2(p.n_sup), p.d_sup, StackTrace{});
    return st;
}

// Largest difference between the incident columns of a and b, relative to their largest element.
double incident_difference(const CMatrix& a, const CMatrix& b, int i0) {
    const int n_orders = a.rows / 2;
    double diff = 0.0, scale = 0.0;
    for (int c : {i0, n_orders + i0})
        for (int r = 0; r < a.rows; ++r) {
            diff = std::max(diff, std::abs(a(r, c) - b(r, c)));
            scale = std::max(scale, std::abs(a(r, c)));
        }
    return diff / scale;
}

// Power carried away for TE and TM incidence, from the incident columns alone.
std::pair<double, double> power(const StackState& st, const Point& p) {
    const int n = st.n_orders, i0 = st.i0;
    const CMatrix& R = st.bnd_matrix;
    const CMatrix& T = st.trans_matrix;
    const cplx k2s = p.k2(p.n_sup), k2t = p.k2(p.n_sub);
    const double r0 = st.kz_sup[i0].real();
    double te = 0.0, tm = 0.0;
    for (int i = 0; i < n; ++i) {
        const double kr = st.kz_sup[i].real(), kt = st.kz_sub[i].real(), kt_tm = (st.kz_sub[i] / k2t).real();
        te += std::norm(R(i, i0)) * kr + std::norm(R(n + i, i0)) * (k2s.real() / std::norm(k2s)) * kr +
              std::norm(T(i, i0)) * kt + std::norm(T(n + i, i0)) * kt_tm;
        tm += std::norm(R(i, n + i0)) * k2s.real() * kr + std::norm(R(n + i, n + i0)) * kr +
              std::norm(T(i, n + i0)) * k2s.real() * kt + std::norm(T(n + i, n + i0)) * k2s.real() * kt_tm;
    }
    return {te / r0, tm / r0};
}

const cplx air(1.0, 0.0), glass(1.5, 0.0), film(2.0, 0.0), resist(1.6, 0.0), silicon(3.88, 0.019);

struct Case {
    std::string what;
    Point p;
    std::vector<Entry> entries;
    // Largest energy error where nothing absorbs (the relief coupling conserves energy only to
    // the order of its truncation); 0 for a stack that absorbs.
    double energy_tol;
};

constexpr double exact = 1e-10, relief = 1e-4, absorbs = 0.0;

std::vector<Case> cases() {
    Point thick;
    thick.d_sup = 0.3;
    thick.d_sub = 0.2;
    Point lossy_cover;
    lossy_cover.n_sup = cplx(1.33, 0.0);
    lossy_cover.n_sub = cplx(3.88, 0.019);
    Point normal;
    normal.theta_deg = 0.0;
    normal.phi_deg = 0.0;
    std::vector<Entry> eight_gratings;
    for (int k = 0; k < 8; ++k) eight_gratings.push_back(lamellar(resist, air, 0.9 - 0.1 * k, 0.04));
    std::vector<Entry> mixed{lamellar(resist, air, 0.5, 0.2), lamellar(resist, air, 0.3, 0.1),
                             homogeneous(film, 0.05),         lamellar(resist, air, 0.6, 0.3, 25.0),
                             lamellar(film, air, 0.4, 0.1),   cosine_relief(glass, air, 0.1, 0.03)};
    return {
        {"no layer", Point{}, {}, exact},
        {"no layer, thick half-spaces", thick, {}, exact},
        {"homogeneous layers", thick, {homogeneous(film, 0.1), homogeneous(silicon, 0.02), homogeneous(resist, 0.2)},
         absorbs},
        {"one lamellar layer", Point{}, {lamellar(resist, air, 0.5, 0.4)}, exact},
        {"lamellar layer at normal incidence", normal, {lamellar(resist, air, 0.5, 0.4)}, exact},
        {"lamellar layer in a lossy pair of media", lossy_cover, {lamellar(resist, air, 0.5, 0.4)}, absorbs},
        {"homogeneous layer over a grating", thick, {lamellar(resist, air, 0.5, 0.2), homogeneous(film, 0.1)}, exact},
        {"slanted layer", Point{}, {lamellar(resist, air, 0.5, 0.4, 30.0)}, exact},
        {"slanted layer over a grating", Point{}, {lamellar(resist, air, 0.5, 0.2), lamellar(resist, air, 0.5, 0.3, -20.0)},
         exact},
        {"sampled profile", Point{}, {sampled(0.5)}, exact},
        {"cosine relief", Point{}, {homogeneous(film, 0.1), cosine_relief(film, air, 0.1, 0.05)}, relief},
        {"polygon relief over a grating", thick, {lamellar(resist, air, 0.5, 0.2), polygon_relief(resist, air)}, relief},
        {"eight gratings, more factors than are held", thick, eight_gratings, exact},
        {"every kind in turn", thick, mixed, relief},
    };
}

TEST(IncidentColumns, AreTheColumnsOfTheWholeMatrices) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        const StackState whole = run(c.p, c.entries, true);
        const StackState incident = run(c.p, c.entries, false);
        ASSERT_EQ(whole.i0, c.p.iomax);
        EXPECT_LT(incident_difference(whole.bnd_matrix, incident.bnd_matrix, whole.i0), 1e-12);
        EXPECT_LT(incident_difference(whole.trans_matrix, incident.trans_matrix, whole.i0), 1e-12);
        // and what they carry is the incident power, all of it where nothing absorbs
        const auto [te, tm] = power(incident, c.p);
        if (c.energy_tol > 0.0) {
            EXPECT_NEAR(te, 1.0, c.energy_tol);
            EXPECT_NEAR(tm, 1.0, c.energy_tol);
        } else {
            EXPECT_LT(te, 1.0);
            EXPECT_LT(tm, 1.0);
        }
    }
}

// With few rows read (those of the orders that carry power into the substrate and of the written
// orders), those rows of T are carried through the steps instead: they must be those rows of
// the whole matrix, and every other row must be one that nothing reads. An absorbing substrate
// lets every order carry power, so that there every row is carried.
TEST(IncidentColumns, CarriedRowsAreTheRowsOfTheWholeMatrix) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        const StackState whole = run(c.p, c.entries, true);
        const int i0 = whole.i0, n = whole.n_orders;
        const StackState rows = run(c.p, c.entries, false, 1.0, {i0 - 2, i0 + 1});
        ASSERT_TRUE(rows.chain.by_rows());
        EXPECT_LT(incident_difference(whole.bnd_matrix, rows.bnd_matrix, i0), 1e-12);
        std::vector<bool> carried(static_cast<std::size_t>(2 * n), false);
        for (int r : rows.chain.rows) carried[static_cast<std::size_t>(r)] = true;
        double diff = 0.0, scale = 0.0;
        const cplx k2t = c.p.k2(c.p.n_sub);
        for (int r = 0; r < 2 * n; ++r) {
            const int i = r % n;
            const cplx kz = rows.kz_sub[static_cast<std::size_t>(i)];
            const bool read = (i >= i0 - 2 && i <= i0 + 1) || kz.real() != 0.0 || (kz / k2t).real() != 0.0;
            EXPECT_EQ(carried[static_cast<std::size_t>(r)], read) << "row " << r;
            for (int col : {i0, n + i0}) {
                scale = std::max(scale, std::abs(whole.trans_matrix(r, col)));
                if (carried[static_cast<std::size_t>(r)])
                    diff = std::max(diff, std::abs(whole.trans_matrix(r, col) - rows.trans_matrix(r, col)));
                else
                    EXPECT_EQ(rows.trans_matrix(r, col), cplx(0.0, 0.0)) << "row " << r;
            }
        }
        EXPECT_LT(diff, 1e-12 * scale);
        const auto [te, tm] = power(rows, c.p);
        const auto [te_whole, tm_whole] = power(whole, c.p);
        EXPECT_NEAR(te, te_whole, 1e-12);
        EXPECT_NEAR(tm, tm_whole, 1e-12);
    }
}

// The superstrate's one step with the blocks Rot [[I, I], [V, -V]] against the two steps it
// replaces, the rotation's general bottom step and the half-space's symmetric one, with dense
// products, from a boundary matrix and a transmission product that couple every order.
TEST(IncidentColumns, SuperstrateStepIsTheRotationAndHalfSpaceSteps) {
    Point p;
    p.d_sup = 0.25;
    const int n_orders = 2 * p.iomax + 1, nf = 2 * n_orders;
    for (bool full : {true, false}) {
        SCOPED_TRACE(full ? "whole matrices" : "incident columns");
        StackState st(n_orders);
        st.full_matrices = full;
        const double theta = p.theta_deg * pi / 180.0, k_sup = p.n_sup.real() * p.k0();
        stack_orders(st, -p.iomax, 2.0 * pi / p.perd, std::sin(theta) * k_sup * std::cos(p.phi()),
                     std::sin(theta) * k_sup * std::sin(p.phi()), p.k2(p.n_sup), p.k0());
        st.bnd_matrix = testing::test_matrix(nf, 0.3, 40.0);
        st.trans_matrix = testing::test_matrix(nf, 1.7, 2.0);
        CMatrix x = st.bnd_matrix, t = st.trans_matrix;
        superstrate_step(st, p.phi(), p.k2(p.n_sup), p.d_sup, StackTrace{});

        ModeBlocks b(nf);
        RecursionWork work(nf);
        rot_mat(1, p.phi(), st.kx.data(), st.ky, b.w_plus.ref(), b.w_minus.ref(), b.v_plus.ref(), b.v_minus.ref(),
                n_orders);
        adm_to_refl(b.w_plus.ref(), b.w_minus.ref(), b.v_plus.ref(), b.v_minus.ref(), x.ref(), t.ref(), nf, work);
        field_mat_halfspace(st.kz_sup.data(), p.k2(p.n_sup), b.w_plus.ref(), b.w_minus.ref(), b.v_plus.ref(),
                            b.v_minus.ref(), n_orders);
        adm_to_refl_sym(b.w_plus.ref(), b.v_plus.ref(), x.ref(), t.ref(), nf, work);
        layer_phase(p.d_sup, st.kz_sup.data(), st.kz_sup.data(), x.ref(), t.ref(), n_orders);

        EXPECT_LT(incident_difference(x, st.bnd_matrix, st.i0), 1e-12);
        EXPECT_LT(incident_difference(t, st.trans_matrix, st.i0), 1e-12);
        if (full) {
            EXPECT_LT(testing::max_abs_diff(x, st.bnd_matrix), 1e-12 * testing::max_abs_diff(x, CMatrix(nf, nf)));
            EXPECT_LT(testing::max_abs_diff(t, st.trans_matrix), 1e-12 * testing::max_abs_diff(t, CMatrix(nf, nf)));
        }
    }
}

// The elements of a matrix file (six digits), after its seven head records, row by row.
CMatrix read_matrix_file(const std::string& text, int nf) {
    CMatrix m(nf, nf);
    std::istringstream in(text);
    std::string line;
    for (int k = 0; k < 7; ++k) std::getline(in, line);
    for (int r = 0; r < nf; ++r)
        for (int c = 0; c < nf; ++c) {
            if (!std::getline(in, line)) return CMatrix();
            const std::size_t open = line.find('('), comma = line.find(',');
            if (open == std::string::npos || comma == std::string::npos) return CMatrix();
            m(r, c) = cplx(std::strtod(line.c_str() + open + 1, nullptr), std::strtod(line.c_str() + comma + 1, nullptr));
        }
    return m;
}

// A run that asks for the matrix files gets them whole: every column, not only the incident
// ones, is the response of the lossless grating to a plane wave of its own order and carries
// away the power that wave brings.
TEST(IncidentColumns, MatrixFilesOfARunHoldEveryColumn) {
    ScratchDir dir;
    const int iomax = 3, n = 2 * iomax + 1, nf = 2 * n;
    const double lambda = 0.6328, perd = 1.2, theta = 20.0 * pi / 180.0, phi = 30.0 * pi / 180.0;
    dir.put("vexint.ctr", "input.txt\nstack.txt\noutctl.txt\n");
    dir.put("input.txt", "-3\n3\n20\n30\n0.6328\nT\nT\n");
    dir.put("stack.txt",
            "1D_Stack\n1.2\n1\n0\n(1.0,0.0)\n0.0\n0\n(1.5,0.0)\n0.0\n"
            "4\n2\n0\n(1.6,0.0)\n0.6\n0\n(1.0,0.0)\n1.2\n0.4\n");
    // console results, no trace; both matrix files; no project file
    dir.put("outctl.txt", "F\n6\nF\nresult\n0\nF\n-1\n1\n0\n0\nmat\n0\nmat\n0\n1\nF\n");
    const Outcome o = run_program(dir.path(""), {"0.6328", "0", "0"});
    ASSERT_EQ(o.status, 1) << o.out;
    const CMatrix r = read_matrix_file(dir.slurp("mat.rco"), nf), t = read_matrix_file(dir.slurp("mat.tco"), nf);
    ASSERT_EQ(r.rows, nf);
    ASSERT_EQ(t.rows, nf);

    const double k0 = 2.0 * pi / lambda;
    const cplx k2_sup = k0 * k0, k2_sub = k0 * k0 * 2.25;
    std::vector<cplx> kz_sup(n), kz_sub(n);
    for (int i = 0; i < n; ++i) {
        const double kx = k0 * std::sin(theta) * std::cos(phi) + (i - iomax) * 2.0 * pi / perd;
        const double ky = k0 * std::sin(theta) * std::sin(phi);
        kz_sup[i] = std::sqrt(k2_sup - kx * kx - ky * ky);
        kz_sub[i] = std::sqrt(k2_sub - kx * kx - ky * ky);
    }
    int columns = 0;
    for (int j = 0; j < n; ++j) {
        const double r0 = kz_sup[j].real();
        if (!(r0 > 0.1 * k0)) continue;  // a wave that does not propagate brings no power
        SCOPED_TRACE(::testing::Message() << "incident order " << j - iomax);
        double te = 0.0, tm = 0.0;
        for (int i = 0; i < n; ++i) {
            const double kr = kz_sup[i].real(), kt = kz_sub[i].real(), kt_tm = (kz_sub[i] / k2_sub).real();
            te += std::norm(r(i, j)) * kr + std::norm(r(n + i, j)) * kr / k2_sup.real() + std::norm(t(i, j)) * kt +
                  std::norm(t(n + i, j)) * kt_tm;
            tm += std::norm(r(i, n + j)) * k2_sup.real() * kr + std::norm(r(n + i, n + j)) * kr +
                  std::norm(t(i, n + j)) * k2_sup.real() * kt + std::norm(t(n + i, n + j)) * k2_sup.real() * kt_tm;
        }
        // six digits per element
        EXPECT_NEAR(te / r0, 1.0, 1e-4);
        EXPECT_NEAR(tm / r0, 1.0, 1e-4);
        ++columns;
    }
    EXPECT_GE(columns, 3);
}

// The numbers of the console's transmission lines (" T_TEE = " and " T_TME = ", each a modulus,
// a phase, a modulus and a phase), in order.
std::vector<double> transmission_numbers(const Outcome& o) {
    std::vector<double> v;
    for (const std::string& line : o.lines) {
        if (line.rfind(" T_TEE", 0) != 0 && line.rfind(" T_TME", 0) != 0) continue;
        std::istringstream in(line);
        std::string word;
        while (in >> word)
            if (word != "=" && word.find('_') == std::string::npos) v.push_back(std::strtod(word.c_str(), nullptr));
    }
    return v;
}

// A run carries only the rows of T that it reads when they are few: the orders that carry power
// into the substrate and those it writes. A written order that does not propagate there has its
// amplitudes all the same, as a run that forms the whole matrices (it writes a matrix file)
// gives them.
TEST(IncidentColumns, RunsThatCarryRowsWriteWhatTheWholeMatricesHold) {
    const std::string stack =
        "1D_Stack\n0.8\n3\n0\n(1.0,0.0)\n0.0\n0\n(1.5,0.0)\n0.0\n1\n0\n(2.0,0.0)\n0.1\n"
        "4\n2\n0\n(1.6,0.0)\n0.4\n0\n(1.0,0.0)\n0.8\n0.3\n4\n2\n0\n(1.6,0.0)\n0.6\n0\n(1.0,0.0)\n0.8\n0.2\n";
    // 161 orders; console transmission lines of moduli and phases (i_out 5, i_eff 2) for orders
    // -4..4, of which about three propagate in the glass
    const auto outctl = [](const std::string& t_matrix_file) {
        return "F\n5\nF\nresult\n2\nF\n-4\n4\n0\n0\n0\n0\n" + t_matrix_file + "\n0\n1\nF\n";
    };
    std::vector<double> runs[2];
    for (int whole = 0; whole < 2; ++whole) {
        ScratchDir dir;
        dir.put("vexint.ctr", "input.txt\nstack.txt\noutctl.txt\n");
        dir.put("input.txt", "-80\n80\n20\n30\n0.6328\nT\nT\n");
        dir.put("stack.txt", stack);
        dir.put("outctl.txt", outctl(whole ? "mat" : "0"));
        const Outcome o = run_program(dir.path(""), {"0.6328", "0", "0"});
        ASSERT_EQ(o.status, 1) << o.out;
        runs[whole] = transmission_numbers(o);
    }
    ASSERT_EQ(runs[0].size(), 9u * 8u);
    ASSERT_EQ(runs[1].size(), runs[0].size());
    int evanescent_written = 0;
    for (std::size_t k = 0; k < runs[0].size(); k += 2) {
        const double modulus = runs[1][k];
        EXPECT_NEAR(runs[0][k], modulus, 2e-4 * modulus) << "number " << k;
        // the phase, where the modulus leaves it five digits
        if (modulus > 1e-10) {
            EXPECT_NEAR(runs[0][k + 1], runs[1][k + 1], 1e-3) << "number " << k + 1;
        }
        const std::size_t order = k / 8;  // -4..4
        if ((order <= 1 || order >= 7) && modulus > 0.0) ++evanescent_written;
    }
    EXPECT_GT(evanescent_written, 8);
}

}  // namespace
}  // namespace vexint
