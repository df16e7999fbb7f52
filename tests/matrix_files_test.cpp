#include "driver/matrix_files.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "tests/result_file_support.hpp"
#include "tests/test_support.hpp"

namespace vexint {
namespace {

constexpr double pi = std::numbers::pi;

// "(re,im)" with optional blanks around the parenthesis, as both layouts of the files have it.
cplx parse_complex(const std::string& s) {
    const std::size_t open = s.find('('), comma = s.find(',', open), close = s.find(')', comma);
    EXPECT_TRUE(open != std::string::npos && comma != std::string::npos && close != std::string::npos) << s;
    return {std::strtod(s.substr(open + 1, comma - open - 1).c_str(), nullptr),
            std::strtod(s.substr(comma + 1, close - comma - 1).c_str(), nullptr)};
}

// Reads a matrix file back: its head records and the elements, stored row by row.
struct MatrixFile {
    std::vector<std::string> head;
    CMatrix m;

    MatrixFile(const std::string& bytes, int n_fields) : m(n_fields, n_fields) {
        const std::vector<std::string> recs = records_of(bytes);
        EXPECT_EQ(recs.size(), 7u + static_cast<std::size_t>(n_fields) * n_fields);
        if (recs.size() != 7u + static_cast<std::size_t>(n_fields) * n_fields) return;
        head.assign(recs.begin(), recs.begin() + 7);
        for (int j = 0; j < n_fields; ++j)
            for (int k = 0; k < n_fields; ++k) {
                const std::string& rec = recs[7 + j * n_fields + k];
                EXPECT_EQ(rec.size(), 35u) << rec;
                m(j, k) = parse_complex(rec);
            }
    }
};

TEST(MatrixFile, HeadAndElementsRowByRow) {
    ScratchDir dir;
    CMatrix m(6, 6);  // 3 orders
    for (int j = 0; j < 6; ++j)
        for (int k = 0; k < 6; ++k) m(j, k) = cplx(j + 1 + 0.1 * (k + 1), -0.25 * (j + 1) * (k + 1));
    write_matrix_file(dir.path("mat_r.rco"), m.ref(), 6, -1, 1, 0.6328, 1.0, pi / 6, cplx(1.0, 0.0),
                      cplx(1.5, 0.01));
    const MatrixFile back(dir.slurp("mat_r.rco"), 6);
    const std::vector<std::string> head = {"   -1",
                                           "    1",
                                           "    0.632800",
                                           "    1.000000",
                                           "   30.000000",
                                           " (1.00000000000000,0.00000000000000)",
                                           " (1.50000000000000,1.000000000000000E-002)"};
    EXPECT_EQ(back.head, head);
    for (int j = 0; j < 6; ++j)
        for (int k = 0; k < 6; ++k) {
            EXPECT_NEAR(back.m(j, k).real(), m(j, k).real(), 1e-6 * std::abs(m(j, k).real())) << j << "," << k;
            EXPECT_NEAR(back.m(j, k).imag(), m(j, k).imag(), 1e-6 * std::abs(m(j, k).imag())) << j << "," << k;
        }
}

TEST(MatrixFile, ElementRecords) {
    struct Case {
        cplx z;
        const char* record;
    };
    const Case cases[] = {
        {{1.5, -0.000042}, "(   1.50000     , -0.420000E-004)  "},
        {{0.0, 0.0}, "(   0.00000     ,   0.00000     )  "},
        {{-1.0e-300, 123456.7}, "( -0.100000E-299,   123457.     )  "},
        {{0.0999999996, 1.0e6}, "(  0.100000     ,  0.100000E+007)  "},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        CMatrix m(2, 2);
        m(0, 1) = c.z;
        write_matrix_file(dir.path("t.tco"), m.ref(), 2, 0, 0, 1.0, 1.0, 0.0, 1.0, 1.0);
        const std::vector<std::string> recs = records_of(dir.slurp("t.tco"));
        ASSERT_EQ(recs.size(), 11u);
        EXPECT_EQ(recs[8], c.record);
        EXPECT_EQ(recs[7], "(   0.00000     ,   0.00000     )  ");
    }
}

TEST(MatrixFile, EveryRunRewritesTheFile) {
    ScratchDir dir;
    CMatrix big(6, 6), small(2, 2);
    small(1, 1) = 2.0;
    write_matrix_file(dir.path("m"), big.ref(), 6, -1, 1, 1.0, 1.0, 0.0, 1.0, 1.0);
    write_matrix_file(dir.path("m"), small.ref(), 2, 0, 0, 1.0, 1.0, 0.0, 1.0, 1.0);
    const MatrixFile back(dir.slurp("m"), 2);
    EXPECT_EQ(back.head[0], "    0");
    EXPECT_EQ(back.m(1, 1), cplx(2.0));
}

// The elements read back, turned into efficiencies with the normalisation of the stack's
// amplitudes, give the Fresnel reflectances of the interface and conserve energy.
TEST(MatrixFile, ReadBackGivesFresnelEfficiencies) {
    struct Case {
        double n1, n2, theta_deg, phi_deg;
    };
    const Case cases[] = {
        {1.0, 1.5, 0.0, 0.0},
        {1.0, 1.5, 35.0, 0.0},
        {1.0, 1.5, std::atan(1.5) * 180 / pi, 0.0},  // Brewster: no TM reflection
        {1.33, 2.1, 50.0, 40.0},                      // conical
        {1.5, 1.0, 20.0, 120.0},                      // from the dense side, below the critical angle
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n1 << " -> " << c.n2 << " at " << c.theta_deg);
        ScratchDir dir;
        const int iomin = -1, n = 3;
        const double lambda = 0.55, perd = 0.4, k0 = 2 * pi / lambda;
        const double th = c.theta_deg * pi / 180, ph = c.phi_deg * pi / 180;
        const cplx k2_1 = k0 * k0 * c.n1 * c.n1, k2_2 = k0 * k0 * c.n2 * c.n2;
        std::vector<cplx> kz1(n), kz2(n);
        for (int i = 0; i < n; ++i) {
            const double kx = k0 * c.n1 * std::sin(th) * std::cos(ph) + (iomin + i) * 2 * pi / perd;
            const double ky = k0 * c.n1 * std::sin(th) * std::sin(ph);
            kz1[i] = std::sqrt(k2_1 - kx * kx - ky * ky);
            kz2[i] = std::sqrt(k2_2 - kx * kx - ky * ky);
        }
        PlaneInterface plane(n, k2_1, k2_2, kz1, kz2);
        write_matrix_file(dir.path("r.rco"), plane.r.ref(), 2 * n, iomin, 1, lambda, perd, th, c.n1, c.n2);
        write_matrix_file(dir.path("t.tco"), plane.t.ref(), 2 * n, iomin, 1, lambda, perd, th, c.n1, c.n2);
        const MatrixFile r(dir.slurp("r.rco"), 2 * n), t(dir.slurp("t.tco"), 2 * n);

        const int i0 = -iomin;
        const double r0 = kz1[i0].real();
        const auto sq = [](cplx z) { return std::norm(z); };
        const double ree = sq(r.m(i0, i0)), rmm = sq(r.m(n + i0, n + i0));
        const double tee = sq(t.m(i0, i0)) * kz2[i0].real() / r0;
        const double tmm = sq(t.m(n + i0, n + i0)) * k2_1.real() * (kz2[i0] / k2_2).real() / r0;

        const double cos1 = std::cos(th), sin2 = c.n1 * std::sin(th) / c.n2, cos2 = std::sqrt(1 - sin2 * sin2);
        const double rs = (c.n1 * cos1 - c.n2 * cos2) / (c.n1 * cos1 + c.n2 * cos2);
        const double rp = (c.n2 * cos1 - c.n1 * cos2) / (c.n2 * cos1 + c.n1 * cos2);
        // Six significant digits leave each part within 5e-6 of its value, a square within 1e-5.
        const double digits = 1.1e-5;
        EXPECT_NEAR(ree, rs * rs, digits * rs * rs);
        EXPECT_NEAR(rmm, rp * rp, digits * rp * rp + 1e-12);
        EXPECT_NEAR(ree + tee, 1.0, digits);
        EXPECT_NEAR(rmm + tmm, 1.0, digits);
        // No order coupling and no TE/TM mixing at a plane interface.
        EXPECT_EQ(r.m(i0 + 1, i0), cplx(0.0));
        EXPECT_EQ(t.m(n + i0, i0), cplx(0.0));
    }
}

TEST(MatrixFile, Failures) {
    ScratchDir dir;
    CMatrix m(6, 6);
    auto [status, out] = stopped(
        [&] { write_matrix_file(dir.path("no/such/dir/r"), m.ref(), 6, -1, 1, 1.0, 1.0, 0.0, 1.0, 1.0); });
    EXPECT_EQ(status, 95);
    EXPECT_EQ(out, "  cannot open output file \r\n");

    // The head fits under the size limit, the elements do not: the file keeps what was written.
    CMatrix big(40, 40);
    std::tie(status, out) = stopped_with_file_limit(dir, 4096, [&] {
        write_matrix_file(dir.path("r"), big.ref(), 40, -10, 9, 1.0, 1.0, 0.0, 1.0, 1.0);
    });
    EXPECT_EQ(status, 96);
    EXPECT_EQ(out, "  write error output file\r\n");
    const std::string kept = dir.slurp("r");
    EXPECT_EQ(kept.size(), 4096u);
    EXPECT_EQ(kept.substr(0, 7), "  -10\r\n");
}

}  // namespace
}  // namespace vexint
