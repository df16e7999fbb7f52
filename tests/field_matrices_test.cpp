#include "solver/field_matrices.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "solver/matrix_kit.hpp"
#include "solver/uncalled/field_matrices.hpp"

namespace vexint {
namespace {

struct Blocks {
    CMatrix wp, wm, vp, vm;
    explicit Blocks(int n) : wp(n, n), wm(n, n), vp(n, n), vm(n, n) {}
};

Blocks rotation(int sign, double phi, const std::vector<double>& kx, double ky) {
    const int n = static_cast<int>(kx.size());
    Blocks b(2 * n);
    rot_mat(sign, phi, kx.data(), ky, b.wp.ref(), b.wm.ref(), b.vp.ref(), b.vm.ref(), n);
    return b;
}

// The 4N x 4N basis change [[w_plus, w_minus], [v_plus, v_minus]].
CMatrix assemble(const Blocks& b) {
    const int m = b.wp.rows;
    CMatrix full(2 * m, 2 * m);
    for (int j = 0; j < m; ++j)
        for (int i = 0; i < m; ++i) {
            full(i, j) = b.wp(i, j);
            full(i, m + j) = b.wm(i, j);
            full(m + i, j) = b.vp(i, j);
            full(m + i, m + j) = b.vm(i, j);
        }
    return full;
}

// Fields of one order given as vectors: E_TE along the normal to the plane of incidence
// (z x u), E_in along the in-plane tangential direction u = (kx, ky)/rho; the fixed frame
// has the grating lines along y and the grating vector along x.
TEST(RotMat, MapsOrderFieldsOntoTheGratingAxes) {
    const std::vector<double> kx = {-3.0, 0.7, 2.5};
    const double ky = 1.2;
    const int n = 3;
    const Blocks b = rotation(1, 0.3, kx, ky);
    const CMatrix full = assemble(b);
    for (int m = 0; m < n; ++m) {
        const double rho = std::hypot(kx[m], ky);
        const double ux = kx[m] / rho, uy = ky / rho;  // u; the normal is (-uy, ux)
        const cplx e_te(0.3, -1.1), e_in(0.8, 0.25), h_tm(-0.6, 0.4), h_in(1.3, 0.9);
        // half-space vector: f' = (E_TE at m, H_TM at N+m), g' = (H_in at m, E_in at N+m)
        std::vector<cplx> x(4 * n, 0.0);
        x[m] = e_te;
        x[n + m] = h_tm;
        x[2 * n + m] = h_in;
        x[3 * n + m] = e_in;
        std::vector<cplx> y(4 * n, 0.0);
        for (int i = 0; i < 4 * n; ++i)
            for (int j = 0; j < 4 * n; ++j) y[i] += full(i, j) * x[j];
        // E = E_TE (-uy, ux) + E_in (ux, uy); H = H_TM (-uy, ux) + H_in (ux, uy)
        EXPECT_LT(std::abs(y[m] - (e_te * ux + e_in * uy)), 1e-15);               // E_y
        EXPECT_LT(std::abs(y[n + m] - (h_tm * ux + h_in * uy)), 1e-15);           // H_y
        EXPECT_LT(std::abs(y[2 * n + m] - (-h_tm * uy + h_in * ux)), 1e-15);      // H_x
        EXPECT_LT(std::abs(y[3 * n + m] - (-e_te * uy + e_in * ux)), 1e-15);      // E_x
    }
}

TEST(RotMat, PlanarAndNormalIncidence) {
    struct Case {
        int sign;
        std::vector<double> kx;
        double ky;
        std::vector<double> c, s;
    } const cases[] = {
        {1, {-2.0, 1.0, 3.0}, 0.0, {-1.0, 1.0, 1.0}, {0.0, 0.0, 0.0}},
        // normal incidence: the azimuth gives the plane, whatever the sign
        {1, {-1.5, 0.0, 1.5}, 0.0, {-1.0, std::cos(0.7), 1.0}, {0.0, std::sin(0.7), 0.0}},
        {-1, {-1.5, 0.0, 1.5}, 0.0, {-1.0, std::cos(0.7), 1.0}, {0.0, std::sin(0.7), 0.0}},
        // components whose squares underflow still fix the direction
        {1, {1e-200, 2.0}, 1e-200, {std::sqrt(0.5), 1.0}, {std::sqrt(0.5), 5e-201}},
        {1, {-1e-200}, 0.0, {-1.0}, {0.0}},
    };
    for (const Case& t : cases) {
        const int n = static_cast<int>(t.kx.size());
        const Blocks b = rotation(t.sign, 0.7, t.kx, t.ky);
        for (int j = 0; j < 2 * n; ++j)
            for (int i = 0; i < 2 * n; ++i) {
                const int m = i % n;
                const bool diag = i == j, cross = (j == (i + n) % (2 * n));
                EXPECT_NEAR(b.wp(i, j).real(), diag ? t.c[m] : 0.0, 1e-15);
                EXPECT_EQ(b.vm(i, j), b.wp(i, j));
                EXPECT_NEAR(b.wm(i, j).real(), cross ? t.s[m] : 0.0, 1e-15);
                EXPECT_EQ(b.vp(i, j), -b.wm(i, j));
                EXPECT_EQ(b.wp(i, j).imag(), 0.0);
            }
    }
}

TEST(RotMat, OppositeSignIsTheInverse) {
    const std::vector<double> kx = {-4.0, -1.0, 2.0, 5.0};
    CMatrix fwd = assemble(rotation(1, 0.4, kx, 0.9));
    CMatrix back = assemble(rotation(-1, 0.4, kx, 0.9));
    const int m = fwd.rows;
    CMatrix prod(m, m);
    cmat_mul(m, back.ref(), fwd.ref(), prod.ref());
    for (int j = 0; j < m; ++j)
        for (int i = 0; i < m; ++i) EXPECT_LT(std::abs(prod(i, j) - (i == j ? 1.0 : 0.0)), 1e-15);
}

TEST(RotMat, LeavesRowsBeyondTheBlocksAlone) {
    const int n = 2, ld = 6;
    std::vector<CMatrix> m(4, CMatrix(ld, 2 * n));
    for (CMatrix& a : m)
        for (cplx& v : a.data) v = cplx(9.0, 9.0);
    auto view = [&](int k) { return MatRef{m[k].data.data(), 2 * n, 2 * n, ld}; };
    const double kx[n] = {1.0, 2.0};
    rot_mat(1, 0.0, kx, 0.5, view(0), view(1), view(2), view(3), n);
    for (const CMatrix& a : m)
        for (int j = 0; j < 2 * n; ++j)
            for (int i = 2 * n; i < ld; ++i) EXPECT_EQ(a(i, j), cplx(9.0, 9.0));
}

// A homogeneous medium passed through the grating route (Toeplitz matrices k2 I, unit
// eigenvectors, eigenvalues kx^2 - k2, gamma = kz) gives the closed-form blocks divided by the
// eigenvalue of each mode column.
TEST(FieldMat, GratingRouteReproducesHomogeneousBlocks) {
    const int n = 4;
    const double kx[n] = {-6.0, -1.5, 3.0, 7.5};
    const double ky = 1.1;
    const cplx k2(25.0, 2.0);
    std::vector<cplx> kz(n), lambda(n);
    for (int j = 0; j < n; ++j) {
        kz[j] = std::sqrt(k2 - kx[j] * kx[j] - ky * ky);
        lambda[j] = kx[j] * kx[j] - k2;
    }
    Blocks homog(2 * n), grat(2 * n);
    field_mat_homog(n, k2, ky, kx, kz.data(), homog.wp.ref(), homog.wm.ref(), homog.vp.ref(), homog.vm.ref());

    CMatrix v1(n, n), v2(n, n), einv(n, n), pinv(n, n), w1(n, n), w2(n, n);
    cmat_set_diag(n, v1.ref(), 1.0);
    cmat_set_diag(n, v2.ref(), 1.0);
    cmat_set_diag(n, einv.ref(), 1.0 / k2);
    cmat_set_diag(n, pinv.ref(), k2);
    field_mat_grating(n, v1.ref(), v2.ref(), lambda.data(), lambda.data(), einv.ref(), pinv.ref(), ky, kx,
                      w1.ref(), w2.ref(), kz.data(), kz.data(), grat.wp.ref(), grat.wm.ref(), grat.vp.ref(),
                      grat.vm.ref());
    const CMatrix* pairs[][2] = {{&homog.wp, &grat.wp}, {&homog.wm, &grat.wm}, {&homog.vp, &grat.vp},
                                 {&homog.vm, &grat.vm}};
    for (const auto& p : pairs)
        for (int j = 0; j < 2 * n; ++j)
            for (int i = 0; i < 2 * n; ++i) {
                const cplx want = (*p[0])(i, j);
                EXPECT_LT(std::abs((*p[1])(i, j) * lambda[j % n] - want), 1e-12 * (1.0 + std::abs(want)))
                    << i << "," << j;
            }
    // the caller's eigenvectors come back divided by their eigenvalues
    for (int j = 0; j < n; ++j) EXPECT_LT(std::abs(v1(j, j) * lambda[j] - 1.0), 1e-15);
}

// The older builder, fed with factors that make it describe the same layer (a unit-permittivity
// medium, so that both inverse Toeplitz matrices are the identity), gives the same blocks as
// the grating route for arbitrary mode vectors.
TEST(FieldMat, OldBuilderMatchesGratingRoute) {
    const int n = 3;
    const double kx[n] = {-2.0, 0.5, 3.0};
    const double ky = 0.7;
    CMatrix v1(n, n), v2(n, n), id(n, n), w1(n, n), w2(n, n);
    std::vector<cplx> l1(n), l2(n), g1(n), g2(n);
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            v1(i, j) = cplx(std::sin(1.0 + i + 2 * j), std::cos(3.0 * i - j));
            v2(i, j) = cplx(std::cos(0.5 + i * j), std::sin(2.0 * i + j));
        }
        l1[j] = cplx(-3.0 + j, 0.5 * j);
        l2[j] = cplx(1.5 + j, -0.2);
        g1[j] = cplx(0.3 * j, 1.0);
        g2[j] = cplx(2.0, 0.1 * j);
    }
    cmat_set_diag(n, id.ref(), 1.0);
    CMatrix a = v1, b = v2;
    std::vector<cplx> q(n), av(n);
    for (int j = 0; j < n; ++j) {
        q[j] = -g1[j] / l1[j];
        av[j] = g2[j] / l2[j];
    }
    Blocks grat(2 * n), old(2 * n);
    field_mat_grating(n, v1.ref(), v2.ref(), l1.data(), l2.data(), id.ref(), id.ref(), ky, kx, w1.ref(), w2.ref(),
                      g1.data(), g2.data(), grat.wp.ref(), grat.wm.ref(), grat.vp.ref(), grat.vm.ref());
    CMatrix s1(n, n), s2(n, n);
    field_mat_old(n, 1.0, a.ref(), b.ref(), l1.data(), l2.data(), id.ref(), id.ref(), ky, kx, s1.ref(), s2.ref(),
                  q.data(), av.data(), old.vp.ref(), old.vm.ref(), old.wp.ref(), old.wm.ref());
    const CMatrix* pairs[][2] = {{&grat.wp, &old.wp}, {&grat.wm, &old.wm}, {&grat.vp, &old.vp},
                                 {&grat.vm, &old.vm}};
    for (const auto& p : pairs)
        for (int j = 0; j < 2 * n; ++j)
            for (int i = 0; i < 2 * n; ++i) EXPECT_LT(std::abs((*p[0])(i, j) - (*p[1])(i, j)), 1e-14);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(s1(i, j), i == j ? cplx(1.0, 0.0) : cplx(0.0, 0.0));
            EXPECT_LT(std::abs(s2(i, j) + b(i, j) * av[j]), 1e-15);
        }
}

// The grating route leaves its intermediate products in the lent matrices: work1 = Pinv U2 and
// work2 = Einv Kx Pinv U2 with U2 = V2 L2^-1; the coupling block of w_plus is ky work2. Checked
// against plain sums, with Toeplitz inverses that are not multiples of the identity.
TEST(FieldMat, GratingRouteLeavesItsProductsInTheWorkMatrices) {
    const int n = 3;
    const double kx[n] = {-2.5, 0.5, 4.0};
    const double ky = 0.6;
    CMatrix v1(n, n), v2(n, n), einv(n, n), pinv(n, n), w1(n, n), w2(n, n);
    std::vector<cplx> l1(n), l2(n), g1(n), g2(n);
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            v1(i, j) = cplx(std::sin(0.4 + i - j), std::cos(2.0 * i + j));
            v2(i, j) = cplx(std::cos(1.5 * i + 0.3 * j), std::sin(0.9 + i * j));
            einv(i, j) = cplx(i == j ? 2.0 : 0.3 / (1 + i + j), 0.1 * (i - j));
            pinv(i, j) = cplx(i == j ? 1.5 : -0.2 * (i + 1), 0.05 * (j + 1));
        }
        l1[j] = cplx(-2.0 - j, 0.3);
        l2[j] = cplx(1.0 + 0.5 * j, -0.4 * j);
        g1[j] = cplx(0.2 * j, 1.0);
        g2[j] = cplx(1.5, 0.1 * j);
    }
    const CMatrix v2_in = v2;
    Blocks grat(2 * n);
    field_mat_grating(n, v1.ref(), v2.ref(), l1.data(), l2.data(), einv.ref(), pinv.ref(), ky, kx, w1.ref(), w2.ref(),
                      g1.data(), g2.data(), grat.wp.ref(), grat.wm.ref(), grat.vp.ref(), grat.vm.ref());
    CMatrix p_u2(n, n), e_kx_p_u2(n, n);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < n; ++k) p_u2(i, j) += pinv(i, k) * (v2_in(k, j) / l2[j]);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < n; ++k) e_kx_p_u2(i, j) += einv(i, k) * kx[k] * p_u2(k, j);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            EXPECT_LT(std::abs(w1(i, j) - p_u2(i, j)), 1e-12) << i << "," << j;
            EXPECT_LT(std::abs(w2(i, j) - e_kx_p_u2(i, j)), 1e-12) << i << "," << j;
            EXPECT_LT(std::abs(grat.wp(i, n + j) - ky * e_kx_p_u2(i, j)), 1e-12) << i << "," << j;
            EXPECT_LT(std::abs(grat.wp(n + i, n + j) - p_u2(i, j) * g2[j]), 1e-12) << i << "," << j;
        }
}

TEST(FieldMat, HalfSpaceBlocksAndTheirHalvedForm) {
    const int n = 2;
    const cplx kz[n] = {cplx(2.0, 0.0), cplx(0.0, 1.5)};
    const cplx k2(4.0, 0.5);
    Blocks h(2 * n), old(2 * n);
    field_mat_halfspace(kz, k2, h.wp.ref(), h.wm.ref(), h.vp.ref(), h.vm.ref(), n);
    half_mat_old(kz, k2, old.vp.ref(), old.wp.ref(), old.vm.ref(), old.wm.ref(), n);
    for (int j = 0; j < 2 * n; ++j)
        for (int i = 0; i < 2 * n; ++i) {
            const cplx v = i != j ? 0.0 : (i < n ? kz[i] : -kz[i - n] / k2);
            EXPECT_EQ(h.wp(i, j), i == j ? cplx(1.0, 0.0) : cplx(0.0, 0.0));
            EXPECT_EQ(h.wm(i, j), h.wp(i, j));
            EXPECT_EQ(h.vp(i, j), v);
            EXPECT_EQ(h.vm(i, j), -v);
            EXPECT_EQ(old.wp(i, j), 0.5 * h.wp(i, j));
            EXPECT_EQ(old.wm(i, j), 0.5 * h.wp(i, j));
            EXPECT_EQ(old.vp(i, j), 0.5 * v);
            EXPECT_EQ(old.vm(i, j), -0.5 * v);
        }
}

}  // namespace
}  // namespace vexint
