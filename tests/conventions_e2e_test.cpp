// The conventions the README states, checked on the amplitudes that the built program writes to
// a summary file (i_eff 6, ES16.8): Fresnel coefficients of a bare interface with the TM
// amplitude of the magnetic field, the time factor exp(-i omega t) and the layer order of the
// stack file through an absorbing coating, the phase planes d_sup and d_sub, the side of x = 0
// and of the positive orders, each order's TE vector, the direction of a profile file's samples
// and the letters of the efficiency labels.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/program_run.hpp"
#include "tests/result_file_support.hpp"
#include "tests/stack_text.hpp"
#include "tests/test_support.hpp"
#include "tests/thin_film.hpp"

namespace vexint {
namespace {

using cplx = std::complex<double>;
constexpr double two_pi = 6.283185307179586;
using stack_text::direct;
using stack_text::lamellar;
using stack_text::num;

// A stack file: superstrate, substrate and the entries as written, from the substrate up.
std::string stack_file(double perd, int entries, cplx n_sup, double d_sup, cplx n_sub, double d_sub,
                       const std::string& body) {
    return "1D_Stack\n" + num(perd) + "\n" + std::to_string(entries) + "\n" + direct(n_sup) + num(d_sup) + "\n" +
           direct(n_sub) + num(d_sub) + "\n" + body;
}

struct Point {
    int order_max;
    double theta, phi, lambda;
};

// rXY or tXY of one order: EE, EM, ME, MM.
using Four = std::array<cplx, 4>;
enum { EE, EM, ME, MM };

struct Amplitudes {
    std::map<int, Four> r, t;
};

// Runs the stack in a scratch directory and reads the amplitudes of every order back from the
// summary file: per order a line of r, then a line of t.
Amplitudes amplitudes(const std::string& stack, const Point& p, int i_eff = 6,
                      const std::string& extra_file = "", const std::string& extra_text = "") {
    ScratchDir dir;
    dir.put("vexint.ctr", "input.txt\nstack.txt\noutctl.txt\n");
    dir.put("input.txt", std::to_string(-p.order_max) + "\n" + std::to_string(p.order_max) + "\n" + num(p.theta) +
                             "\n" + num(p.phi) + "\n" + num(p.lambda) + "\nT\nT\n");
    dir.put("stack.txt", stack);
    dir.put("outctl.txt", "T\n6\nF\nres.txt\n" + std::to_string(i_eff) + "\nF\n" + std::to_string(-p.order_max) +
                              "\n" + std::to_string(p.order_max) + "\n0\n0\n0\n0\n0\n0\n5\nF\n");
    if (!extra_file.empty()) dir.put(extra_file, extra_text);
    const Outcome o = run_program(dir.path(""), {});
    EXPECT_EQ(o.status, 1) << o.out;
    const std::vector<std::string> records = records_of(dir.slurp("res.txt"));
    Amplitudes a;
    for (std::size_t k = 1; k < records.size(); ++k) {
        std::istringstream in(records[k]);
        double param = 0.0, v[8] = {};
        int order = 0;
        in >> param >> order;
        for (double& x : v) in >> x;
        const Four four{cplx(v[0], v[1]), cplx(v[2], v[3]), cplx(v[4], v[5]), cplx(v[6], v[7])};
        ((k % 2 == 1) ? a.r : a.t)[order] = four;
    }
    return a;
}

// Nine significant digits are written: a relative tolerance a little above their rounding.
void expect_close(cplx got, cplx want, const std::string& what) {
    EXPECT_LT(std::abs(got - want), 3e-8 * std::abs(want) + 1e-12) << what << ": " << got << " against " << want;
}

TEST(ConventionsE2E, BareInterfaceGivesFresnelCoefficientsWithTheMagneticFieldForTm) {
    const double n0 = 1.2, ns = 1.5, theta = 30.0;
    const double c0 = std::cos(theta * two_pi / 360.0);
    const double s_s = n0 * std::sin(theta * two_pi / 360.0) / ns, cs = std::sqrt(1.0 - s_s * s_s);
    for (double phi : {0.0, 20.0}) {
        const Amplitudes a = amplitudes(stack_file(1.0, 0, n0, 0.0, ns, 0.0, ""), {0, theta, phi, 0.6});
        const Four& r = a.r.at(0);
        const Four& t = a.t.at(0);
        expect_close(r[EE], (n0 * c0 - ns * cs) / (n0 * c0 + ns * cs), "r_EE");
        expect_close(t[EE], 2.0 * n0 * c0 / (n0 * c0 + ns * cs), "t_EE");
        expect_close(r[MM], (ns * c0 - n0 * cs) / (ns * c0 + n0 * cs), "r_MM");
        expect_close(t[MM], 2.0 * ns * c0 / (ns * c0 + n0 * cs), "t_MM");
        EXPECT_LT(std::abs(r[EM]) + std::abs(r[ME]) + std::abs(t[EM]) + std::abs(t[ME]), 1e-12);
    }
}

// The coating is written from the glass up; the reference takes the layers from the top down.
// An absorbing layer tells exp(-i omega t) from exp(+i omega t), uneven thicknesses the order.
TEST(ConventionsE2E, CoatingFollowsTheThinFilmAmplitudesWithPhasePlanesAboveAndBelow) {
    const cplx titania(2.35, 0.01), silica(1.46, 0.0), glass(1.52, 0.0), air(1.0, 0.0);
    const std::string body = "1\n" + direct(titania) + "0.09\n1\n" + direct(silica) + "0.1\n1\n" + direct(titania) +
                             "0.06\n";
    const Point p{0, 15.0, 40.0, 0.55};
    const double k0 = two_pi / p.lambda;
    const double kt2 = std::pow(k0 * std::sin(p.theta * two_pi / 360.0), 2);
    const std::vector<cplx> eps{air * air, titania * titania, silica * silica, titania * titania, glass * glass};
    const std::vector<double> d{0.06, 0.1, 0.09};
    const thin_film::Amplitudes te = thin_film::amplitudes(eps, d, k0, kt2, false);
    const thin_film::Amplitudes tm = thin_film::amplitudes(eps, d, k0, kt2, true);
    const Amplitudes a = amplitudes(stack_file(1.0, 3, air, 0.0, glass, 0.0, body), p);
    expect_close(a.r.at(0)[EE], te.r, "r_EE");
    expect_close(a.t.at(0)[EE], te.t, "t_EE");
    expect_close(a.r.at(0)[MM], tm.r, "r_MM");
    expect_close(a.t.at(0)[MM], tm.t, "t_MM");

    const double d_sup = 0.1, d_sub = 0.2;
    const Amplitudes shifted = amplitudes(stack_file(1.0, 3, air, d_sup, glass, d_sub, body), p);
    const cplx kz0 = thin_film::kz(k0, eps.front(), kt2), kzs = thin_film::kz(k0, eps.back(), kt2);
    const cplx i(0.0, 1.0);
    for (int xy : {EE, MM}) {
        expect_close(shifted.r.at(0)[xy], a.r.at(0)[xy] * std::exp(2.0 * i * kz0 * d_sup), "r with d_sup");
        expect_close(shifted.t.at(0)[xy], a.t.at(0)[xy] * std::exp(i * (kz0 * d_sup + kzs * d_sub)),
                     "t with d_sup, d_sub");
    }
}

// Segments end at their right boundaries: moving both by D moves the profile by D towards +x,
// and order m, whose kx grows with m, then turns by exp(-i m 2 pi D / perd).
TEST(ConventionsE2E, ProfileMovedTowardsPlusXTurnsOrderMByMinusMTimesItsShift) {
    const cplx air(1.0, 0.0), glass(1.5, 0.0);
    const double D = 0.1;
    const Point p{6, 10.0, 25.0, 0.6};
    const Amplitudes a = amplitudes(stack_file(1.0, 1, air, 0.0, glass, 0.0, lamellar({{air, 0.5}, {glass, 1.0}}, 0.3)), p);
    const Amplitudes b =
        amplitudes(stack_file(1.0, 1, air, 0.0, glass, 0.0, lamellar({{air, 0.5 + D}, {glass, 1.0 + D}}, 0.3)), p);
    for (int m : {-2, -1, 1, 2}) {
        const cplx turn = std::polar(1.0, -m * two_pi * D);
        for (int xy : {EE, EM, ME, MM}) {
            const std::string what = "order " + std::to_string(m) + ", amplitude " + std::to_string(xy);
            EXPECT_LT(std::abs(b.r.at(m)[xy] - a.r.at(m)[xy] * turn), 1e-6 * std::abs(a.r.at(m)[xy]) + 1e-12) << what;
            EXPECT_LT(std::abs(b.t.at(m)[xy] - a.t.at(m)[xy] * turn), 1e-6 * std::abs(a.t.at(m)[xy]) + 1e-12) << what;
        }
    }
}

// A grating symmetric about x = 0 at normal incidence, electric field along the lines: the
// field of order -1 is the mirror image of order +1's, the same E_y. The TE vector of an order
// is +y when the order runs towards +x and -y towards -x, so the amplitudes are opposite.
TEST(ConventionsE2E, TeVectorOfAnOrderTurnsWithItsDirection) {
    const cplx air(1.0, 0.0), glass(1.5, 0.0);
    const Amplitudes a = amplitudes(
        stack_file(1.0, 1, air, 0.0, glass, 0.0, lamellar({{air, 0.25}, {glass, 0.75}, {air, 1.0}}, 0.3)),
        {5, 0.0, 0.0, 0.6});
    ASSERT_GT(std::abs(a.r.at(1)[EE]), 1e-3);
    expect_close(a.r.at(-1)[EE], -a.r.at(1)[EE], "r_EE(-1)");
    expect_close(a.t.at(-1)[EE], -a.t.at(1)[EE], "t_EE(-1)");
}

// Four steps in the quarters of the period, as a lamellar layer and as 4096 samples of a
// profile file: sample k stands at x = -k perd / ns (taken here in the middle of its interval).
TEST(ConventionsE2E, ProfileSamplesRunFromZeroTowardsMinusX) {
    const cplx air(1.0, 0.0), glass(1.5, 0.0);
    const double steps[4] = {1.0, 1.3, 1.6, 2.0};
    const Point p{7, 10.0, 0.0, 0.6};
    const Amplitudes lam = amplitudes(
        stack_file(1.0, 1, air, 0.0, glass, 0.0,
                   lamellar({{steps[0], 0.25}, {steps[1], 0.5}, {steps[2], 0.75}, {steps[3], 1.0}}, 0.4)),
        p);
    const int ns = 4096;
    for (int direction : {-1, 1}) {
        std::string f1d = std::to_string(ns) + "\n";
        for (int k = 0; k < ns; ++k) {
            const double x = direction * (k + 0.5) / ns;
            const double in_period = x - std::floor(x);
            f1d += direct(steps[static_cast<int>(in_period * 4.0)]);
        }
        const Amplitudes sampled = amplitudes(stack_file(1.0, 1, air, 0.0, glass, 0.0, "5\nprofile.f1d\n0.4\n"), p, 6,
                                              "profile.f1d", f1d);
        double worst = 0.0;
        for (int m : {-1, 1})
            for (int xy : {EE, MM})  // moduli: the half-interval offset of the samples turns the phases
                worst = std::max(worst, std::abs(std::abs(sampled.t.at(m)[xy]) - std::abs(lam.t.at(m)[xy])));
        if (direction < 0)
            EXPECT_LT(worst, 1e-5);
        else
            EXPECT_GT(worst, 0.1);
    }
}

// In REM the first letter is the incident polarisation: the efficiencies of a lossless grating
// under conical incidence sum to 1 for each incident polarisation read that way only.
TEST(ConventionsE2E, FirstLetterOfAnEfficiencyIsTheIncidentPolarisation) {
    const cplx air(1.0, 0.0), glass(1.5, 0.0);
    ScratchDir dir;
    dir.put("vexint.ctr", "input.txt\nstack.txt\noutctl.txt\n");
    dir.put("input.txt", "-10\n10\n30.0\n20.0\n0.6328\nT\nT\n");
    dir.put("stack.txt", stack_file(1.0, 1, air, 0.0, glass, 0.0, lamellar({{air, 0.5}, {glass, 1.0}}, 0.3)));
    dir.put("outctl.txt", "T\n6\nF\nres.txt\n0\nF\n-10\n10\n0\n0\n0\n0\n0\n0\n5\nF\n");
    ASSERT_EQ(run_program(dir.path(""), {}).status, 1);
    const std::vector<std::string> records = records_of(dir.slurp("res.txt"));
    ASSERT_EQ(records.size(), 22u);
    double te_in = 0.0, tm_in = 0.0, read_other_way = 0.0;
    for (std::size_t k = 1; k < records.size(); ++k) {
        std::istringstream in(records[k]);
        double param = 0.0, e[8] = {};  // REE REM RME RMM TEE TEM TME TMM
        int order = 0;
        in >> param >> order;
        for (double& x : e) in >> x;
        te_in += e[0] + e[1] + e[4] + e[5];
        tm_in += e[2] + e[3] + e[6] + e[7];
        read_other_way += e[0] + e[2] + e[4] + e[6];
    }
    EXPECT_NEAR(te_in, 1.0, 1e-8);
    EXPECT_NEAR(tm_in, 1.0, 1e-8);
    EXPECT_GT(std::abs(read_other_way - 1.0), 0.01);
}

}  // namespace
}  // namespace vexint
