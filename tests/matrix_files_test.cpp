/*
 * Tests the writers of raw results: the matrix files, the project block and the combined writer
 * that picks between them from the output control. MatrixFile and read_side parse the written
 * records back, and the checks compare them with the values written and with the Fresnel
 * reflectances from thin_film::powers. PlaneRun fills a StackState by hand, the way the main flow
 * would hand it over. Its matrices carry values that name the order, slot and matrix, so a
 * misplaced amplitude shows in the project file. The failure cases check the exit status and
 * console text when a file cannot be opened or a size limit stops a write.
 */
#include "driver/matrix_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "solver/constants.hpp"
#include "tests/result_file_support.hpp"
#include "tests/test_support.hpp"

namespace vexint {
namespace {

// The writers take names as 260-character blank-filled fields; a longer name is cut to 260.
std::string padded(std::string name) {
    name.resize(260, ' ');
    return name;
}

// "(re,im)" with optional blanks around the parenthesis, as both layouts of the files have it.
cplx parse_complex(const std::string& s) {
    // Takes the first '(', then the first ',' after it, then the first ')' after the comma. strtod
    // skips leading blanks and accepts E exponents, so both the padded element layout and the
    // head's "1.000000000000000E-002" parse.
    const std::size_t open = s.find('('), comma = s.find(',', open), close = s.find(')', comma);
    EXPECT_TRUE(open != std::string::npos && comma != std::string::npos && close != std::string::npos) << s;
    return {std::strtod(s.substr(open + 1, comma - open - 1).c_str(), nullptr),
            std::strtod(s.substr(comma + 1, close - comma - 1).c_str(), nullptr)};
}

// Reads a matrix file back: its head records and the elements, stored row by row.
struct MatrixFile {
    std::vector<std::string> head;
    CMatrix m;

    // The file must hold exactly 7 + n_fields² records. Otherwise a failure is recorded, head
    // stays empty and m keeps its construction values. Element (j, k) is record 7 + j·n_fields +
    // k, and each element record is 35 characters. For example, n_fields 6 gives 43 records.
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

// The head records are iomin, the sixth argument, lambda, perd, the angle in degrees (pi/6 gives
// 30.000000), and the two complex values. Elements keep six significant digits, hence the relative
// tolerance of 1e-6.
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
    // An element record is '(' plus a 15-character field, ',' plus another 15-character field, ')'
    // and two blanks. Six significant digits are kept: 0.0999999996 rounds up to fixed 0.100000,
    // 123456.7 becomes 123457., and 1e6 or 1e-300 switch to the 0.xxxxxxE form.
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
        // A 2x2 matrix gives 7 + 4 records. Element (0, 1) is record 8 and the untouched element
        // (0, 0) is record 7.
        ASSERT_EQ(recs.size(), 11u);
        EXPECT_EQ(recs[8], c.record);
        EXPECT_EQ(recs[7], "(   0.00000     ,   0.00000     )  ");
    }
}

// The second write must replace the first. The MatrixFile constructor then finds exactly 11
// records, and head[0] carries the second call's iomin 0.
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
        {1.0, 1.5, degrees(std::atan(1.5)), 0.0},  // Brewster: no TM reflection
        {1.33, 2.1, 50.0, 40.0},                      // conical
        {1.5, 1.0, 20.0, 120.0},                      // from the dense side, below the critical angle
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n1 << " -> " << c.n2 << " at " << c.theta_deg);
        ScratchDir dir;
        // Orders -1 .. 1; i0 = -iomin = 1 is the index of the zeroth order. The complex sqrt gives
        // evanescent orders an imaginary kz.
        const int iomin = -1, n = 3;
        const double lambda = 0.55, perd = 0.4, k0 = 2 * pi / lambda;
        const double th = radians(c.theta_deg), ph = radians(c.phi_deg);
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
        // TE amplitudes sit in the top-left block and TM amplitudes at offset n. Squared
        // magnitudes are reflectances with no further factor.
        const double ree = sq(r.m(i0, i0)), rmm = sq(r.m(n + i0, n + i0));
        // Transmitted power needs the ratio of real normal components. For TM this is scaled
        // further by k2_1 · Re(kz2 / k2_2), matching the stack's amplitude normalisation.
        const double tee = sq(t.m(i0, i0)) * kz2[i0].real() / r0;
        const double tmm = sq(t.m(n + i0, n + i0)) * k2_1.real() * (kz2[i0] / k2_2).real() / r0;

        const double kt = k0 * c.n1 * std::sin(th);
        const std::vector<cplx> eps{c.n1 * c.n1, c.n2 * c.n2};
        // Two media and no layers give the bare interface. `false` gives the TE power and `true`
        // the TM power, at transverse wave number squared kt².
        const double rs2 = thin_film::powers(eps, {}, k0, kt * kt, false).r;
        const double rp2 = thin_film::powers(eps, {}, k0, kt * kt, true).r;
        // Six significant digits leave each part within 5e-6 of its value, a square within 1e-5.
        const double digits = 1.1e-5;
        EXPECT_NEAR(ree, rs2, digits * rs2);
        // At Brewster's angle rp2 is about 0, so a purely relative tolerance would allow no
        // rounding at all.
        EXPECT_NEAR(rmm, rp2, digits * rp2 + 1e-12);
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
    // A path under a missing directory cannot be opened, so the run ends with status 95.
    auto [status, out] = stopped(
        [&] { write_matrix_file(dir.path("no/such/dir/r"), m.ref(), 6, -1, 1, 1.0, 1.0, 0.0, 1.0, 1.0); });
    EXPECT_EQ(status, 95);
    EXPECT_EQ(out, "  cannot open output file \r\n");

    // The head fits under the size limit, the elements do not: the file keeps every whole
    // record that fits, and no part of the next one.
    CMatrix big(40, 40);
    // The 40x40 matrix needs 1600 element records, far beyond 4096 bytes. The write stops with
    // status 96 after the head.
    std::tie(status, out) = stopped_with_file_limit(dir, 4096, [&] {
        write_matrix_file(dir.path("r"), big.ref(), 40, -10, 9, 1.0, 1.0, 0.0, 1.0, 1.0);
    });
    EXPECT_EQ(status, 96);
    EXPECT_EQ(out, "  write error output file\r\n");
    const std::vector<std::string> kept = records_of(dir.slurp("r"));
    ASSERT_GT(kept.size(), 7u);
    EXPECT_EQ(kept[0], "  -10");
    std::size_t head = 0;
    // Each record counts its own length plus a two-byte line end. The remaining bytes hold
    // floor((4096 - head) / 37) whole element records.
    for (std::size_t i = 0; i < 7; ++i) head += kept[i].size() + 2;
    const std::size_t element = 35 + 2;
    EXPECT_EQ(kept.size() - 7, (4096 - head) / element);
    for (std::size_t i = 7; i < kept.size(); ++i) EXPECT_EQ(kept[i].size(), 35u) << i;
}

// A run on a plane-interface stack as the main flow hands it over: the order wave vectors,
// the normal components and propagating orders of both media, and matrices whose amplitude
// slots hold values that tell them apart.
struct PlaneRun {
    RunParams run;
    OutputControl out;
    StackState st;
    cplx n_sub, k2_sub;

    // `st` is sized for iomax - iomin + 1 orders. n_sub is kept for the project writer, which
    // takes it separately from k2_sub.
    PlaneRun(double n1, double n2, double theta_deg, double phi_deg, int iomin, int iomax, double perd)
        : st(iomax - iomin + 1), n_sub(n2) {
        run.iomin = iomin;
        run.iomax = iomax;
        run.lambda = 0.6328;
        run.perd = perd;
        run.theta_i = radians(theta_deg);
        run.phi_i = radians(phi_deg);
        run.n_sup = n1;
        run.k0 = 2 * pi / run.lambda;
        run.k_sup = n1 * run.k0;
        run.k2_sup = run.k0 * run.k0 * n1 * n1;
        k2_sub = run.k0 * run.k0 * n2 * n2;
        const int n = st.n_orders;
        // A new state's matrices hold no values until the substrate step writes them.
        std::fill(st.bnd_matrix.data.begin(), st.bnd_matrix.data.end(), cplx(0.0, 0.0));
        std::fill(st.trans_matrix.data.begin(), st.trans_matrix.data.end(), cplx(0.0, 0.0));
        // ky is the same for every order; kx is shifted by order × 2π / perd.
        const double ky = run.k_sup * std::sin(run.theta_i) * std::sin(run.phi_i);
        bool in_sup = false, in_sub = false;
        for (int i = 0; i < n; ++i) {
            st.kx[i] = run.k_sup * std::sin(run.theta_i) * std::cos(run.phi_i) + (iomin + i) * 2 * pi / perd;
            st.kt2[i] = st.kx[i] * st.kx[i] + ky * ky;
            st.kz_sup[i] = std::sqrt(run.k2_sup - st.kt2[i]);
            st.kz_sub[i] = std::sqrt(k2_sub - st.kt2[i]);
            // std::exchange returns the old flag and sets it, so first_prop_* keeps the first
            // index where k² − kt² is not negative.
            if (run.k2_sup.real() - st.kt2[i] >= 0 && !std::exchange(in_sup, true)) st.first_prop_sup = i;
            if (k2_sub.real() - st.kt2[i] >= 0 && !std::exchange(in_sub, true)) st.first_prop_sub = i;
            st.n_prop_sup += run.k2_sup.real() - st.kt2[i] >= 0;
            st.n_prop_sub += k2_sub.real() - st.kt2[i] >= 0;
            const int i0 = -iomin;
            // Only the zeroth-order column i0 and its offset n + i0 are filled, in four slots. The
            // value's real part is the order and its imaginary part is ±0.125·(slot + 1): positive
            // in bnd_matrix, negative in trans_matrix. For example, order -2 slot 3 gives (-2,
            // 0.5) and (-2, -0.5).
            for (int slot = 0; slot < 4; ++slot) {
                const int row = (slot == 1 || slot == 3 ? n : 0) + i, col = (slot >= 2 ? n : 0) + i0;
                st.bnd_matrix(row, col) = cplx(iomin + i, 0.125 * (slot + 1));
                st.trans_matrix(row, col) = cplx(iomin + i, -0.125 * (slot + 1));
            }
        }
        // A name beginning with the digit zero writes no matrix file, so runs that only set
        // project_flag produce just the project file.
        out.fname_out_mat_r = "0";
        out.fname_out_mat_t = "0";
    }
};

// Reads blank-separated reals and stops at the first token that is not a number.
std::vector<double> reals_of(const std::string& record) {
    std::istringstream in(record);
    std::vector<double> v;
    for (double x; in >> x;) v.push_back(x);
    return v;
}

// One side of a project block: its count, then six records per propagating order.
struct ProjectSide {
    std::vector<int> orders;
    std::vector<std::vector<double>> wave_numbers, angles;
    std::vector<std::array<cplx, 4>> amplitudes;
};

// Reads the label record and the count record. Then, for each order: a record with the order
// followed by its wave numbers, a record with two angles, and four amplitude records. `at` ends
// past the side, so the caller can continue. at() throws if records run short.
ProjectSide read_side(const std::vector<std::string>& recs, std::size_t& at, const char* label) {
    ProjectSide side;
    EXPECT_EQ(recs.at(at++), label);
    const int count = std::atoi(recs.at(at++).c_str());
    for (int k = 0; k < count; ++k) {
        std::vector<double> first = reals_of(recs.at(at++));
        side.orders.push_back(static_cast<int>(first.at(0)));
        side.wave_numbers.push_back(std::vector<double>(first.begin() + 1, first.end()));
        side.angles.push_back(reals_of(recs.at(at++)));
        std::array<cplx, 4> a;
        for (cplx& z : a) z = parse_complex(recs.at(at++));
        side.amplitudes.push_back(a);
    }
    return side;
}

TEST(ProjectBlock, PropagatingOrdersOfBothSides) {
    ScratchDir dir;
    // Order m has kx/k0 = sin20°·cos30° + 0.6328m, about -0.97 for m = -2 and 0.93 for m = 1. With
    // ky/k0 ≈ 0.17, both stay inside the unit circle, while m = -3 and m = 2 do not.
    PlaneRun p(1.0, 1.5, 20.0, 30.0, -3, 3, 1.0);  // conical; orders -2..1 propagate on both sides
    p.run.iter = 3;
    p.run.param1 = 632.8;
    p.out.project_flag = true;
    p.out.fname_project = padded(dir.path("run.vpr"));
    write_matrix_and_project_files(p.out, p.run, p.st, p.n_sub, p.k2_sub);

    const std::vector<std::string> recs = records_of(dir.slurp("run.vpr"));
    ASSERT_GT(recs.size(), 3u);
    // With a run index of 3 the block opens with param1. With index 0 this record is left out, as
    // the next test shows.
    EXPECT_EQ(recs[0], "  632.800000");
    // The next record holds k² of the superstrate and of the substrate, 2.25 times larger.
    const std::vector<double> k2 = reals_of(recs[1]);
    ASSERT_EQ(k2.size(), 2u);
    EXPECT_NEAR(k2[0], std::pow(2 * pi / 0.6328, 2), 1e-12 * k2[0]);
    EXPECT_NEAR(k2[1], 2.25 * std::pow(2 * pi / 0.6328, 2), 1e-12 * k2[1]);
    std::size_t at = 2;
    const ProjectSide r = read_side(recs, at, "reflection");
    EXPECT_EQ(recs.at(at++), "");
    const ProjectSide t = read_side(recs, at, "transmission");
    EXPECT_EQ(at, recs.size());

    EXPECT_EQ(r.orders, (std::vector<int>{-2, -1, 0, 1}));
    EXPECT_EQ(t.orders, (std::vector<int>{-2, -1, 0, 1}));
    const double cos_i = std::cos(20 * degree);
    // The specular order leaves at the angles of incidence; the zeroth transmitted order
    // follows Snell's law in the plane of incidence.
    EXPECT_NEAR(r.angles[2][0], 20.0, 1e-12);
    EXPECT_NEAR(r.angles[2][1], 30.0, 1e-12);
    // The wave number is kz over the incident normal component k·cos θ_i, so the specular order
    // gives 1.
    EXPECT_NEAR(r.wave_numbers[2][0], 1.0, 1e-14);
    EXPECT_NEAR(std::sin(t.angles[2][0] * degree), std::sin(20 * degree) / 1.5, 1e-14);
    EXPECT_NEAR(t.angles[2][1], 30.0, 1e-12);
    for (std::size_t k = 0; k < r.orders.size(); ++k) {
        // cos of the polar angle is the normal wave number over the medium's wave number.
        EXPECT_NEAR(std::cos(r.angles[k][0] * degree), r.wave_numbers[k][0] * cos_i, 1e-13);
        EXPECT_GE(r.angles[k][1], 0.0);
        EXPECT_LE(r.angles[k][1], 180.0);
        EXPECT_EQ(r.amplitudes[k][0], cplx(r.orders[k], 0.125));
        EXPECT_EQ(r.amplitudes[k][1], cplx(r.orders[k], 0.25));
        EXPECT_EQ(r.amplitudes[k][2], cplx(r.orders[k], 0.375));
        EXPECT_EQ(r.amplitudes[k][3], cplx(r.orders[k], 0.5));
    }
    for (std::size_t k = 0; k < t.orders.size(); ++k) {
        EXPECT_NEAR(1.5 * std::cos(t.angles[k][0] * degree), t.wave_numbers[k][0] * cos_i, 1e-13);
        // The TM value carries the factor n_sup^2 / n_sub^2 of a lossless substrate.
        EXPECT_NEAR(t.wave_numbers[k][1], t.wave_numbers[k][0] / 2.25, 1e-14);
        // Orders on the far side of the normal lie beyond 90 degrees of azimuth.
        EXPECT_EQ(t.angles[k][1] > 90.0, p.st.kx[t.orders[k] + 3] < 0) << t.orders[k];
        // The transmission side takes its amplitudes from trans_matrix, whose imaginary parts are
        // negative.
        EXPECT_EQ(t.amplitudes[k][3], cplx(t.orders[k], -0.5));
    }
}

TEST(ProjectBlock, NormalIncidenceWithoutRunIndex) {
    ScratchDir dir;
    // With perd 0.4, orders ±1 have |kx|/k0 = 0.6328 / 0.4 ≈ 1.58, above 1.5, so they are
    // evanescent on both sides.
    PlaneRun p(1.0, 1.5, 0.0, 0.0, -1, 1, 0.4);  // only the zeroth order propagates on both sides
    p.out.project_flag = true;
    p.out.fname_project = padded(dir.path("run.vpr"));
    write_matrix_and_project_files(p.out, p.run, p.st, p.n_sub, p.k2_sub);
    const std::vector<std::string> recs = records_of(dir.slurp("run.vpr"));
    // One k² record, then for each side a label, a count and six records for the single order,
    // with a blank record between the sides.
    ASSERT_EQ(recs.size(), 1u + 2 + 6 + 1 + 2 + 6);
    EXPECT_EQ(reals_of(recs[0]).size(), 2u);  // no parameter record with run index 0
    EXPECT_EQ(recs[1], "reflection");
    EXPECT_EQ(recs[2], "    1");
    EXPECT_EQ(recs[3], "           0   1.00000000000000     ");
    EXPECT_EQ(recs[4], "   0.00000000000000        0.00000000000000     ");
    EXPECT_EQ(recs[5], " (0.00000000000000,0.125000000000000)");
    EXPECT_EQ(recs[9], "");
    EXPECT_EQ(recs[10], "transmission");
    // The transmitted zeroth order gives 1.5 and 1.5 / 2.25 = 0.666….
    EXPECT_EQ(recs[12], "           0   1.50000000000000       0.666666666666667     ");
}

TEST(ProjectBlock, NoPropagatingOrderInTheSubstrate) {
    ScratchDir dir;
    // 1.5·sin60° ≈ 1.30 exceeds the substrate index 1, so no order propagates there.
    PlaneRun p(1.5, 1.0, 60.0, 0.0, -1, 1, 0.25);  // total internal reflection, orders +-1 evanescent
    ASSERT_EQ(p.st.n_prop_sub, 0);
    p.out.project_flag = true;
    p.out.fname_project = padded(dir.path("run.vpr"));
    write_matrix_and_project_files(p.out, p.run, p.st, p.n_sub, p.k2_sub);
    const std::vector<std::string> recs = records_of(dir.slurp("run.vpr"));
    ASSERT_GE(recs.size(), 2u);
    EXPECT_EQ(recs[recs.size() - 2], "transmission");
    // With a count of 0, no order records follow.
    EXPECT_EQ(recs.back(), "    0");
}

// An order at grazing exit whose sine comes out a rounding step above 1 leaves at 90 degrees.
TEST(ProjectBlock, GrazingOrderIsNoNaN) {
    ScratchDir dir;
    const double kx[] = {1.0000000000000002};
    const double kt2[] = {kx[0] * kx[0]};
    ASSERT_GT(std::sqrt(kt2[0]), 1.0);
    const cplx kz[] = {1.0};
    CMatrix m(2, 2);
    write_project_block(dir.path("g.vpr"), 0.0, 0, 2 * pi, 1.0, 1.0, 1.0, 1.0, 0, 1, kx, kt2, kz, kz, 1, 0, 1, 0,
                        m.ref(), m.ref());
    const std::vector<std::string> recs = records_of(dir.slurp("g.vpr"));
    // The layout is that of the normal-incidence block: one order on each side, with the angle
    // records at positions 4 and 13.
    ASSERT_EQ(recs.size(), 18u);
    for (const std::size_t k : {4u, 13u}) {
        const std::vector<double> angles = reals_of(recs[k]);
        ASSERT_EQ(angles.size(), 2u) << recs[k];
        EXPECT_EQ(angles[0], 90.0);
        EXPECT_EQ(angles[1], 0.0);
    }
}

// A matrix file is rewritten on every call, so it still holds 7 + 36 records after two calls. The
// project block is appended, so the file holds the first block twice.
TEST(RawResults, SwitchesAndRepeatedRuns) {
    struct Case {
        const char* mat_r;
        const char* mat_t;
        bool project;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        {"0", "0", false, {}},
        {"0", "mat_t.tco", false, {"mat_t.tco"}},
        {"mat_r.rco", "0", true, {"mat_r.rco", "run.vpr"}},
        {"mat_r.rco", "0mat_t.tco", false, {"mat_r.rco"}},  // any name beginning with the digit zero
        {"mat_r.rco", "mat_t.tco", true, {"mat_r.rco", "mat_t.tco", "run.vpr"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mat_r << " " << c.mat_t << " " << c.project);
        ScratchDir dir;
        PlaneRun p(1.0, 1.5, 10.0, 0.0, -1, 1, 1.0);
        // A zero-led name is passed as given and not as a path in the directory, so it creates no
        // file there.
        p.out.fname_out_mat_r = c.mat_r[0] == '0' ? padded(c.mat_r) : padded(dir.path(c.mat_r));
        p.out.fname_out_mat_t = c.mat_t[0] == '0' ? padded(c.mat_t) : padded(dir.path(c.mat_t));
        p.out.project_flag = c.project;
        p.out.fname_project = padded(dir.path("run.vpr"));
        write_matrix_and_project_files(p.out, p.run, p.st, p.n_sub, p.k2_sub);
        const std::string first_block = c.project ? dir.slurp("run.vpr") : "";
        write_matrix_and_project_files(p.out, p.run, p.st, p.n_sub, p.k2_sub);
        std::vector<std::string> files;
        for (const auto& e : std::filesystem::directory_iterator(dir.path(""))) files.push_back(e.path().filename());
        std::sort(files.begin(), files.end());
        EXPECT_EQ(files, c.files);
        for (const std::string& f : files) {
            if (f == "run.vpr") {
                EXPECT_EQ(dir.slurp(f), first_block + first_block);
            } else {
                EXPECT_EQ(records_of(dir.slurp(f)).size(), 7u + 36u);
            }
        }
    }
}

TEST(RawResults, ProjectFileCannotBeOpened) {
    ScratchDir dir;
    PlaneRun p(1.0, 1.5, 10.0, 0.0, -1, 1, 1.0);
    p.out.project_flag = true;
    p.out.fname_project = padded(dir.path("no/such/dir/run.vpr"));
    const auto [status, out] =
        stopped([&] { write_matrix_and_project_files(p.out, p.run, p.st, p.n_sub, p.k2_sub); });
    // A project file that cannot be opened ends the run with status 750.
    EXPECT_EQ(status, 750);
    EXPECT_EQ(out, "  Open error VexintPRoject (.VPR) File \r\n");
}

}  // namespace
}  // namespace vexint
