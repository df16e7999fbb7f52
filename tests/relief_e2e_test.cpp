// Surface-relief interfaces through the program: accepted runs conserve energy and agree with the
// same relief at fewer orders; reliefs and order counts whose coupling double precision cannot
// carry end with status 210 and name the order count they allow; results that miss the energy
// balance (corners, too few orders) end with status 212 and write nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/program_run.hpp"
#include "tests/result_file_support.hpp"
#include "tests/test_support.hpp"

namespace {

struct Point {
    int m_max;  // orders -m_max .. m_max
    double theta, lambda;
    std::string stack;  // the whole stack file
};

struct Outcome {
    int status;
    std::string message;                          // the console's error message, if any
    std::vector<double> energy_errors;            // TE, TM
    std::map<int, std::array<double, 4>> orders;  // RE, RM, TE, TM sums of orders -2 .. 2
    bool raw_files = false;                       // a matrix file or the project file exists
};

// Numbers of a record, blank-separated.
std::vector<double> numbers(const std::string& line) {
    std::vector<double> v;
    const char* p = line.data();
    const char* const end = p + line.size();
    while (p < end) {
        while (p < end && *p == ' ') ++p;
        double x = 0.0;
        const auto r = std::from_chars(p, end, x);
        if (r.ec != std::errc()) break;
        v.push_back(x);
        p = r.ptr;
    }
    return v;
}

// Runs the point with its results in files: the summary file "res" (sums per order, ES16.8,
// nine digits) and the energy balance in "energy_error.txt"; with `raw_files` also both matrix
// files ("mat.rco", "mat.tco") and the project file "proj".
Outcome run(const Point& p, bool raw_files = false) {
    vexint::ScratchDir dir;
    dir.put("vexint.ctr", "input.txt\nstack.txt\noutctl.txt\n");
    dir.put("input.txt", std::to_string(-p.m_max) + "\n" + std::to_string(p.m_max) + "\n" + std::to_string(p.theta) +
                             "\n0.0\n" + std::to_string(p.lambda) + "\nT\nT\n");
    dir.put("stack.txt", p.stack);
    dir.put("outctl.txt", raw_files ? "T\n0\nF\nres\n4\nF\n-2\n2\n0\n0\nmat\n0\nmat\n0\n5\nT\nproj\n"
                                    : "T\n0\nF\nres\n4\nF\n-2\n2\n0\n0\n0\n0\n0\n0\n5\nF\n");
    const vexint::Outcome o = vexint::run_program(dir.path(""), {});
    Outcome r{o.status, "", {}, {}};
    for (const char* name : {"mat.rco", "mat.tco", "proj"})
        if (std::filesystem::exists(dir.path(name))) r.raw_files = true;
    for (const std::string& line : o.lines)
        if (line.find("Error:") != std::string::npos) r.message = line.substr(line.find("Error:"));
    for (const std::string& line : vexint::records_of(dir.slurp("res"))) {
        const std::vector<double> v = numbers(line);
        if (v.size() == 6) r.orders[static_cast<int>(v[1])] = {v[2], v[3], v[4], v[5]};
    }
    const std::vector<std::string> balance = vexint::records_of(dir.slurp("energy_error.txt"));
    if (balance.size() == 1) {
        const std::vector<double> v = numbers(balance[0]);
        if (v.size() == 3) r.energy_errors = {v[1], v[2]};
    }
    return r;
}

// Glass (1.5) below a layer of index n_layer 0.2 thick, a cosine relief of amplitude y0 from that
// index into air, air above; period 1.
std::string shallow_cosine(const std::string& n_layer, double y0) {
    return "1D_Stack\n1.0\n2\n0\n(1.0,0.0)\n0.0\n0\n(1.5,0.0)\n0.0\n1\n0\n" + n_layer + "\n0.2\n3\n" + n_layer +
           "\n(1.0,0.0)\n0.0\n" + std::to_string(y0) + "\n";
}

// A relief between n = 3.5 and air on a coarse grating (period 50 wavelengths), amplitude y0.
std::string coarse_cosine(double y0) {
    return "1D_Stack\n50.0\n1\n0\n(1.0,0.0)\n0.0\n0\n(3.5,0.0)\n0.0\n3\n(3.5,0.0)\n(1.0,0.0)\n0.0\n" +
           std::to_string(y0) + "\n";
}

// Glass (1.5) below a point-list relief into air, period 1: a sawtooth rising to `height` over
// three quarters of the period and falling back over the last quarter.
std::string sawtooth(double height) {
    return "1D_Stack\n1.0\n1\n0\n(1.0,0.0)\n0.0\n0\n(1.5,0.0)\n0.0\n2\n(1.5,0.0)\n(1.0,0.0)\n3\n0.0 0.0\n0.75 " +
           std::to_string(height) + "\n1.0 0.0\n";
}

// The relief of shallow_cosine("(1.5,0.0)", 0.063662) as a point list of `points` samples over one
// period, ends included.
std::string sampled_cosine(int points) {
    std::string s = "1D_Stack\n1.0\n2\n0\n(1.0,0.0)\n0.0\n0\n(1.5,0.0)\n0.0\n1\n0\n(1.5,0.0)\n0.2\n2\n(1.5,0.0)\n"
                    "(1.0,0.0)\n" + std::to_string(points) + "\n";
    for (int k = 0; k < points; ++k) {
        const double x = static_cast<double>(k) / (points - 1);
        char line[64];
        std::snprintf(line, sizeof line, "%.17g %.17g\n", x, 0.063662 * std::cos(2 * 3.141592653589793 * x));
        s += line;
    }
    return s;
}

void expect_same_efficiencies(const Outcome& a, const Outcome& b, const std::string& what) {
    ASSERT_EQ(a.orders.size(), 5U) << what;
    ASSERT_EQ(b.orders.size(), 5U) << what;
    for (const auto& [order, eff] : a.orders)
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(eff[k], b.orders.at(order)[k], 1e-8) << what << " order " << order << " value " << k;
}

// Runs both points, which must complete, and compares their efficiencies.
void expect_same_efficiencies(const Point& a, const Point& b, const std::string& what) {
    const Outcome ra = run(a), rb = run(b);
    ASSERT_EQ(ra.status, 1) << what << " " << ra.message;
    ASSERT_EQ(rb.status, 1) << what << " " << rb.message;
    expect_same_efficiencies(ra, rb, what);
}

// Lossless reliefs: every accepted order count conserves energy and gives the efficiencies of the
// next smaller count. The coarse grating's Bessel arguments reach 21, where the power series alone
// left an energy error of 1.3e-10.
TEST(ReliefRun, AcceptedRunsConserveEnergyAndConverge) {
    struct Case {
        const char* what;
        double theta, lambda;
        std::string stack;
        std::vector<int> m_max;
    };
    const Case cases[] = {
        {"cosine K y0 = 0.4", 20.0, 0.6, shallow_cosine("(1.5,0.0)", 0.063662), {20, 30, 47}},
        {"coarse cosine 0.75 wavelengths deep in n = 3.5", 10.0, 1.0, coarse_cosine(0.75), {30, 60, 80, 120}},
    };
    for (const Case& c : cases) {
        std::vector<Outcome> runs;
        for (int m : c.m_max) {
            runs.push_back(run({m, c.theta, c.lambda, c.stack}));
            const Outcome& r = runs.back();
            ASSERT_EQ(r.status, 1) << c.what << " M=" << m << " " << r.message;
            ASSERT_EQ(r.energy_errors.size(), 2U) << c.what << " M=" << m;
            for (double e : r.energy_errors) EXPECT_LT(std::fabs(e), 1e-12) << c.what << " M=" << m;
        }
        for (std::size_t k = 1; k < runs.size(); ++k)
            expect_same_efficiencies(runs[k - 1], runs[k], std::string(c.what) + " M=" + std::to_string(c.m_max[k]));
    }
}

// An absorbing relief is held only to R + T <= 1; it agrees with fewer orders where it is accepted.
TEST(ReliefRun, AbsorbingReliefConvergesWhereAccepted) {
    const std::string stack = shallow_cosine("(1.5,0.2)", 0.063662);
    expect_same_efficiencies({30, 20.0, 0.6, stack}, {40, 20.0, 0.6, stack}, "absorbing cosine");
}

// Beyond what the written digits survive the run is refused, with the largest symmetric order
// range the relief allows at this wavelength; that range itself is accepted.
TEST(ReliefRun, RefusesCouplingBeyondDoublePrecision) {
    struct Case {
        const char* what;
        Point point;
        const char* message;
        int allowed_m;  // -1: none
    };
    const Case cases[] = {
        {"lossless cosine, 161 orders", {80, 20.0, 0.6, shallow_cosine("(1.5,0.0)", 0.063662)},
         "Error: relief supports at most 95 orders at this wavelength (stack/RF)", 47},
        {"absorbing cosine, 161 orders", {80, 20.0, 0.6, shallow_cosine("(1.5,0.2)", 0.063662)},
         "Error: relief supports at most 95 orders at this wavelength (stack/RF)", 47},
        {"cosine 1.5 wavelengths deep in n = 3.5", {80, 10.0, 1.0, coarse_cosine(1.5)},
         "Error: relief too deep for this wavelength at any order count (stack/RF)", -1},
        {"the same with one order", {0, 10.0, 1.0, coarse_cosine(1.5)},
         "Error: relief too deep for this wavelength at any order count (stack/RF)", -1},
    };
    for (const Case& c : cases) {
        const Outcome r = run(c.point);
        EXPECT_EQ(r.status, 210) << c.what;
        EXPECT_EQ(r.message, c.message) << c.what;
        if (c.allowed_m < 0) continue;
        Point allowed = c.point;
        allowed.m_max = c.allowed_m;
        const Outcome a = run(allowed);
        EXPECT_EQ(a.status, 1) << c.what << " " << a.message;
    }
}

// Results that miss the energy balance look plausible and are wrong: the run ends with status 212
// and writes no result line, no energy balance, no matrix or project file. Lossless: a sum off 1
// by more than 1e-8; absorbing: a sum above 1 + 1e-8.
TEST(ReliefRun, RefusesResultsThatMissTheEnergyBalance) {
    struct Case {
        const char* what;
        Point point;
    };
    const Case cases[] = {
        {"sawtooth 0.13 periods high, 21 orders", {10, 15.0, 0.6328, sawtooth(0.13)}},
        {"sawtooth 0.02 periods high, 21 orders", {10, 15.0, 0.6328, sawtooth(0.02)}},
        {"sawtooth 0.02 periods high, 81 orders", {40, 15.0, 0.6328, sawtooth(0.02)}},
        {"coarse cosine 0.75 wavelengths deep, 3 orders", {1, 10.0, 1.0, coarse_cosine(0.75)}},
        {"coarse cosine 0.75 wavelengths deep, 11 orders", {5, 10.0, 1.0, coarse_cosine(0.75)}},
        {"coarse cosine 0.75 wavelengths deep, 49 orders", {24, 10.0, 1.0, coarse_cosine(0.75)}},
        {"cosine sampled at 33 points, 61 orders", {30, 20.0, 0.6, sampled_cosine(33)}},
        {"coarse cosine on a weakly absorbing substrate, 11 orders",
         {5, 10.0, 1.0,
          "1D_Stack\n50.0\n1\n0\n(1.0,0.0)\n0.0\n0\n(3.5,1e-6)\n0.0\n3\n(3.5,1e-6)\n(1.0,0.0)\n0.0\n0.75\n"}},
    };
    for (const Case& c : cases) {
        const Outcome r = run(c.point, true);
        EXPECT_EQ(r.status, 212) << c.what;
        EXPECT_EQ(r.message, "Error: relief results fail the energy balance (stack/RF)") << c.what;
        EXPECT_TRUE(r.orders.empty()) << c.what;
        EXPECT_TRUE(r.energy_errors.empty()) << c.what;
        EXPECT_FALSE(r.raw_files) << c.what;
    }
}

// With an absorbing medium elsewhere in the stack the sum of the efficiencies bounds too little;
// a relief between lossless media is then held to the balance of its interface alone, for the
// zeroth order's waves from either side. The sawtooths that a lossless stack refuses are
// refused over an absorbing film too (they completed before), while a smooth cosine there
// completes and agrees with more orders.
TEST(ReliefRun, AbsorbingStacksHoldTheReliefInterfaceToItsBalance) {
    // glass, an absorbing film, glass, the relief of `relief` (from its type on), air
    const auto over_absorbing_film = [](const std::string& plain) {
        const std::string head = "1D_Stack\n1.0\n1\n0\n(1.0,0.0)\n0.0\n0\n(1.5,0.0)\n0.0\n";
        return "1D_Stack\n1.0\n3\n0\n(1.0,0.0)\n0.0\n0\n(1.5,0.0)\n0.0\n1\n0\n(1.5,0.05)\n0.3\n1\n0\n(1.5,0.0)\n0.2\n" +
               plain.substr(head.size());
    };
    const std::pair<const char*, Point> sawtooths[] = {
        {"sawtooth 0.13 periods high, 21 orders", {10, 15.0, 0.6328, sawtooth(0.13)}},
        {"sawtooth 0.02 periods high, 81 orders", {40, 15.0, 0.6328, sawtooth(0.02)}},
    };
    for (const auto& [what, point] : sawtooths) {
        Point p = point;
        p.stack = over_absorbing_film(p.stack);
        const Outcome r = run(p, true);
        EXPECT_EQ(r.status, 212) << what;
        EXPECT_EQ(r.message, "Error: relief interface fails the energy balance (stack/RF)") << what;
        EXPECT_TRUE(r.orders.empty()) << what;
        EXPECT_FALSE(r.raw_files) << what;
    }
    const std::string cosine = over_absorbing_film("1D_Stack\n1.0\n1\n0\n(1.0,0.0)\n0.0\n0\n(1.5,0.0)\n0.0\n"
                                                   "3\n(1.5,0.0)\n(1.0,0.0)\n0.0\n0.063662\n");
    expect_same_efficiencies({20, 20.0, 0.6, cosine}, {30, 20.0, 0.6, cosine}, "cosine over an absorbing film");
}

// Smooth reliefs with enough orders, and absorbing ones, complete and write everything.
TEST(ReliefRun, SmoothAndAbsorbingReliefsComplete) {
    struct Case {
        const char* what;
        Point point;
        bool lossless;
    };
    const Case cases[] = {
        {"cosine K y0 = 0.4, 41 orders", {20, 20.0, 0.6, shallow_cosine("(1.5,0.0)", 0.063662)}, true},
        {"the same cosine sampled at 257 points, 41 orders", {20, 20.0, 0.6, sampled_cosine(257)}, true},
        {"coarse cosine 0.75 wavelengths deep, 61 orders", {30, 10.0, 1.0, coarse_cosine(0.75)}, true},
        {"absorbing cosine, 41 orders", {20, 20.0, 0.6, shallow_cosine("(1.5,0.2)", 0.063662)}, false},
        {"absorbing cosine, 3 orders", {1, 20.0, 0.6, shallow_cosine("(1.5,0.2)", 0.063662)}, false},
    };
    for (const Case& c : cases) {
        const Outcome r = run(c.point, true);
        ASSERT_EQ(r.status, 1) << c.what << " " << r.message;
        EXPECT_EQ(r.orders.size(), static_cast<std::size_t>(std::min(5, 2 * c.point.m_max + 1))) << c.what;
        EXPECT_TRUE(r.raw_files) << c.what;
        ASSERT_EQ(r.energy_errors.size(), 2U) << c.what;
        for (double e : r.energy_errors) {
            if (c.lossless) EXPECT_LT(std::fabs(e), 1e-8) << c.what;
            else EXPECT_GT(e, 0.1) << c.what;  // the layer absorbs
        }
    }
}

// A cosine relief (2.0 below, air above, amplitude 0.05) on a film over glass, under a lamellar
// grating of index 1.6 + i k in air, period 0.8; between relief and grating `buffer` of air. All
// lengths times `scale`.
std::string cosine_under_grating(double scale, double k, double buffer) {
    const auto len = [scale](double v) { return std::to_string(v * scale); };
    const std::string grating = "4\n2\n0\n(1.6," + std::to_string(k) + ")\n" + len(0.3) + "\n0\n(1.0,0.0)\n" +
                                len(0.8) + "\n" + len(0.2) + "\n";
    return "1D_Stack\n" + len(0.8) + "\n" + (buffer > 0 ? "4" : "3") + "\n0\n(1.0,0.0)\n0.0\n0\n(1.5,0.0)\n0.0\n" +
           "1\n0\n(2.0,0.0)\n" + len(0.1) + "\n3\n(2.0,0.0)\n(1.0,0.0)\n" + len(0.1) + "\n" + len(0.05) + "\n" +
           (buffer > 0 ? "1\n0\n(1.0,0.0)\n" + len(buffer) + "\n" : "") + grating;
}

// The expansion of a relief's field holds only inside its own two media: a grating layer (or
// another medium) within reach of the corrugation makes it diverge as orders are added, and an
// absorbing stack gave plausible numbers that changed in their second digit with the BLAS
// kernel. Such stacks end with status 213 before anything is written; with 1.5 amplitudes of
// air between relief and grating the lossless stack conserves energy and the absorbing one
// gives the same digits at another length unit.
TEST(ReliefRun, RefusesReliefsOutsideTheirOwnMedia) {
    const std::string message = "Error: relief media must reach 1.5 x its depth on both sides (stack/RF)";
    for (double k : {0.01, 0.0})
        for (double buffer : {0.0, 0.025, 0.05}) {
            const Outcome r = run({40, 30.0, 0.6328, cosine_under_grating(1.0, k, buffer)}, true);
            EXPECT_EQ(r.status, 213) << "k " << k << " buffer " << buffer << " " << r.message;
            EXPECT_EQ(r.message, message);
            EXPECT_TRUE(r.orders.empty());
            EXPECT_FALSE(r.raw_files);
        }
    const Outcome lossless = run({40, 30.0, 0.6328, cosine_under_grating(1.0, 0.0, 0.075)});
    ASSERT_EQ(lossless.status, 1) << lossless.message;
    ASSERT_EQ(lossless.energy_errors.size(), 2U);
    for (double e : lossless.energy_errors) EXPECT_LT(std::fabs(e), 1e-11);
    expect_same_efficiencies({40, 30.0, 0.6328, cosine_under_grating(1.0, 0.01, 0.075)},
                             {40, 30.0, 0.6328 * 3, cosine_under_grating(3.0, 0.01, 0.075)},
                             "absorbing grating over a relief, lengths times 3");
}

// Under an absorbing superstrate incident and reflected waves exchange energy: the efficiencies
// are no shares of the incident power (a plain film gives sums above 1), so they bound nothing
// and a relief there is not refused.
TEST(ReliefRun, AbsorbingSuperstrateIsNotHeldToABound) {
    const std::string film = "1D_Stack\n1.0\n1\n0\n(1.0,0.1)\n0.0\n0\n(1.5,0.0)\n0.0\n1\n0\n(2.5,0.0)\n0.3\n";
    const Outcome plain = run({3, 30.0, 0.6, film});
    ASSERT_EQ(plain.status, 1) << plain.message;
    ASSERT_EQ(plain.energy_errors.size(), 2U);
    EXPECT_LT(plain.energy_errors[0], -1e-3);  // sum_TE above 1 without any relief

    // the absorbing superstrate is the relief's medium above
    std::string relief = shallow_cosine("(1.5,0.0)", 0.063662);
    for (std::size_t p; (p = relief.find("(1.0,0.0)")) != std::string::npos;) relief.replace(p, 9, "(1.0,0.05)");
    expect_same_efficiencies({20, 20.0, 0.6, relief}, {30, 20.0, 0.6, relief}, "relief under an absorbing superstrate");
}

}  // namespace
