// The main road end to end: the built program computes points whose results physics fixes
// (thin-film formulas, energy conservation, reciprocity, convergence, a published benchmark);
// the efficiencies are read back from its console lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "driver/files.hpp"
#include "driver/results.hpp"
#include "driver/run_start.hpp"
#include "driver/stack_reader.hpp"
#include "solver/constants.hpp"
#include "solver/recursion.hpp"
#include "tests/program_run.hpp"
#include "tests/stack_text.hpp"
#include "tests/test_support.hpp"
#include "tests/thin_film.hpp"

namespace {

namespace fs = std::filesystem;
using cplx = std::complex<double>;
using vexint::pi;
using vexint::radians;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The console shows efficiencies with five significant digits (ES11.4): half a unit in the
// last place is at most 5e-5 of the value.
constexpr double console_rel = 6e-5;

using vexint::stack_text::direct;
using vexint::stack_text::homogeneous;
using vexint::stack_text::lamellar;
using vexint::stack_text::num;
using vexint::stack_text::Segment;

struct Stack {
    double perd;
    cplx n_sup, n_sub;
    std::vector<std::string> layers;  // entries from the substrate upwards
};

struct Incidence {
    int iomax;  // orders -iomax..iomax
    double theta, phi, lambda;
};

enum { REE, REM, RME, RMM, TEE, TEM, TME, TMM };
using Row = std::array<double, 8>;  // the efficiencies of one order, REE .. TMM

struct Results {
    int status = -1;
    std::map<int, Row> orders;
    double error_te = nan, error_tm = nan;
    std::string out;

    const Row& at(int m) const {
        static const Row missing{nan, nan, nan, nan, nan, nan, nan, nan};
        const auto it = orders.find(m);
        return it == orders.end() ? missing : it->second;
    }
};

// The numbers that follow each '=' of a console line; one that cannot be read counts as NaN.
std::vector<double> values_after_equals(const std::string& line) {
    std::vector<double> v;
    for (std::size_t p = line.find('='); p != std::string::npos; p = line.find('=', p + 1)) {
        const char* begin = line.c_str() + p + 1;
        char* end = nullptr;
        const double x = std::strtod(begin, &end);
        v.push_back(end == begin ? nan : x);
    }
    return v;
}

Results parse(const vexint::Outcome& o) {
    Results r;
    r.status = o.status;
    r.out = o.out;
    int order = 0;
    bool have_order = false;
    for (const auto& line : o.lines) {
        const auto v = values_after_equals(line);
        if (line.rfind(" Diffraction Order =", 0) == 0 && v.size() == 1 && std::abs(v[0]) < 1e6) {
            order = static_cast<int>(v[0]);
            have_order = true;
            r.orders[order].fill(nan);
        } else if (have_order && v.size() == 4 && line.rfind(" R_TEE =", 0) == 0) {
            std::copy(v.begin(), v.end(), r.orders[order].begin());
        } else if (have_order && v.size() == 4 && line.rfind(" T_TEE =", 0) == 0) {
            std::copy(v.begin(), v.end(), r.orders[order].begin() + 4);
        } else if (line.find("Error_TE =") != std::string::npos && v.size() == 2) {
            r.error_te = v[0];
            r.error_tm = v[1];
        }
    }
    return r;
}

// The stack file after its head: the substrate, then the layer entries.
std::string stack_from_substrate(const Stack& s) {
    std::string text = direct(s.n_sub) + "0.0\n";
    for (const auto& layer : s.layers) text += layer;
    return text;
}

// Computes one point: results of every order on the console with the energy errors. `files`
// are further files of the run's directory (sequence files).
Results compute(const Stack& s, const Incidence& in, const std::map<std::string, std::string>& files = {}) {
    vexint::ScratchDir dir;
    for (const auto& [name, text] : files) dir.put(name, text);
    dir.put("vexint.ctr", "input.txt\nstack.txt\noutctl.txt\n");
    const std::string lo = std::to_string(-in.iomax), hi = std::to_string(in.iomax);
    dir.put("input.txt", lo + "\n" + hi + "\n" + num(in.theta) + "\n" + num(in.phi) + "\n" + num(in.lambda) +
                             "\nT\nT\n");
    dir.put("stack.txt", "1D_Stack\n" + num(s.perd) + "\n" + std::to_string(s.layers.size()) + "\n" +
                             direct(s.n_sup) + "0.0\n" + stack_from_substrate(s));
    // lfout F, i_out 6 (reflection and transmission lines), l_info T, i_eff 0, window = all orders.
    dir.put("outctl.txt", "F\n6\nT\nres\n0\nF\n" + lo + "\n" + hi + "\n0\n0\n0\n0\n0\n0\n1\nF\n");
    return parse(vexint::run_program(dir.path(""), {}));
}

// Checks that the run ended normally and showed every order and the energy line, all finite.
void expect_complete(const Results& r, const Incidence& in, const std::string& what) {
    EXPECT_EQ(r.status, 1) << what << "\n" << r.out;
    EXPECT_EQ(r.orders.size(), static_cast<std::size_t>(2 * in.iomax + 1)) << what;
    for (const auto& [m, row] : r.orders)
        for (double e : row) EXPECT_TRUE(std::isfinite(e) && e >= 0.0) << what << ", order " << m << ": " << e;
    EXPECT_TRUE(std::isfinite(r.error_te) && std::isfinite(r.error_tm)) << what << "\n" << r.out;
}

// Sums over all orders of the efficiencies of TE and of TM incidence.
std::pair<double, double> power_sums(const Results& r) {
    double te = 0.0, tm = 0.0;
    for (const auto& [m, e] : r.orders) {
        te += e[REE] + e[REM] + e[TEE] + e[TEM];
        tm += e[RME] + e[RMM] + e[TME] + e[TMM];
    }
    return {te, tm};
}

// Reflectance and transmittance of films between two half-spaces (lossless superstrate).
struct FilmRT {
    double r_te, t_te, r_tm, t_tm;
};

struct Film {
    cplx n;
    double d;
};

// `films` from the substrate upwards.
FilmRT films_rt(double n_sup, const std::vector<Film>& films, cplx n_sub, double theta_deg, double lambda) {
    const double k0 = 2.0 * pi / lambda;
    const double kt = k0 * n_sup * std::sin(radians(theta_deg));
    // The reference takes the media from the top down.
    std::vector<cplx> eps{n_sup * n_sup};
    std::vector<double> d;
    for (auto f = films.rbegin(); f != films.rend(); ++f) {
        eps.push_back(f->n * f->n);
        d.push_back(f->d);
    }
    eps.push_back(n_sub * n_sub);
    const auto te = vexint::thin_film::powers(eps, d, k0, kt * kt, false);
    const auto tm = vexint::thin_film::powers(eps, d, k0, kt * kt, true);
    return {te.r, te.t, tm.r, tm.t};
}

FilmRT film_rt(double n_sup, cplx n_film, double d, cplx n_sub, double theta_deg, double lambda) {
    return films_rt(n_sup, {{n_film, d}}, n_sub, theta_deg, lambda);
}

double console_tolerance(double expected) { return console_rel * std::abs(expected) + 1e-13; }

struct FilmCase {
    const char* what;
    double n_sup;
    cplx n_film;
    double d;
    cplx n_sub;
    double theta, phi, lambda;
};

const FilmCase film_cases[] = {
    {"normal incidence, quarter-wave-ish film", 1.0, {2.0, 0.0}, 0.1, {1.5, 0.0}, 0.0, 0.0, 0.6328},
    {"oblique, azimuth 0", 1.0, {2.3, 0.0}, 0.25, {1.5, 0.0}, 40.0, 0.0, 0.6328},
    {"oblique, conical", 1.0, {2.3, 0.0}, 0.25, {1.5, 0.0}, 40.0, 35.0, 0.6328},
    {"water superstrate, negative azimuth", 1.33, {1.6, 0.0}, 0.3, {1.5, 0.0}, 25.0, -50.0, 0.55},
    {"absorbing film, steep and conical", 1.0, {1.8, 0.05}, 0.2, {1.45, 0.0}, 60.0, 70.0, 0.8},
    {"total internal reflection at the film", 1.5, {1.0, 0.0}, 0.15, {1.5, 0.0}, 50.0, 120.0, 0.6},
    {"metal substrate under a film", 1.0, {1.46, 0.0}, 0.08, {0.2, 3.5}, 30.0, 45.0, 0.6328},
};

TEST(MainRoadE2E, HomogeneousFilmReproducesTheThinFilmFormulas) {
    for (const auto& c : film_cases) {
        const Incidence in{2, c.theta, c.phi, c.lambda};
        const Results r = compute({0.7, c.n_sup, c.n_sub, {homogeneous(c.n_film, c.d)}}, in);
        expect_complete(r, in, c.what);
        const FilmRT f = film_rt(c.n_sup, c.n_film, c.d, c.n_sub, c.theta, c.lambda);
        const Row& e = r.at(0);
        EXPECT_NEAR(e[REE], f.r_te, console_tolerance(f.r_te)) << c.what;
        EXPECT_NEAR(e[TEE], f.t_te, console_tolerance(f.t_te)) << c.what;
        EXPECT_NEAR(e[RMM], f.r_tm, console_tolerance(f.r_tm)) << c.what;
        EXPECT_NEAR(e[TMM], f.t_tm, console_tolerance(f.t_tm)) << c.what;
        // A homogeneous stack keeps TE and TM apart in each order's own basis, also at conical
        // incidence, and diffracts into no other order.
        for (const auto& [m, row] : r.orders)
            for (int k = 0; k < 8; ++k) {
                if (m == 0 && (k == REE || k == RMM || k == TEE || k == TMM)) continue;
                EXPECT_LT(row[k], 1e-12) << c.what << ", order " << m << ", efficiency " << k;
            }
        const bool lossless = c.n_film.imag() == 0.0 && c.n_sub.imag() == 0.0;
        if (lossless) {
            EXPECT_LT(std::abs(r.error_te), 1e-9) << c.what;
            EXPECT_LT(std::abs(r.error_tm), 1e-9) << c.what;
        } else {
            // The energy line carries 1 - (R + T): the film absorbs the rest.
            EXPECT_NEAR(r.error_te, 1.0 - f.r_te - f.t_te, 2.0 * console_tolerance(1.0)) << c.what;
            EXPECT_NEAR(r.error_tm, 1.0 - f.r_tm - f.t_tm, 2.0 * console_tolerance(1.0)) << c.what;
        }
    }
}

const cplx air{1.0, 0.0};
const cplx glass{1.5, 0.0};

struct GratingCase {
    const char* what;
    Stack stack;
    Incidence in;
};

const GratingCase lossless_cases[] = {
    {"binary grating, conical",
     {1.0, air, glass, {lamellar({{air, 0.5}, {glass, 1.0}}, 0.3)}},
     {10, 30.0, 20.0, 0.6328}},
    {"asymmetric three-segment grating, steep conical",
     {0.9, air, glass, {lamellar({{{2.0, 0.0}, 0.2}, {air, 0.35}, {{1.7, 0.0}, 0.9}}, 0.45)}},
     {12, 65.0, 55.0, 0.55}},
    {"high-contrast grating in the infrared, azimuth near 90 degrees",
     {0.8, air, {1.45, 0.0}, {lamellar({{{3.48, 0.0}, 0.4}, {air, 0.8}}, 0.5)}},
     {15, 20.0, 85.0, 1.55}},
    {"film, grating and cover: a stack of three layers from a dense superstrate",
     {1.1, {1.33, 0.0}, glass,
      {homogeneous({1.9, 0.0}, 0.12), lamellar({{{2.3, 0.0}, 0.55}, {{1.33, 0.0}, 1.1}}, 0.35),
       homogeneous({1.38, 0.0}, 0.1)}},
     {10, 40.0, 30.0, 0.6}},
};

TEST(MainRoadE2E, LosslessGratingsAtConicalIncidenceConserveEnergy) {
    for (const auto& c : lossless_cases) {
        const Results r = compute(c.stack, c.in);
        expect_complete(r, c.in, c.what);
        EXPECT_LT(std::abs(r.error_te), 1e-9) << c.what;
        EXPECT_LT(std::abs(r.error_tm), 1e-9) << c.what;
        // The case is truly conical: the grating turns power into the other polarisation.
        double cross = 0.0;
        for (const auto& [m, e] : r.orders) cross += e[REM] + e[TEM] + e[RME] + e[TME];
        EXPECT_GT(cross, 1e-4) << c.what;
    }
}

TEST(MainRoadE2E, LossyGratingAbsorbs) {
    const GratingCase cases[] = {
        {"metal lamellae", {0.6, air, glass, {lamellar({{{0.15, 3.2}, 0.3}, {air, 0.6}}, 0.1)}}, {10, 20.0, 30.0, 0.6328}},
        {"absorbing ridges on an absorbing substrate",
         {1.0, air, {1.5, 0.01}, {lamellar({{{2.0, 0.1}, 0.5}, {air, 1.0}}, 0.4)}},
         {8, 35.0, 60.0, 0.7}},
    };
    for (const auto& c : cases) {
        const Results r = compute(c.stack, c.in);
        expect_complete(r, c.in, c.what);
        const auto [te, tm] = power_sums(r);
        EXPECT_LT(te, 1.0 - 1e-3) << c.what;
        EXPECT_LT(tm, 1.0 - 1e-3) << c.what;
        EXPECT_GT(r.error_te, 1e-3) << c.what;
        EXPECT_GT(r.error_tm, 1e-3) << c.what;
        // The energy line is 1 - (R + T) over the very orders shown.
        EXPECT_NEAR(r.error_te, 1.0 - te, 1e-4) << c.what;
        EXPECT_NEAR(r.error_tm, 1.0 - tm, 1e-4) << c.what;
    }
}

// Reversing the incident direction, (theta, phi) -> (theta, phi + 180), turns the specular
// reflection into its reciprocal path: R_EE and R_MM stay, R_EM becomes R_ME. The console's five
// digits bound the comparison; the profile is asymmetric and lossy so that nothing else makes
// the two runs agree.
TEST(MainRoadE2E, ZerothOrderReflectionIsReciprocal) {
    const Stack stack{1.0, air, glass,
                      {lamellar({{{2.1, 0.05}, 0.15}, {air, 0.4}, {{1.6, 0.0}, 0.7}, {air, 1.0}}, 0.35),
                       homogeneous({1.8, 0.0}, 0.1)}};
    const Incidence there{10, 25.0, 30.0, 0.6328};
    const Incidence back{10, 25.0, 210.0, 0.6328};
    const Results a = compute(stack, there);
    const Results b = compute(stack, back);
    expect_complete(a, there, "phi 30");
    expect_complete(b, back, "phi 210");
    const Row &ra = a.at(0), &rb = b.at(0);
    const std::pair<int, int> partners[] = {{REE, REE}, {RMM, RMM}, {REM, RME}, {RME, REM}};
    for (const auto& [ka, kb] : partners) {
        EXPECT_GT(ra[ka], 1e-5) << ka;
        EXPECT_NEAR(ra[ka], rb[kb], console_tolerance(ra[ka]) + console_tolerance(rb[kb])) << ka;
    }
    // The first orders are not reciprocal partners of each other: they differ.
    EXPECT_GT(std::abs(a.at(1)[TEE] - b.at(-1)[TEE]), 0.01);
}

// The same road inside the test process, for the digits the console cuts off: the stack file
// from the substrate on through the stack reader, then the result phase handing every order
// to the file side at full precision.
std::map<int, vexint::OrderResult> compute_in_process(const Stack& s, const Incidence& in) {
    vexint::RunParams run;
    run.iomin = -in.iomax;
    run.iomax = in.iomax;
    run.n_orders = 2 * in.iomax + 1;
    run.n_fields = 2 * run.n_orders;
    run.theta_i = in.theta;
    run.phi_i = in.phi;
    run.lambda = in.lambda;
    run.perd = s.perd;
    run.nlayer = static_cast<int>(s.layers.size());
    run.n_sup = s.n_sup;
    vexint::medium_wave_numbers(run);
    vexint::incidence_wave_numbers(run);

    vexint::ScratchDir dir;
    vexint::Reader file =
        vexint::open_input_or_fatal(17, dir.put("stack.txt", stack_from_substrate(s)), vexint::OpenMode::existing);
    vexint::StackState st(run.n_orders);
    testing::internal::CaptureStdout();  // the trace lines of every run, and the result phase's empty record
    const cplx k2_sub = vexint::read_stack(run, file, false, st).k2_sub;

    std::map<int, vexint::OrderResult> orders;
    const vexint::ResultInput input{st.bnd_matrix.ref(), st.trans_matrix.ref(), st.kz_sup, st.kz_sub, run.k2_sup,
                                    k2_sub, run.iomin, run.iomax, run.lambda, 0.0,
                                    true, 4, false, 0, false, run.iomin, run.iomax, {}};
    const vexint::ResultFileOutput files{
        [&](double, const vexint::OrderResult& r) { orders[r.order] = r; }, [](double, double, double) {}, [] {}};
    EXPECT_EQ(vexint::result_phase(input, files), 1);
    testing::internal::GetCapturedStdout();
    return orders;
}

TEST(MainRoadE2E, ZerothOrderReflectionIsReciprocalToWorkingPrecision) {
    const Stack stack{1.0, air, glass,
                      {lamellar({{{2.1, 0.05}, 0.15}, {air, 0.4}, {{1.6, 0.0}, 0.7}, {air, 1.0}}, 0.35),
                       homogeneous({1.8, 0.0}, 0.1)}};
    for (const double phi : {30.0, 75.0, -120.0}) {
        const auto there = compute_in_process(stack, {10, 25.0, phi, 0.6328});
        const auto back = compute_in_process(stack, {10, 25.0, phi + 180.0, 0.6328});
        ASSERT_TRUE(there.contains(0) && back.contains(0));
        const auto& ea = there.at(0).efficiency;
        const auto& eb = back.at(0).efficiency;
        const std::pair<int, int> partners[] = {{REE, REE}, {RMM, RMM}, {REM, RME}, {RME, REM}};
        for (const auto& [ka, kb] : partners) {
            EXPECT_GT(ea[ka], 1e-6) << "phi " << phi << ", " << ka;
            EXPECT_NEAR(ea[ka], eb[kb], 1e-8 * ea[ka]) << "phi " << phi << ", " << ka;
        }
        // The amplitudes of the same polarisation agree in modulus too.
        EXPECT_NEAR(std::abs(there.at(0).amplitude[REE]), std::abs(back.at(0).amplitude[REE]), 1e-9);
        EXPECT_NEAR(std::abs(there.at(0).amplitude[RMM]), std::abs(back.at(0).amplitude[RMM]), 1e-9);
    }
}

TEST(MainRoadE2E, EfficienciesConvergeAsTheOrderRangeGrows) {
    const Stack stack{1.0, air, glass, {lamellar({{{2.0, 0.0}, 0.4}, {air, 1.0}}, 0.5)}};
    const double theta = 20.0, phi = 25.0, lambda = 0.7;
    const Results r11 = compute(stack, {5, theta, phi, lambda});
    const Results r21 = compute(stack, {10, theta, phi, lambda});
    const Results r41 = compute(stack, {20, theta, phi, lambda});
    struct Probe {
        int order, efficiency;
    };
    const Probe probes[] = {{0, REE}, {0, RMM}, {0, TEE}, {0, TMM}, {-1, TEE}, {-1, TMM}, {-1, TEM}};
    for (const auto& p : probes) {
        const double e11 = r11.at(p.order)[p.efficiency];
        const double e21 = r21.at(p.order)[p.efficiency];
        const double e41 = r41.at(p.order)[p.efficiency];
        EXPECT_GT(std::abs(e21 - e11), std::abs(e41 - e21))
            << "order " << p.order << ", efficiency " << p.efficiency << ": " << e11 << " " << e21 << " " << e41;
    }
}

// Lalanne and Hugonin, J. Opt. Soc. Am. A 17 (2000) 1033: lamellar grating of period 2, depth 1,
// ridges of index 2.3 filling 0.234 of the period, in air on glass of index 1.5, wavelength 1,
// polar angle 30 degrees, TM. The transmitted order +1 carries 0.51062 and is approached from
// above. The reflected order +1 grazes the air (kx = 1/2 + 1/2 in units of k0).
TEST(MainRoadE2E, PublishedLamellarBenchmark) {
    const Stack stack{2.0, air, glass, {lamellar({{{2.3, 0.0}, 0.234 * 2.0}, {air, 2.0}}, 1.0)}};
    struct Point {
        int iomax;
        double expected, tol;
    };
    const Point points[] = {{20, 0.5118, 2e-4}, {40, 0.5109, 2e-4}};
    double previous = 1.0;
    for (const auto& p : points) {
        const Incidence in{p.iomax, 30.0, 0.0, 1.0};
        const Results r = compute(stack, in);
        const std::string what = std::to_string(2 * p.iomax + 1) + " orders";
        expect_complete(r, in, what);
        const double t1 = r.at(1)[TMM];
        EXPECT_NEAR(t1, p.expected, p.tol) << what;
        EXPECT_GT(t1, 0.51062) << what;
        EXPECT_LT(t1, previous) << what;
        previous = t1;
        EXPECT_LT(std::abs(r.error_tm), 1e-8) << what;
        EXPECT_LT(std::abs(r.error_te), 1e-8) << what;
    }
}

// A layer whose thickness record is a slash keeps the thickness of the layer below: the lamellar
// example with its stack replaced by two films, the upper one's thickness left out.
TEST(MainRoadE2E, SlashInAThicknessRecordKeepsThePreviousThickness) {
    vexint::ScratchDir dir;
    fs::copy(fs::path(VEXINT_EXAMPLES) / "lamellar_conical", dir.path(""),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    dir.put("stack.txt", "1D_Stack\n1.0\n2\n0\n(1.0,0.0)\n0.0\n0\n(1.5,0.0)\n0.0\n"
                         "1\n0\n(1.3,0.0)\n0.3\n1\n0\n(2.0,0.0)\n/\n");
    const Results r = parse(vexint::run_program(dir.path(""), {}));
    // The example's incidence: 30 degrees polar, 20 azimuth, 0.6328 micrometres.
    const FilmRT f = films_rt(1.0, {{{1.3, 0.0}, 0.3}, {{2.0, 0.0}, 0.3}}, {1.5, 0.0}, 30.0, 0.6328);
    ASSERT_EQ(r.status, 1) << r.out;
    const Row& e = r.at(0);
    EXPECT_NEAR(e[REE], f.r_te, console_tolerance(f.r_te));
    EXPECT_NEAR(e[TEE], f.t_te, console_tolerance(f.t_te));
    EXPECT_NEAR(e[RMM], f.r_tm, console_tolerance(f.r_tm));
    EXPECT_NEAR(e[TMM], f.t_tm, console_tolerance(f.t_tm));
}

// First word of each line of a file.
std::vector<std::string> first_words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) words.push_back(line.substr(0, line.find_first_of(" \t\r")));
    return words;
}

// An example whose output-control file sends efficiencies to a summary file (lfout T, a run
// without index): its rows and energy errors are read back from the summary and energy files.
void read_result_files(const vexint::ScratchDir& dir, Results& r) {
    const std::vector<std::string> ctr = first_words(dir.slurp("vexint.ctr"));
    if (ctr.size() < 3) return;
    const std::vector<std::string> outctl = first_words(dir.slurp(ctr[2]));
    if (outctl.size() < 4 || outctl[0].empty() || (outctl[0][0] != 'T' && outctl[0][0] != 't')) return;
    std::istringstream summary(dir.slurp(outctl[3]));
    std::string line;
    std::getline(summary, line);  // the header
    for (double param, order; std::getline(summary, line);) {
        std::istringstream fields(line);
        Row row;
        if (!(fields >> param >> order)) continue;
        for (double& e : row)
            if (!(fields >> e)) e = nan;
        r.orders[static_cast<int>(order)] = row;
    }
    std::istringstream energy(dir.slurp("energy_error.txt"));
    double param = nan;
    energy >> param >> r.error_te >> r.error_tm;
}

TEST(MainRoadE2E, EveryShippedExampleRunsToTheEnd) {
    int examples = 0;
    for (const auto& entry : fs::directory_iterator(VEXINT_EXAMPLES)) {
        if (!fs::exists(entry.path() / "vexint.ctr")) continue;
        ++examples;
        const std::string what = entry.path().filename().string();
        vexint::ScratchDir dir;
        fs::copy(entry.path(), dir.path(""), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        Results r = parse(vexint::run_program(dir.path(""), {}));
        read_result_files(dir, r);
        EXPECT_EQ(r.status, 1) << what << "\n" << r.out;
        EXPECT_FALSE(r.orders.empty()) << what;
        for (const auto& [m, row] : r.orders)
            for (double e : row) EXPECT_TRUE(std::isfinite(e) && e >= 0.0 && e <= 1.0) << what << ", order " << m;
        EXPECT_TRUE(std::isfinite(r.error_te) && std::isfinite(r.error_tm)) << what << "\n" << r.out;
    }
    EXPECT_GE(examples, 7);
}

// The shipped examples without absorbing media lose no energy: the energy errors on the console
// vanish to the precision of each method (the relief's coupling is a truncated expansion).
TEST(MainRoadE2E, LosslessExamplesConserveEnergy) {
    struct Example {
        const char* folder;
        double tolerance;
    };
    const Example examples[] = {
        {"lamellar_conical", 1e-10}, {"profile", 1e-10}, {"slanted_grating", 1e-10}, {"surface_relief", 1e-5},
        {"rounded_blaze", 1e-7}};
    for (const Example& e : examples) {
        vexint::ScratchDir dir;
        fs::copy(fs::path(VEXINT_EXAMPLES) / e.folder, dir.path(""),
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        const Results r = parse(vexint::run_program(dir.path(""), {}));
        EXPECT_EQ(r.status, 1) << e.folder << "\n" << r.out;
        EXPECT_LT(std::abs(r.error_te), e.tolerance) << e.folder;
        EXPECT_LT(std::abs(r.error_tm), e.tolerance) << e.folder;
    }
}

// Segment boundaries are the right edges of the segments; the first segment runs from the last
// boundary less one period up to the first. A list that decreases, or that leaves the first
// segment no width (it spans a period or more), or that lies where the doubles cannot place it
// describes no profile of one period: the run ends with status 214, naming the entry and its file.
TEST(MainRoadE2E, SegmentBoundariesThatTileNoPeriodAreRefused) {
    struct Case {
        const char* what;
        double perd;
        std::vector<std::string> layers;
        std::map<std::string, std::string> files;
        const char* message;
    };
    const std::string high = direct({2.0, 0.0}), low = direct(air);
    const std::string seq_include = "8\nseq.txt\n1.0\n";
    const Case cases[] = {
        {"boundaries that decrease", 0.8, {"4\n2\n" + high + "0.6\n" + low + "0.3\n0.3\n"}, {},
         " Error: xs must increase (entry 1 of stack.txt) (stack/RCWA)"},
        {"the last of three back below the second", 1.0,
         {"4\n3\n" + high + "0.2\n" + low + "0.7\n" + high + "0.5\n0.3\n"}, {},
         " Error: xs must increase (entry 1 of stack.txt) (stack/RCWA)"},
        {"a span beyond the period", 1.0, {"4\n2\n" + high + "0.5\n" + low + "1.6\n0.3\n"}, {},
         " Error: xs span one period or more (entry 1 of stack.txt) (stack/RCWA)"},
        {"a span of exactly one period: no first segment", 1.0, {"4\n2\n" + high + "0.5\n" + low + "1.5\n0.3\n"},
         {}, " Error: xs span one period or more (entry 1 of stack.txt) (stack/RCWA)"},
        {"from 0 to the period", 1.0, {"4\n2\n" + high + "0.0\n" + low + "1.0\n0.3\n"}, {},
         " Error: xs span one period or more (entry 1 of stack.txt) (stack/RCWA)"},
        {"a boundary 1e20 away", 1.0, {"4\n1\n" + high + "1e20\n0.3\n"}, {},
         " Error: xs lie beyond 1e6 periods (entry 1 of stack.txt) (stack/RCWA)"},
        {"the third entry of the stack file, after an include", 0.7,
         {homogeneous(glass, 0.1), seq_include, "4\n2\n" + high + "0.5\n" + low + "0.4\n0.3\n"},
         {{"seq.txt", "1D_Stack_Sequence\n1\n" + homogeneous(glass, 0.1)}},
         " Error: xs must increase (entry 3 of stack.txt) (stack/RCWA)"},
        // Fractions of the period that span exactly one: whatever the scaling by perd rounds to.
        {"fractions 0.1 and 1.1 of the period in a sequence file", 0.7, {seq_include},
         {{"seq.txt", "1D_Stack_Sequence\n2\n" + homogeneous(glass, 0.1) + "4\n2\n" + high + "0.1\n" + low +
                          "1.1\n0.3\n"}},
         " Error: xs span one period or more (entry 2 of seq.txt) (stack/RCWA)"},
    };
    for (const Case& c : cases) {
        const Results r = compute({c.perd, air, glass, c.layers}, {5, 20.0, 30.0, 0.6328}, c.files);
        EXPECT_EQ(r.status, 214) << c.what << "\n" << r.out;
        EXPECT_NE(r.out.find(std::string(c.message) + "\r\n"), std::string::npos) << c.what << "\n" << r.out;
    }
}

// Their neighbours that do tile a period run, and give the results of the profile they describe,
// whatever its shift: a lateral shift changes no efficiency.
TEST(MainRoadE2E, ShiftedTilingsAndEmptyInnerSegmentsGiveTheirProfilesResults) {
    struct Case {
        const char* what;
        double perd;
        std::string layer, same_profile;
        std::map<std::string, std::string> files = {};
    };
    const cplx high{2.0, 0.0}, mid{1.6, 0.0};
    const std::string three = lamellar({{high, 0.1}, {air, 0.5}, {mid, 1.0}}, 0.3);
    const Case cases[] = {
        {"shifted by -0.2: from -0.2 to 0.8", 1.0, lamellar({{high, -0.1}, {air, 0.3}, {mid, 0.8}}, 0.3), three},
        {"shifted by a period and a half", 1.0, lamellar({{high, 1.6}, {air, 2.0}, {mid, 2.5}}, 0.3), three},
        {"shifted by 1e5 periods", 1.0, lamellar({{high, 100000.1}, {air, 100000.5}, {mid, 100001.0}}, 0.3), three},
        {"a first segment of 1e-4 of the period", 1.0, lamellar({{high, 0.5}, {air, 1.4999}}, 0.3),
         lamellar({{high, 0.0001}, {air, 1.0}}, 0.3)},
        {"an inner segment of no width", 1.0, lamellar({{high, 0.1}, {glass, 0.1}, {air, 0.5}, {mid, 1.0}}, 0.3),
         three},
        {"a boundary one rounding step below the one before", 1.0,
         "4\n4\n" + direct(high) + "0.30000000000000004\n" + direct(glass) + "0.3\n" + direct(air) + "0.5\n" +
             direct(mid) + "1.0\n0.3\n",
         lamellar({{high, 0.3}, {air, 0.5}, {mid, 1.0}}, 0.3)},
        {"fractions of the period in a sequence file, spanning just under one", 0.7, "8\nseq.txt\n1.0\n",
         lamellar({{high, 0.0007}, {air, 0.7}}, 0.3),
         {{"seq.txt", "1D_Stack_Sequence\n1\n" + lamellar({{high, 0.1}, {air, 1.099}}, 0.3)}}},
    };
    const Incidence in{8, 20.0, 30.0, 0.6328};
    for (const Case& c : cases) {
        const Results a = compute({c.perd, air, glass, {c.layer}}, in, c.files);
        const Results b = compute({c.perd, air, glass, {c.same_profile}}, in);
        expect_complete(a, in, c.what);
        expect_complete(b, in, c.what);
        EXPECT_LT(std::abs(a.error_te), 1e-10) << c.what;
        EXPECT_LT(std::abs(a.error_tm), 1e-10) << c.what;
        for (const auto& [m, row] : b.orders)
            for (std::size_t k = 0; k < row.size(); ++k)
                EXPECT_NEAR(a.at(m)[k], row[k], console_tolerance(row[k])) << c.what << ", order " << m << ", " << k;
    }
}

// Reflectance of a uniaxial film with its axis along the normal (permittivity eps_t along the
// film, eps_n across it) between two lossless half-spaces, the plane of incidence holding the
// grating vector: TE sees eps_t alone; TM has kz = sqrt(eps_t (k0^2 - kx^2 / eps_n)) and the
// admittance kz / eps_t.
double uniaxial_film_r(double n_sup, double eps_t, double eps_n, double d, double n_sub, double theta_deg,
                       double lambda, bool tm) {
    const double k0 = 2.0 * pi / lambda;
    const double kx = k0 * n_sup * std::sin(radians(theta_deg));
    const cplx kz = tm ? std::sqrt(cplx(eps_t * (k0 * k0 - kx * kx / eps_n)))
                       : std::sqrt(cplx(k0 * k0 * eps_t - kx * kx));
    namespace tf = vexint::thin_film;
    const tf::Amplitudes top = tf::interface(tf::admittance(k0, n_sup * n_sup, kx * kx, tm), tm ? kz / eps_t : kz);
    const tf::Amplitudes bottom = tf::interface(tm ? kz / eps_t : kz, tf::admittance(k0, n_sub * n_sub, kx * kx, tm));
    const cplx e2 = std::exp(cplx(0.0, 2.0) * kz * d);
    return std::norm((top.r + bottom.r * e2) / (1.0 + top.r * bottom.r * e2));
}

// Lamellae slanted next to 90 degrees lie nearly flat. Within 0.1 degree of +-90 the rounding of
// the slanted eigen-solution, carried over the layer's length along the lamellae
// (thickness / cos(slant)), breaks the energy balance of lossless layers: the run ends with
// status 211. At 89.9 degrees the layer still conserves energy and acts as the laminate it has
// become, a uniaxial film with eps_t = <eps> along it and eps_n = 1 / <1 / eps> across it.
TEST(MainRoadE2E, SlantsWithinATenthOfADegreeOfNinetyAreRefused) {
    // The slanted example's grating, with the thickness line given.
    const auto layer = [](const std::string& thickness_line) {
        return "4\n2\n" + direct({1.9, 0.0}) + "0.2\n" + direct(air) + "0.4\n" + thickness_line + "\n";
    };
    for (const char* slant : {"89.9999999999999", "-89.9999999999999", "89.99999", "-89.95", "89.90001", "90.0"}) {
        const Results r = compute({0.4, air, glass, {layer(std::string("0.3 ") + slant)}}, {10, 10.0, 15.0, 1.0});
        EXPECT_EQ(r.status, 211) << slant << "\n" << r.out;
        EXPECT_NE(r.out.find(" Error: slant angle beyond +-89.9 degrees, lamellae lying flat (stack/RCWA)\r\n"),
                  std::string::npos)
            << slant << "\n" << r.out;
    }
    // At the edge of the band: the film at incidence in the grating's plane, and the worst of the
    // measured stacks (3.8 wavelengths thick, 81 orders, conical incidence) for the energy alone.
    struct Edge {
        const char* thickness;
        Incidence in;
        bool film;
    };
    const Edge edges[] = {{"0.3 ", {10, 10.0, 0.0, 1.0}, true}, {"2.0 ", {40, 10.0, 15.0, 0.532}, false}};
    const double eps_t = 0.5 * 1.9 * 1.9 + 0.5, eps_n = 1.0 / (0.5 / (1.9 * 1.9) + 0.5);
    for (const Edge& e : edges)
        for (const char* slant : {"89.9", "-89.9"}) {
            const std::string what = std::string(e.thickness) + slant;
            const Results r = compute({0.4, air, glass, {layer(what)}}, e.in);
            expect_complete(r, e.in, what);
            EXPECT_LT(std::abs(r.error_te), 1e-8) << what;
            EXPECT_LT(std::abs(r.error_tm), 1e-8) << what;
            if (!e.film) continue;
            const double r_te = uniaxial_film_r(1.0, eps_t, eps_n, 0.3, 1.5, 10.0, 1.0, false);
            const double r_tm = uniaxial_film_r(1.0, eps_t, eps_n, 0.3, 1.5, 10.0, 1.0, true);
            EXPECT_NEAR(r.at(0)[REE], r_te, console_tolerance(r_te)) << what;
            EXPECT_NEAR(r.at(0)[RMM], r_tm, console_tolerance(r_tm)) << what;
        }
}

}  // namespace
