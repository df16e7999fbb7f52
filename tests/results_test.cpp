// Result phase: efficiencies of a single interface against the Fresnel power coefficients, energy
// conservation over many orders, percent scaling, the console lines and the ends of a run.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "driver/results.hpp"
#include "solver/constants.hpp"
#include "test_support.hpp"
#include "thin_film.hpp"

namespace vexint {
namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();

// The storage of one result phase: R and T filled with NaN, so that a read of any element the
// phase must not use shows up in its values.
struct PhaseRun {
    int n;
    CMatrix r, t;
    std::vector<cplx> kz_sup, kz_sub;
    ResultInput in;

    PhaseRun(int iomin, int iomax, double lambda)
        : n(iomax - iomin + 1), r(2 * n, 2 * n), t(2 * n, 2 * n), kz_sup(n), kz_sub(n) {
        std::fill(r.data.begin(), r.data.end(), cplx(nan, nan));
        std::fill(t.data.begin(), t.data.end(), cplx(nan, nan));
        in.bnd_matrix = r.ref();
        in.trans_matrix = t.ref();
        in.kz_sup = kz_sup;
        in.kz_sub = kz_sub;
        in.iomin = iomin;
        in.iomax = iomax;
        in.lambda = lambda;
        in.nop_first = iomin;
        in.nop_last = iomax;
    }
    PhaseRun(const PhaseRun&) = delete;
    PhaseRun& operator=(const PhaseRun&) = delete;

    int i0() const { return -in.iomin; }
    // Amplitude of order index i for incidence `te_in`, diffracted into TE or TM, on one side.
    cplx& amp(bool reflection, int i, bool te_in, bool te_out) {
        CMatrix& m = reflection ? r : t;
        return m(te_out ? i : n + i, te_in ? i0() : n + i0());
    }
};

// What the file side of the phase receives.
struct Recorder {
    std::vector<OrderResult> orders;
    std::vector<std::pair<double, double>> energy;
    std::vector<double> params;
    int closes = 0;

    ResultFileOutput hooks() {
        return {[this](double p, const OrderResult& res) {
                    params.push_back(p);
                    orders.push_back(res);
                },
                [this](double p, double e_te, double e_tm) {
                    params.push_back(p);
                    energy.emplace_back(e_te, e_tm);
                },
                [this] { ++closes; }};
    }
};

// Standard input read from /dev/null while alive, so that the closing pause ends at once.
class EmptyStdin {
public:
    EmptyStdin() : saved_(::dup(0)) {
        const int fd = ::open("/dev/null", O_RDONLY);
        ::dup2(fd, 0);
        ::close(fd);
        std::clearerr(stdin);
    }
    ~EmptyStdin() {
        ::dup2(saved_, 0);
        ::close(saved_);
        std::clearerr(stdin);
    }
    EmptyStdin(const EmptyStdin&) = delete;
    EmptyStdin& operator=(const EmptyStdin&) = delete;

private:
    int saved_;
};

// Runs the phase; returns its status and the console text.
std::pair<int, std::string> run_phase(const ResultInput& in, const ResultFileOutput& files = {}) {
    EmptyStdin no_answers;
    testing::internal::CaptureStdout();
    const int status = result_phase(in, files);
    return {status, testing::internal::GetCapturedStdout()};
}

TEST(PhaseAndModulus, ClosedForms) {
    struct Case {
        cplx z;
        double phase;
        double modulus;
    };
    const Case cases[] = {
        {{-1, 0}, 180, 1},    {{0, -2}, -90, 2},   {{1, 1}, 45, std::sqrt(2.0)},
        {{3, 4}, 53.13010235415598, 5}, {{-1, -1e-300}, -180, 1}, {{0, 0}, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(phase_deg(c.z), c.phase, 1e-12) << c.z;
        EXPECT_NEAR(cmodulus(c.z), c.modulus, 1e-15) << c.z;
    }
    // Computed without scaling, as the ellipsometric zero test expects.
    EXPECT_EQ(cmodulus({1e-170, 1e-170}), 0.0);
}

// A single plane interface: amplitudes in the half-space basis (TE: electric, TM: magnetic field
// normal to the plane of incidence), from continuity of f and of g = V f with V = kz for TE and
// -kz / k2 for TM.
struct InterfaceCase {
    double n1;
    cplx n2;
    double theta_deg;
};

class FresnelInterface : public testing::TestWithParam<InterfaceCase> {};

TEST_P(FresnelInterface, EfficienciesAreFresnelPowerCoefficients) {
    const InterfaceCase c = GetParam();
    const double lambda = 0.6328;
    const double k0 = 2 * pi / lambda;
    const double theta = radians(c.theta_deg);
    PhaseRun run(0, 0, lambda);
    run.kz_sup[0] = k0 * c.n1 * std::cos(theta);
    run.kz_sub[0] = k0 * std::sqrt(c.n2 * c.n2 - c.n1 * c.n1 * std::sin(theta) * std::sin(theta));
    run.in.k2_sup = k0 * k0 * c.n1 * c.n1;
    run.in.k2_sub = k0 * k0 * c.n2 * c.n2;
    const cplx u1 = run.kz_sup[0] / run.in.k2_sup;
    const cplx u2 = run.kz_sub[0] / run.in.k2_sub;
    const cplx r_s = thin_film::interface(run.kz_sup[0], run.kz_sub[0]).r;
    const cplx r_p = thin_film::interface(u1, u2).r;
    run.amp(true, 0, true, true) = r_s;
    run.amp(false, 0, true, true) = 1.0 + r_s;
    run.amp(true, 0, false, false) = r_p;
    run.amp(false, 0, false, false) = 1.0 + r_p;
    for (bool refl : {true, false}) {
        run.amp(refl, 0, true, false) = 0;
        run.amp(refl, 0, false, true) = 0;
    }
    run.in.lfout = true;
    run.in.i_out = 6;
    Recorder rec;
    const auto [status, console] = run_phase(run.in, rec.hooks());
    EXPECT_EQ(status, 1);
    EXPECT_EQ(console, "\r\n");
    ASSERT_EQ(rec.orders.size(), 1u);
    ASSERT_EQ(rec.energy.size(), 1u);

    // Textbook coefficients from the angles, with the E-field amplitude for p; a complex
    // cos(theta_t) covers total reflection and an absorbing substrate.
    const double ci = std::cos(theta);
    const cplx st = c.n1 * std::sin(theta) / c.n2;
    const cplx ct = std::sqrt(1.0 - st * st);
    const double R_s = std::norm((c.n1 * ci - c.n2 * ct) / (c.n1 * ci + c.n2 * ct));
    const double T_s = (c.n2 * ct).real() / (c.n1 * ci) * std::norm(2 * c.n1 * ci / (c.n1 * ci + c.n2 * ct));
    const double R_p = std::norm((c.n2 * ci - c.n1 * ct) / (c.n2 * ci + c.n1 * ct));
    const double T_p =
        (std::conj(c.n2) * ct).real() / (c.n1 * ci) * std::norm(2 * c.n1 * ci / (c.n2 * ci + c.n1 * ct));

    const auto& e = rec.orders[0].efficiency;
    const int h = transmission_half;
    EXPECT_NEAR(e[slot_ee], R_s, 1e-14);
    EXPECT_NEAR(e[slot_mm], R_p, 1e-14);
    EXPECT_NEAR(e[h + slot_ee], T_s, 1e-14);
    EXPECT_NEAR(e[h + slot_mm], T_p, 1e-14);
    for (int k : {int{slot_em}, int{slot_me}, h + slot_em, h + slot_me}) EXPECT_EQ(e[k], 0.0);
    // The flux through the interface is what the substrate receives, absorbing or not.
    EXPECT_NEAR(rec.energy[0].first, 0.0, 1e-14);
    EXPECT_NEAR(rec.energy[0].second, 0.0, 1e-14);
}

INSTANTIATE_TEST_SUITE_P(Interfaces, FresnelInterface,
                         testing::Values(InterfaceCase{1.0, 1.5, 0.0},     // normal incidence
                                         InterfaceCase{1.0, 1.5, 45.0},    // external, oblique
                                         InterfaceCase{1.0, 1.5, 56.309932474020215},  // Brewster
                                         InterfaceCase{1.5, 1.0, 30.0},    // internal, below critical
                                         InterfaceCase{1.5, 1.0, 60.0},    // total reflection
                                         InterfaceCase{1.0, {0.2, 3.4}, 30.0},  // metal substrate
                                         InterfaceCase{1.33, {1.7, 0.05}, 70.0}));

// Slot of an amplitude in the eight-value rows.
int slot_of(bool refl, bool te_in, bool te_out) {
    const int xy = te_in ? (te_out ? slot_ee : slot_em) : (te_out ? slot_me : slot_mm);
    return (refl ? reflection_half : transmission_half) + xy;
}

// A lossless grating of several orders under conical incidence: any scattering matrix that is an
// isometry in flux-normalised amplitudes conserves energy. The amplitudes are that isometry
// scaled by sqrt(incident flux / outgoing flux), with the flux factor Re kz of a TE wave (an
// electric amplitude) and Re(kz / k2) of a TM wave (a magnetic amplitude); the efficiencies must
// come out as the squared moduli of the isometry.
struct Grating {
    static constexpr int iomin = -3, iomax = 3;
    static constexpr double lambda = 0.5;
    PhaseRun run{iomin, iomax, lambda};
    std::vector<double> expected_eff;  // 8 per order index

    explicit Grating(double scale) {
        const double k0 = 2 * pi / lambda;
        const double n1 = 1.0, n2 = 1.5, period = 1.1, theta = radians(20), phi = radians(35);
        const int n = run.n;
        const double kx0 = k0 * n1 * std::sin(theta) * std::cos(phi);
        const double ky = k0 * n1 * std::sin(theta) * std::sin(phi);
        run.in.k2_sup = k0 * k0 * n1 * n1;
        run.in.k2_sub = k0 * k0 * n2 * n2;
        for (int i = 0; i < n; ++i) {
            const double kx = kx0 + (iomin + i) * 2 * pi / period;
            run.kz_sup[i] = std::sqrt(run.in.k2_sup - (kx * kx + ky * ky));
            run.kz_sub[i] = std::sqrt(run.in.k2_sub - (kx * kx + ky * ky));
        }

        struct Wave {
            int i;
            bool refl;
            bool te_out;
            double flux;
        };
        std::vector<Wave> waves;
        for (int i = 0; i < n; ++i)
            for (bool refl : {true, false})
                for (bool te_out : {true, false}) {
                    const cplx kz = refl ? run.kz_sup[i] : run.kz_sub[i];
                    const cplx k2 = refl ? run.in.k2_sup : run.in.k2_sub;
                    const double flux = te_out ? kz.real() : (kz / k2).real();
                    if (flux > 0) {
                        waves.push_back({i, refl, te_out, flux});
                    } else {  // evanescent: any amplitude, no power
                        run.amp(refl, i, true, te_out) = {0.3, -0.7};
                        run.amp(refl, i, false, te_out) = {-1.1, 0.2};
                    }
                }

        // Two orthonormal columns (TE and TM incidence) by Gram-Schmidt on random vectors.
        std::mt19937 gen(12345);
        std::normal_distribution<double> g;
        std::vector<cplx> col[2];
        for (auto& c : col) {
            c.resize(waves.size());
            for (cplx& x : c) x = {g(gen), g(gen)};
        }
        auto dot = [](const std::vector<cplx>& a, const std::vector<cplx>& b) {
            cplx s = 0;
            for (std::size_t k = 0; k < a.size(); ++k) s += std::conj(a[k]) * b[k];
            return s;
        };
        auto normalise = [&](std::vector<cplx>& a) {
            const double l = std::sqrt(dot(a, a).real());
            for (cplx& x : a) x /= l;
        };
        normalise(col[0]);
        const cplx proj = dot(col[0], col[1]);
        for (std::size_t k = 0; k < waves.size(); ++k) col[1][k] -= proj * col[0][k];
        normalise(col[1]);

        expected_eff.assign(8 * n, 0.0);
        const double r0 = run.kz_sup[run.i0()].real();
        const double in_flux[2] = {r0, r0 / run.in.k2_sup.real()};
        for (std::size_t w = 0; w < waves.size(); ++w)
            for (int inc = 0; inc < 2; ++inc) {
                const Wave& wave = waves[w];
                const cplx s = col[inc][w] * scale;
                run.amp(wave.refl, wave.i, inc == 0, wave.te_out) = s * std::sqrt(in_flux[inc] / wave.flux);
                expected_eff[8 * wave.i + slot_of(wave.refl, inc == 0, wave.te_out)] = std::norm(s);
            }
    }
};

TEST(ResultPhase, LosslessGratingConservesEnergyOverAllOrders) {
    Grating grating(1.0);
    PhaseRun& run = grating.run;
    run.in.lfout = true;
    run.in.i_out = 5;
    run.in.nop_first = -1;  // orders outside the window still count in the balance
    run.in.nop_last = 1;
    run.in.param1 = 0.25;
    Recorder rec;
    const auto [status, console] = run_phase(run.in, rec.hooks());
    EXPECT_EQ(status, 1);
    ASSERT_EQ(rec.orders.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        const OrderResult& res = rec.orders[k];
        EXPECT_EQ(res.order, -1 + static_cast<int>(k));
        const int i = res.order - Grating::iomin;
        for (int s = 0; s < 8; ++s) EXPECT_NEAR(res.efficiency[s], grating.expected_eff[8 * i + s], 1e-14);
        EXPECT_DOUBLE_EQ(res.RE, res.efficiency[slot_ee] + res.efficiency[slot_em]);
        EXPECT_DOUBLE_EQ(res.TM, res.efficiency[transmission_half + slot_me] + res.efficiency[transmission_half + slot_mm]);
    }
    ASSERT_EQ(rec.energy.size(), 1u);
    EXPECT_NEAR(rec.energy[0].first, 0.0, 1e-13);
    EXPECT_NEAR(rec.energy[0].second, 0.0, 1e-13);
    EXPECT_EQ(rec.closes, 0);
    for (double p : rec.params) EXPECT_EQ(p, 0.25);
}

TEST(ResultPhase, PercentScalesEfficienciesTotalsAndErrorsOnly) {
    // Amplitudes scaled by sqrt(0.8): each incidence loses 20 % of its power.
    Grating plain(std::sqrt(0.8)), percent(std::sqrt(0.8));
    Recorder rec_plain, rec_percent;
    for (auto [g, rec, on] : {std::tuple{&plain, &rec_plain, false}, std::tuple{&percent, &rec_percent, true}}) {
        g->run.in.lfout = true;
        g->run.in.i_out = 4;
        g->run.in.i_eff = 1;
        g->run.in.lpercent = on;
        EXPECT_EQ(run_phase(g->run.in, rec->hooks()).first, 1);
    }
    ASSERT_EQ(rec_plain.orders.size(), 7u);
    ASSERT_EQ(rec_percent.orders.size(), 7u);
    const double k0 = 2 * pi / Grating::lambda;
    for (std::size_t k = 0; k < 7; ++k) {
        const OrderResult& a = rec_plain.orders[k];
        const OrderResult& b = rec_percent.orders[k];
        for (int s = 0; s < 8; ++s) {
            EXPECT_NEAR(b.efficiency[s], 100 * a.efficiency[s], 1e-12);
            EXPECT_EQ(b.phase[s], a.phase[s]);
            EXPECT_EQ(b.modulus[s], a.modulus[s]);
            EXPECT_NEAR(a.phase[s], degrees(std::arg(a.amplitude[s])), 1e-12);
        }
        const int h = transmission_half;
        const double k0_factor[4] = {1, 1 / k0, k0, 1};  // EM moduli over k0, ME moduli times k0
        for (int s = 0; s < 8; ++s) EXPECT_NEAR(a.modulus[s], std::abs(a.amplitude[s]) * k0_factor[s % 4], 1e-12);
        EXPECT_NEAR(b.RE, 100 * a.RE, 1e-12);
        EXPECT_NEAR(b.RM, 100 * a.RM, 1e-12);
        EXPECT_NEAR(b.TE, 100 * (a.efficiency[h + slot_ee] + a.efficiency[h + slot_em]), 1e-12);
        EXPECT_NEAR(b.TM, 100 * a.TM, 1e-12);
    }
    ASSERT_EQ(rec_plain.energy.size(), 1u);
    ASSERT_EQ(rec_percent.energy.size(), 1u);
    EXPECT_NEAR(rec_plain.energy[0].first, 0.2, 1e-13);
    EXPECT_NEAR(rec_plain.energy[0].second, 0.2, 1e-13);
    EXPECT_NEAR(rec_percent.energy[0].first, 20, 1e-11);
    EXPECT_NEAR(rec_percent.energy[0].second, 20, 1e-11);
}

TEST(ResultPhase, CrossPolarisedFactorsOfTheSuperstrate) {
    // Unit TE -> TM and TM -> TE amplitudes at the zeroth order. Lossless: REM = 1 / k2_sup and
    // RME = k2_sup. Absorbing: a magnetic amplitude's flux goes with Re(1 / k2), not 1 / Re k2.
    for (cplx n1 : {cplx(1.0), cplx(1.5), cplx(3.2), cplx(1.5, 0.4)}) {
        PhaseRun run(0, 0, 0.8);
        const cplx k2 = std::pow(2 * pi / 0.8 * n1, 2);
        run.in.k2_sup = k2;
        run.in.k2_sub = 2.0 * k2;
        run.kz_sup[0] = 3.0;
        run.kz_sub[0] = 4.0;
        run.r.data.assign(4, cplx(0, 0));
        run.t.data.assign(4, cplx(0, 0));
        run.amp(true, 0, true, false) = {0.6, 0.8};
        run.amp(true, 0, false, true) = {0.0, -1.0};
        run.in.lfout = true;
        run.in.i_out = 6;
        Recorder rec;
        run_phase(run.in, rec.hooks());
        ASSERT_EQ(rec.orders.size(), 1u);
        const double rem = (1.0 / k2).real(), rme = k2.real();
        EXPECT_NEAR(rec.orders[0].efficiency[slot_em], rem, 1e-15 * rem) << n1;
        EXPECT_NEAR(rec.orders[0].efficiency[slot_me], rme, 1e-15 * rme) << n1;
    }
}

// Console output: one run of three orders with simple amplitudes, the same in every order.
// k0 = 2 and k2 = 1 on both sides; every kz is 1.
struct ConsoleCase {
    const char* name;
    int i_eff;
    int i_out;
    int nop_first;
    int nop_last;
    bool l_info;
    std::string expected;
};

void PrintTo(const ConsoleCase& c, std::ostream* os) { *os << c.name; }

const std::string pause_line = "hit any key to finish\r\n";
const std::string energy_line = " Error_TE = -0.875000E+00     Error_TM = -0.146750E+01\r\n";
const std::string order0 = " Diffraction Order =    0\r\n";

class ConsoleLines : public testing::TestWithParam<ConsoleCase> {};

TEST_P(ConsoleLines, AreExact) {
    const ConsoleCase& c = GetParam();
    PhaseRun run(-1, 1, pi);  // k0 = (pi + pi) / pi = 2
    run.in.k2_sup = 1.0;
    run.in.k2_sub = 1.0;
    for (int i = 0; i < 3; ++i) {
        run.kz_sup[i] = 1.0;
        run.kz_sub[i] = 1.0;
        run.amp(true, i, true, true) = 0.5;
        run.amp(true, i, true, false) = {0, 0.5};
        run.amp(true, i, false, true) = -0.25;
        run.amp(true, i, false, false) = {0.5, -0.5};
        run.amp(false, i, true, true) = 0.25;
        run.amp(false, i, true, false) = {0, -0.25};
        run.amp(false, i, false, true) = 0.1;
        run.amp(false, i, false, false) = {0.3, 0.4};
    }
    run.in.i_eff = c.i_eff;
    run.in.i_out = c.i_out;
    run.in.nop_first = c.nop_first;
    run.in.nop_last = c.nop_last;
    run.in.l_info = c.l_info;
    const auto [status, console] = run_phase(run.in);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(console, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ConsoleLines,
    testing::Values(
        ConsoleCase{"efficiencies_both_sides", 0, 6, 0, 0, true,
                    "\r\n" + order0 +
                        " R_TEE =  2.5000E-01   R_TEM =  2.5000E-01   R_TME =  6.2500E-02   R_TMM =  5.0000E-01\r\n"
                        " T_TEE =  6.2500E-02   T_TEM =  6.2500E-02   T_TME =  1.0000E-02   T_TMM =  2.5000E-01\r\n"
                        "\r\n" + energy_line + pause_line},
        ConsoleCase{"efficiencies_and_phases_reflection", 1, 4, 0, 0, false,
                    "\r\n" + order0 +
                        " R_TEE =  2.5000E-01   0.0000E+00   R_TEM =  2.5000E-01   9.0000E+01\r\n"
                        " R_TME =  6.2500E-02   1.8000E+02   R_TMM =  5.0000E-01  -4.5000E+01\r\n"
                        "\r\n" + pause_line},
        ConsoleCase{"moduli_and_phases_transmission", 2, 5, 0, 0, false,
                    "\r\n" + order0 +
                        " T_TEE =  2.5000E-01   0.0000E+00   T_TEM =  1.2500E-01  -9.0000E+01\r\n"
                        " T_TME =  2.0000E-01   0.0000E+00   T_TMM =  5.0000E-01   5.3130E+01\r\n"
                        "\r\n" + pause_line},
        ConsoleCase{"phases_reflection", 3, 4, 0, 0, false,
                    "\r\n" + order0 +
                        " R_TEE =  0.0000E+00   R_TEM =  9.0000E+01   R_TME =  1.8000E+02   R_TMM = -4.5000E+01\r\n"
                        "\r\n" + pause_line},
        ConsoleCase{"totals_both_sides", 4, 6, 0, 0, false,
                    "\r\n" + order0 +
                        " R_TEges =  5.0000E-01         R_TMges =  5.6250E-01\r\n"
                        " T_TEges =  1.2500E-01         T_TMges =  2.6000E-01\r\n"
                        "\r\n" + pause_line},
        ConsoleCase{"ellipsometry_zeroth_order_only", 5, 6, -1, 1, false,
                    "\r\n"
                    " Reflection:   Tan Psi =   6.9315E-01 Cos Delta =   1.0000E+00\r\n"
                    " Transmission: Tan Psi =  -4.2579E-02 Cos Delta =   8.9443E-01\r\n"
                    "\r\n" + pause_line},
        ConsoleCase{"ellipsometry_file_layout_writes_nothing", 5, 0, -1, 1, true,
                    "\r\n\r\n" + energy_line + pause_line},
        ConsoleCase{"amplitudes_only_order_lines", 6, 6, -1, 1, false,
                    "\r\n Diffraction Order =   -1\r\n" + order0 + " Diffraction Order =    1\r\n\r\n" + pause_line},
        ConsoleCase{"per_order_layout_only_order_lines", 0, 2, -1, 1, true,
                    "\r\n Diffraction Order =   -1\r\n" + order0 + " Diffraction Order =    1\r\n\r\n" + energy_line +
                        pause_line},
        ConsoleCase{"window_without_orders", 0, 6, 2, 5, true, "\r\n\r\n" + energy_line + pause_line}),
    [](const testing::TestParamInfo<ConsoleCase>& info) { return std::string(info.param.name); });

// Ellipsometric quotients with a zero divisor: B_T = tEE + tME or B_R = rEE + rME.
TEST(ResultPhase, ZeroEllipsometricDivisorStopsWithStatus60) {
    struct Case {
        bool zero_transmission;
        bool lfout;
        int i_eff;
        int nop_last;
        bool stops;
    };
    const Case cases[] = {
        {true, false, 5, 0, true},  {false, false, 5, 0, true}, {true, true, 5, 0, true},
        {false, true, 5, 0, true},  {true, false, 4, 0, false},  // no test without i_eff 5
        {true, false, 5, -1, false},                            // order 0 outside the window
    };
    for (const Case& c : cases) {
        PhaseRun run(-1, 0, 0.5);
        run.r.data.assign(run.r.data.size(), cplx(0.5, 0.1));
        run.t.data.assign(run.t.data.size(), cplx(0.2, -0.3));
        const bool refl = !c.zero_transmission;
        run.amp(refl, 1, false, true) = -run.amp(refl, 1, true, true);
        for (int i = 0; i < 2; ++i) run.kz_sup[i] = run.kz_sub[i] = 1.0;
        run.in.k2_sup = run.in.k2_sub = 1.0;
        run.in.lfout = c.lfout;
        run.in.i_out = 6;
        run.in.i_eff = c.i_eff;
        run.in.nop_last = c.nop_last;
        Recorder rec;
        if (c.stops) {
            EmptyStdin no_answers;
            const auto [status, console] = stopped([&] { result_phase(run.in, rec.hooks()); });
            EXPECT_EQ(status, 60);
            EXPECT_EQ(console, "\r\n  error: division by zero\r\n");
            EXPECT_EQ(rec.orders.size(), c.lfout ? 1u : 0u);  // order -1 went out before the stop
            EXPECT_TRUE(rec.energy.empty());
        } else {
            EXPECT_EQ(run_phase(run.in, rec.hooks()).first, 1);
        }
    }
}

// A zero numerator of an ellipsometric quotient is no failure: Tan Psi is ln 0 = -inf, and the
// run goes on to its normal end. Cos Delta takes the phase of the zero sum as 0.
TEST(ResultPhase, ZeroEllipsometricNumeratorGivesMinusInfinity) {
    for (const bool zero_transmission : {true, false}) {
        SCOPED_TRACE(zero_transmission ? "A_T = 0" : "A_R = 0");
        PhaseRun run(0, 0, 0.5);
        run.r.data.assign(run.r.data.size(), cplx(0.5, 0.1));
        run.t.data.assign(run.t.data.size(), cplx(0.2, -0.3));
        // A = EM + MM of the side; B = EE + ME stays 2 (0.5, 0.1) or 2 (0.2, -0.3).
        const bool refl = !zero_transmission;
        run.amp(refl, 0, false, false) = -run.amp(refl, 0, true, false);
        run.kz_sup[0] = run.kz_sub[0] = 1.0;
        run.in.k2_sup = run.in.k2_sub = 1.0;
        run.in.i_eff = 5;
        run.in.i_out = zero_transmission ? 5 : 4;
        const cplx b = refl ? cplx(1.0, 0.2) : cplx(0.4, -0.6);
        const double cos_delta = std::cos(radians(0.0 - degrees(std::atan2(b.imag(), b.real()))));

        run.in.lfout = true;
        Recorder rec;
        EXPECT_EQ(run_phase(run.in, rec.hooks()).first, 1);
        ASSERT_EQ(rec.orders.size(), 1u);
        const OrderResult& res = rec.orders[0];
        const double tan_psi = refl ? res.tan_r : res.tan_t;
        EXPECT_TRUE(std::isinf(tan_psi) && tan_psi < 0) << tan_psi;
        EXPECT_NEAR(refl ? res.cos_r : res.cos_t, cos_delta, 1e-15);
        EXPECT_TRUE(std::isfinite(refl ? res.tan_t : res.tan_r));

        run.in.lfout = false;
        const auto [status, console] = run_phase(run.in);
        EXPECT_EQ(status, 1);
        const std::string label = refl ? " Reflection:   Tan Psi =    -Infinity Cos Delta = "
                                       : " Transmission: Tan Psi =    -Infinity Cos Delta = ";
        EXPECT_NE(console.find(label), std::string::npos) << console;
    }
}

// Where the energy balance and the summary's closing record go, by layout; a window without
// orders of the run hands on no order, yet the balance is still produced.
TEST(ResultPhase, EndOfRunByLayout) {
    struct Case {
        bool lfout;
        int i_out;
        std::size_t energy_calls;
        int closes;
        std::string console;
    };
    const std::string err = " Error_TE =  0.100000E+01     Error_TM =  0.100000E+01\r\n";
    const Case cases[] = {
        {true, 0, 1, 1, "\r\n"},         {true, 4, 1, 0, "\r\n"},         {true, 6, 1, 0, "\r\n"},
        {true, 9, 1, 0, "\r\n"},         {true, 1, 0, 0, "\r\n\r\n" + err}, {true, 3, 0, 0, "\r\n\r\n" + err},
        {false, 0, 0, 0, "\r\n\r\n" + err + pause_line}, {false, 5, 0, 0, "\r\n\r\n" + err + pause_line},
    };
    for (const Case& c : cases) {
        PhaseRun run(-1, 1, 0.5);
        run.r.data.assign(run.r.data.size(), cplx(0, 0));
        run.t.data.assign(run.t.data.size(), cplx(0, 0));
        for (int i = 0; i < 3; ++i) run.kz_sup[i] = run.kz_sub[i] = 1.0;
        run.in.k2_sup = run.in.k2_sub = 1.0;
        run.in.lfout = c.lfout;
        run.in.i_out = c.i_out;
        run.in.l_info = true;
        run.in.nop_first = 2;
        run.in.nop_last = 9;
        run.in.param1 = -3.5;
        Recorder rec;
        const auto [status, console] = run_phase(run.in, rec.hooks());
        EXPECT_EQ(status, 1);
        EXPECT_TRUE(rec.orders.empty());
        EXPECT_EQ(rec.energy.size(), c.energy_calls) << c.i_out;
        EXPECT_EQ(rec.closes, c.closes) << c.i_out;
        EXPECT_EQ(console, c.console) << c.lfout << ' ' << c.i_out;
        for (auto [te, tm] : rec.energy) {
            EXPECT_EQ(te, 1.0);
            EXPECT_EQ(tm, 1.0);
        }
        for (double p : rec.params) EXPECT_EQ(p, -3.5);
    }
}

// A stack with a relief is held to its energy balance before anything is written: sums within
// 1e-4 of 1 when no medium absorbs, at most 1 + 1e-4 when one does; with an absorbing superstrate
// the efficiencies bound nothing and are not checked, and without a relief nothing is checked. A
// lossless relief beyond the range limit must balance to 1e-7, else it is refused for its range.
// The check is made once, before the result phase, which writes what it is given.
TEST(ResultPhase, ReliefResultsMustMeetTheEnergyBalance) {
    const std::string wide = " Error: relief supports at most 95 orders at this wavelength (stack/RF)";
    struct Case {
        const char* what;
        double sum;  // sum_TE = sum_TM
        bool relief, lossless, absorbing_superstrate, wide_range;
        int status;
    };
    const Case cases[] = {
        {"lossless, 5e-5 over", 1 + 5e-5, true, true, false, false, 1},
        {"lossless, 5e-5 under", 1 - 5e-5, true, true, false, false, 1},
        {"lossless, 2e-4 over", 1 + 2e-4, true, true, false, false, 212},
        {"lossless, 2e-4 under", 1 - 2e-4, true, true, false, false, 212},
        {"lossless, all lost", 1e-3, true, true, false, false, 212},
        {"lossless beyond the range, 5e-8 under", 1 - 5e-8, true, true, false, true, 1},
        {"lossless beyond the range, 2e-7 under", 1 - 2e-7, true, true, false, true, 210},
        {"lossless beyond the range, 2e-4 over", 1 + 2e-4, true, true, false, true, 210},
        {"absorbing, 30% absorbed", 0.7, true, false, false, false, 1},
        {"absorbing, 5e-5 over", 1 + 5e-5, true, false, false, false, 1},
        {"absorbing, 2e-4 over", 1 + 2e-4, true, false, false, false, 212},
        {"absorbing superstrate", 1.5, true, false, true, false, 1},
        {"no relief", 1.5, false, true, false, false, 1},
    };
    for (const Case& c : cases) {
        Grating grating(std::sqrt(c.sum));
        PhaseRun& run = grating.run;
        if (c.absorbing_superstrate) run.in.k2_sup += cplx(0, 1e-3);
        run.in.relief = {c.relief, c.lossless, c.wide_range ? wide : std::string()};
        run.in.lfout = true;
        run.in.i_out = 0;
        Recorder rec;
        EXPECT_EQ(run_phase(run.in, rec.hooks()).first, 1) << c.what;
        EXPECT_EQ(rec.energy.size(), 1u) << c.what;
        if (c.status == 1) {
            EXPECT_NO_THROW(check_results(run.in)) << c.what;
            continue;
        }
        const auto [status, console] = stopped([&] { check_results(run.in); });
        EXPECT_EQ(status, c.status) << c.what;
        EXPECT_EQ(console, c.status == 212 ? "  Error: relief results fail the energy balance (stack/RF)\r\n"
                                           : " " + wide + "\r\n")
            << c.what;
    }
}

// A relief beyond the range limit whose results are not finite is refused for its range; any
// other run with such results for its numbers.
TEST(ResultPhase, NonFiniteReliefResultsAreRefused) {
    const std::string wide = " Error: relief supports at most 95 orders at this wavelength (stack/RF)";
    for (bool wide_range : {false, true}) {
        Grating grating(std::nan(""));
        PhaseRun& run = grating.run;
        run.in.relief = {true, true, wide_range ? wide : std::string()};
        const auto [status, console] = stopped([&] { check_results(run.in); });
        EXPECT_EQ(status, wide_range ? 210 : 130);
    }
}

TEST(ResultPhase, RejectsInputsItCannotIndex) {
    {
        PhaseRun run(1, 3, 0.5);  // no zeroth order
        EXPECT_THROW(result_phase(run.in, {}), std::invalid_argument);
    }
    {
        PhaseRun run(-2, -1, 0.5);
        EXPECT_THROW(result_phase(run.in, {}), std::invalid_argument);
    }
    {
        PhaseRun run(-1, 1, 0.5);
        run.in.kz_sub = std::span<const cplx>(run.kz_sub.data(), 2);
        EXPECT_THROW(result_phase(run.in, {}), std::invalid_argument);
    }
    {
        PhaseRun run(-1, 1, 0.5);
        run.in.trans_matrix.cols = 4;
        EXPECT_THROW(result_phase(run.in, {}), std::invalid_argument);
    }
}

}  // namespace
}  // namespace vexint
