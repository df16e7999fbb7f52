// Surface-relief interfaces through the program, each refusal on both sides of its threshold:
// 210 where the coupling spans more than double precision carries, 212 where the results or a
// relief alone miss the energy balance, 213 where the corrugation comes too close to other
// matter. A refused run writes nothing; a completed one agrees with other order counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <span>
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
// A number as the stack file takes it, to the last digit.
std::string num(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

// Stack-file entries, from the substrate upwards.
std::string layer(const std::string& n, double thickness) { return "1\n0\n" + n + "\n" + num(thickness) + "\n"; }

std::string cosine(const std::string& n1, const std::string& n2, double y0) {
    return "3\n" + n1 + "\n" + n2 + "\n0.0\n" + num(y0) + "\n";
}

std::string points(const std::string& n1, const std::string& n2, const std::vector<std::pair<double, double>>& p) {
    std::string s = "2\n" + n1 + "\n" + n2 + "\n" + std::to_string(p.size()) + "\n";
    for (const auto& [x, y] : p) s += num(x) + " " + num(y) + "\n";
    return s;
}

// A lamellar layer: each segment's index and right boundary.
std::string lamellar(const std::vector<std::pair<std::string, double>>& segments, double thickness) {
    std::string s = "4\n" + std::to_string(segments.size()) + "\n";
    for (const auto& [n, right] : segments) s += "0\n" + n + "\n" + num(right) + "\n";
    return s + num(thickness) + "\n";
}

std::string stack(double perd, const std::string& sup, const std::string& sub,
                  const std::vector<std::string>& entries) {
    std::string s = "1D_Stack\n" + num(perd) + "\n" + std::to_string(entries.size()) + "\n0\n" + sup + "\n0.0\n0\n" +
                    sub + "\n0.0\n";
    for (const std::string& e : entries) s += e;
    return s;
}

constexpr double pi = 3.141592653589793;

const std::string air = "(1.0,0.0)", glass = "(1.5,0.0)", resist = "(1.6,0.0)", silicon = "(3.5,0.0)",
                  metal = "(0.2,3.5)";

// Glass (1.5) below a layer of index n_layer 0.2 thick, a cosine relief of amplitude y0 from that
// index into air, air above; period 1.
std::string shallow_cosine(const std::string& n_layer, double y0) {
    return stack(1.0, air, glass, {layer(n_layer, 0.2), cosine(n_layer, air, y0)});
}

// A relief between n = 3.5 and air on a coarse grating (period 50 wavelengths), amplitude y0.
std::string coarse_cosine(double y0) { return stack(50.0, air, silicon, {cosine(silicon, air, y0)}); }

// Glass (1.5) below a point-list relief into air, period 1: a sawtooth rising to `height` over
// `rise` of the period and falling back over the rest.
std::string sawtooth(double height, double rise = 0.75) {
    return stack(1.0, air, glass, {points(glass, air, {{0.0, 0.0}, {rise, height}, {1.0, 0.0}})});
}

// A sawtooth from n into air, period 1, rising at `degrees` over nine tenths of the period.
std::string sawtooth_points(const std::string& n, double degrees) {
    return points(n, air, {{0.0, 0.0}, {0.9, 0.9 * std::tan(degrees * pi / 180.0)}, {1.0, 0.0}});
}

// A gently blazed glass surface (0.04 periods high, slopes 0.05 and 0.2) on glass 0.15 thick, air
// 0.1 thick above it; `under` comes first on the substrate.
std::string gentle_blaze(const std::vector<std::string>& under = {}) {
    std::vector<std::string> entries = under;
    entries.push_back(layer(glass, 0.15));
    entries.push_back(points(glass, air, {{0.0, 0.0}, {0.8, 0.04}, {1.0, 0.0}}));
    entries.push_back(layer(air, 0.1));
    return stack(1.0, air, glass, entries);
}

// A profile of `count` points over one period: a cosine of amplitude `half` about `middle`.
std::vector<std::pair<double, double>> sampled(int count, double middle, double half) {
    std::vector<std::pair<double, double>> p;
    for (int k = 0; k < count; ++k) {
        const double x = static_cast<double>(k) / (count - 1);
        p.emplace_back(x, middle + half * std::cos(2 * pi * x));
    }
    return p;
}

// The relief of shallow_cosine(glass, 0.063662) as a point list of `count` samples.
std::string sampled_cosine(int count) {
    return stack(1.0, air, glass, {layer(glass, 0.2), points(glass, air, sampled(count, 0.0, 0.063662))});
}

void expect_same_efficiencies(const Outcome& a, const Outcome& b, const std::string& what, double tolerance) {
    ASSERT_EQ(a.orders.size(), b.orders.size()) << what;
    ASSERT_FALSE(a.orders.empty()) << what;
    for (const auto& [order, eff] : a.orders)
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(eff[k], b.orders.at(order)[k], tolerance) << what << " order " << order << " value " << k;
}

// Runs both points, which must complete, and compares their efficiencies.
void expect_same_efficiencies(const Point& a, const Point& b, const std::string& what, double tolerance = 1e-8) {
    const Outcome ra = run(a), rb = run(b);
    ASSERT_EQ(ra.status, 1) << what << " " << ra.message;
    ASSERT_EQ(rb.status, 1) << what << " " << rb.message;
    expect_same_efficiencies(ra, rb, what, tolerance);
}

// What a case expects: status 1, or a refusal with its message, which writes nothing at all.
struct Expect {
    int status;
    std::string message;  // without the leading blanks
};
const Expect completes{1, ""};
const std::string range_message = "Error: relief supports at most ";
const Expect refused_balance{212, "Error: relief results fail the energy balance (stack/RF)"};
const Expect refused_interface{212, "Error: relief interface fails the energy balance (stack/RF)"};
const Expect refused_twin{212, "Error: lossless twin of absorbing relief fails energy balance (stack/RF)"};
const Expect refused_cosine{212, "Error: absorbing cosine relief deeper than 0.5 / K (stack/RF)"};
const Expect refused_clearance{213, "Error: relief corrugation too close to other matter (stack/RF)"};
const Expect too_deep{210, "Error: relief too deep for this wavelength at any order count (stack/RF)"};
Expect refused_range(int allowed) {
    return {210, range_message + std::to_string(allowed) + " orders at this wavelength (stack/RF)"};
}

struct Case {
    const char* what;
    Point point;
    const Expect& expect;
};

// Runs every case; a completed run writes its results and its energy errors, a refused one
// nothing, matrix and project files included. Returns the outcomes in the order of the cases.
std::vector<Outcome> expect_cases(std::span<const Case> cases) {
    std::vector<Outcome> outcomes;
    for (const Case& c : cases) {
        outcomes.push_back(run(c.point, true));
        const Outcome& r = outcomes.back();
        EXPECT_EQ(r.status, c.expect.status) << c.what << " " << r.message;
        EXPECT_EQ(r.message, c.expect.message) << c.what;
        if (c.expect.status == 1) {
            EXPECT_EQ(r.orders.size(), static_cast<std::size_t>(std::min(5, 2 * c.point.m_max + 1))) << c.what;
            EXPECT_EQ(r.energy_errors.size(), 2U) << c.what;
            EXPECT_TRUE(r.raw_files) << c.what;
        } else {
            EXPECT_TRUE(r.orders.empty()) << c.what;
            EXPECT_TRUE(r.energy_errors.empty()) << c.what;
            EXPECT_FALSE(r.raw_files) << c.what;
        }
    }
    return outcomes;
}

double largest_energy_error(const Outcome& r) {
    double e = 0.0;
    for (double x : r.energy_errors) e = std::max(e, std::fabs(x));
    return e;
}

// Lossless reliefs: every accepted order count conserves energy and gives the efficiencies of the
// next smaller count. The coarse grating's Bessel arguments reach 21, where the power series alone
// left an energy error of 1.3e-10.
TEST(ReliefRun, AcceptedRunsConserveEnergyAndConverge) {
    struct Series {
        const char* what;
        double theta, lambda;
        std::string stack;
        std::vector<int> m_max;
    };
    const Series series[] = {
        {"cosine K y0 = 0.4", 20.0, 0.6, shallow_cosine(glass, 0.063662), {20, 30, 47}},
        {"coarse cosine 0.75 wavelengths deep in n = 3.5", 10.0, 1.0, coarse_cosine(0.75), {30, 60, 80, 120}},
    };
    for (const Series& c : series) {
        std::vector<Outcome> runs;
        for (int m : c.m_max) {
            runs.push_back(run({m, c.theta, c.lambda, c.stack}));
            const Outcome& r = runs.back();
            ASSERT_EQ(r.status, 1) << c.what << " M=" << m << " " << r.message;
            ASSERT_EQ(r.energy_errors.size(), 2U) << c.what << " M=" << m;
            EXPECT_LT(largest_energy_error(r), 1e-12) << c.what << " M=" << m;
        }
        for (std::size_t k = 1; k < runs.size(); ++k)
            expect_same_efficiencies(runs[k - 1], runs[k], std::string(c.what) + " M=" + std::to_string(c.m_max[k]),
                                     1e-8);
    }
}

// Within the range limit (growth + turn <= 40, turn <= 22) every relief may complete; beyond it
// an absorbing stack is refused, naming the largest order count it allows, and a lossless one
// completes only where its balance holds to 1e-7 (there the balance can understate the error by
// two orders of magnitude). A turn beyond 22 is refused whatever the growth.
TEST(ReliefRun, RangeLimit) {
    const std::string absorbing = shallow_cosine("(1.5,0.2)", 0.063662), lossless = shallow_cosine(glass, 0.063662);
    // a resist cosine of depth 0.2 periods: its balance is 1.2e-5 at 41 orders, 1.1e-3 at 81
    const std::string resist_cosine = stack(0.8, air, resist, {cosine(resist, air, 0.08)});
    // beyond the limit: the resist film at 121 orders balances to 5e-9 .. 1.6e-8 (with the BLAS
    // kernel) and gives the efficiencies of 81 orders to 1.2e-8; the silicon cosine at 161 orders
    // balances to 1.0e-6 .. 1.8e-6 and misses those of 121 orders by 1.1e-6
    const std::string resist_film = stack(1.0, air, silicon, {layer(resist, 0.3), cosine(resist, air, 0.075)});
    const std::string silicon_cosine = stack(2.0, air, silicon, {cosine(silicon, air, 0.15)});
    const Expect at_most_95 = refused_range(95), at_most_61 = refused_range(61), at_most_75 = refused_range(75);
    const Case cases[] = {
        {"absorbing cosine, 95 orders: the count allowed", {47, 20.0, 0.6, absorbing}, completes},
        {"absorbing cosine, 97 orders", {48, 20.0, 0.6, absorbing}, at_most_95},
        {"absorbing cosine, 161 orders", {80, 20.0, 0.6, absorbing}, at_most_95},
        {"lossless cosine, 161 orders: balanced to 1e-13", {80, 20.0, 0.6, lossless}, completes},
        {"resist cosine, 41 orders: within the limit", {20, 30.0, 1.0, resist_cosine}, completes},
        {"resist cosine, 81 orders: beyond it, balance 1.1e-3", {40, 30.0, 1.0, resist_cosine}, at_most_61},
        {"resist film under a cosine, 121 orders: balance 1.6e-8", {60, 5.0, 0.6, resist_film}, completes},
        {"silicon cosine, 161 orders: balance 1.8e-6", {80, 10.0, 1.0, silicon_cosine}, at_most_75},
        {"cosine 0.75 wavelengths deep in n = 3.5: turn 21.2", {30, 10.0, 1.0, coarse_cosine(0.75)}, completes},
        {"cosine 0.88 wavelengths deep: turn 24.9, growth 0", {10, 10.0, 1.0, coarse_cosine(0.88)}, too_deep},
        {"cosine 1.5 wavelengths deep, 161 orders", {80, 10.0, 1.0, coarse_cosine(1.5)}, too_deep},
        {"the same with one order", {0, 10.0, 1.0, coarse_cosine(1.5)}, too_deep},
    };
    const std::vector<Outcome> r = expect_cases(cases);
    // beyond the limit the lossless cosine gives what it gives within
    expect_same_efficiencies(r[0], run({47, 20.0, 0.6, absorbing}), "absorbing, repeated", 0.0);
    EXPECT_LT(largest_energy_error(r[3]), 1e-8);
    expect_same_efficiencies(r[3], run({47, 20.0, 0.6, lossless}), "lossless cosine, 161 against 95 orders", 1e-8);
}

// A lossless stack completes when 1 - sum stays within 1e-4 for TE and TM incidence, and shows
// that error in its energy balance; its efficiencies are then right to about that error. The
// gentle blaze was right to 8e-6 at 21 orders and 1.6e-5 at 41 against a staircase reference.
TEST(ReliefRun, BalanceLimit) {
    // a sawtooth of 3 degrees and a trapezoid, both glass into air
    const std::string saw3 = stack(1.0, air, glass, {sawtooth_points(glass, 3.0)});
    const std::string trapezoid = stack(
        1.0, air, glass, {points(glass, air, {{0.0, 0.0}, {0.2, 0.05}, {0.5, 0.05}, {0.7, 0.0}, {1.0, 0.0}})});
    const std::string metal_substrate = stack(1.0, air, metal, {cosine(metal, air, 0.05)});
    const Case cases[] = {
        {"gentle blaze, 21 orders: balance 6.3e-6", {10, 20.0, 0.6, gentle_blaze()}, completes},
        {"gentle blaze, 41 orders: balance 1.2e-5", {20, 20.0, 0.6, gentle_blaze()}, completes},
        {"gentle blaze, 81 orders: balance 2.5e-4", {40, 20.0, 0.6, gentle_blaze()}, refused_balance},
        {"sawtooth of 3 degrees, 21 orders: balance 7.8e-5", {10, 20.0, 0.6, saw3}, completes},
        {"sawtooth of 3 degrees, 41 orders: balance 2.2e-4", {20, 20.0, 0.6, saw3}, refused_balance},
        {"trapezoid, 21 orders: balance 3.3e-5", {10, 15.0, 0.6328, trapezoid}, completes},
        {"trapezoid, 41 orders: balance 1.2e-4", {20, 15.0, 0.6328, trapezoid}, refused_balance},
        {"sawtooth 0.13 periods high, 21 orders", {10, 15.0, 0.6328, sawtooth(0.13)}, refused_balance},
        {"coarse cosine 0.75 wavelengths deep, 3 orders", {1, 10.0, 1.0, coarse_cosine(0.75)}, refused_balance},
        {"coarse cosine 0.75 wavelengths deep, 11 orders", {5, 10.0, 1.0, coarse_cosine(0.75)}, refused_balance},
        {"cosine sampled at 33 points, 61 orders", {30, 20.0, 0.6, sampled_cosine(33)}, refused_balance},
        // R agrees with the staircase, but the transmission into the metal is ten times too large
        {"metal cosine on a metal substrate: sums 1.06 and 1.16", {10, 30.0, 1.0, metal_substrate}, refused_balance},
    };
    const std::vector<Outcome> r = expect_cases(cases);
    for (std::size_t k : {0U, 1U, 3U, 5U}) {
        EXPECT_GT(largest_energy_error(r[k]), 1e-6) << cases[k].what;
        EXPECT_LT(largest_energy_error(r[k]), 1e-4) << cases[k].what;
    }
    expect_same_efficiencies(r[0], r[1], "gentle blaze, 21 against 41 orders", 2e-5);
}

// With an absorbing medium in the stack the sums bound too little, so each relief alone, between
// half-spaces of its two media, must keep the balance for the zeroth order's waves from either
// side: to 1e-4 where both media are lossless.
TEST(ReliefRun, AbsorbingStacksHoldEachReliefToItsInterfaceBalance) {
    const std::string film = layer("(1.5,0.05)", 0.3);
    const std::string cosine_over_film =
        stack(1.0, air, glass, {film, layer(glass, 0.2), cosine(glass, air, 0.063662)});
    const Case cases[] = {
        {"gentle blaze over an absorbing film, 21 orders", {10, 20.0, 0.6, gentle_blaze({film})}, completes},
        {"gentle blaze over an absorbing film, 41 orders", {20, 20.0, 0.6, gentle_blaze({film})}, completes},
        {"gentle blaze over an absorbing film, 81 orders", {40, 20.0, 0.6, gentle_blaze({film})}, refused_interface},
    };
    expect_cases(cases);
    expect_same_efficiencies({20, 20.0, 0.6, cosine_over_film}, {30, 20.0, 0.6, cosine_over_film},
                             "cosine over an absorbing film");
}

// A relief with an absorbing medium of its own: its lossless twin (each medium's permittivity
// replaced by its real part) must keep the balance of the interface alone to 1e-5, and a cosine
// may be at most 0.5 / K deep: beyond, its plane-wave expansion gave wrong results that no
// balance showed. The metal cosine at 0.94 / K completed with R0 0.9067 (TE) and 0.9943 (TM) at
// 21 orders against 0.9371 and 0.8809 of the staircase, and its twin balanced to 1e-15. A gold
// cosine of K y0 0.45 on a period of 2 wavelengths was 1.7e-3 off at 21 orders (twin 3.3e-3)
// and right at 41 (twin 3e-8).
TEST(ReliefRun, AbsorbingReliefMedia) {
    const auto cosine_in = [](const std::string& n, double k_y0, double perd) {
        return stack(perd, air, glass, {layer(n, 0.6125 * perd / 0.5), cosine(n, air, k_y0 * perd / (2 * pi))});
    };
    const std::string weak = stack(50.0, air, "(3.5,1e-6)", {cosine("(3.5,1e-6)", air, 0.75)});
    const std::string saw10 = stack(1.0, air, glass, {layer(metal, 0.5), sawtooth_points(metal, 10.0)});
    const std::string no_real_part =
        stack(1.0, air, glass, {layer("(1.0,1.0)", 0.5), points("(1.0,1.0)", air, sampled(65, 0.0, 0.01))});
    const Case cases[] = {
        {"metal cosine, K y0 = 0.94, 21 orders", {10, 20.0, 1.0, cosine_in(metal, 0.94, 0.5)}, refused_cosine},
        {"metal cosine, K y0 = 0.3, 21 orders", {10, 20.0, 1.0, cosine_in(metal, 0.3, 1.0)}, completes},
        {"metal cosine, K y0 = 0.3, 41 orders", {20, 20.0, 1.0, cosine_in(metal, 0.3, 1.0)}, completes},
        {"gold cosine, K y0 = 0.45, 21 orders", {10, 20.0, 1.0, cosine_in("(0.26,6.97)", 0.45, 2.0)}, refused_twin},
        {"gold cosine, K y0 = 0.45, 41 orders", {20, 20.0, 1.0, cosine_in("(0.26,6.97)", 0.45, 2.0)}, completes},
        {"absorbing glass cosine, K y0 = 0.49", {20, 20.0, 0.6, shallow_cosine("(1.5,0.2)", 0.49 / (2 * pi))},
         completes},
        {"absorbing glass cosine, K y0 = 0.51", {20, 20.0, 0.6, shallow_cosine("(1.5,0.2)", 0.51 / (2 * pi))},
         refused_cosine},
        {"metal sawtooth of 10 degrees, 21 orders", {10, 20.0, 0.6, saw10}, refused_twin},
        {"coarse cosine in a weakly absorbing medium, 11 orders", {5, 10.0, 1.0, weak}, refused_twin},
        // a permittivity with no real part has no lossless twin: the balance is not a number
        {"relief medium (1,1)", {10, 20.0, 0.6, no_real_part}, refused_twin},
    };
    const std::vector<Outcome> r = expect_cases(cases);
    expect_same_efficiencies(r[1], r[2], "metal cosine, 21 against 41 orders", 1e-8);
}

// Results from the methods's own shortcomings still complete where they are right: smooth
// reliefs with enough orders, and absorbing ones.
TEST(ReliefRun, SmoothAndAbsorbingReliefsComplete) {
    const Case cases[] = {
        {"cosine K y0 = 0.4, 41 orders", {20, 20.0, 0.6, shallow_cosine(glass, 0.063662)}, completes},
        {"the same cosine sampled at 257 points, 41 orders", {20, 20.0, 0.6, sampled_cosine(257)}, completes},
        {"coarse cosine 0.75 wavelengths deep, 61 orders", {30, 10.0, 1.0, coarse_cosine(0.75)}, completes},
        {"absorbing cosine, 41 orders", {20, 20.0, 0.6, shallow_cosine("(1.5,0.2)", 0.063662)}, completes},
    };
    expect_cases(cases);
}

// A cosine relief (2.0 below, air above, amplitude 0.05) on a film over glass, under a lamellar
// grating of index 1.6 + i k in air, period 0.8; between relief and grating `buffer` of air. All
// lengths times `scale`.
std::string cosine_under_grating(double scale, double k, double buffer) {
    const std::string ridge = "(1.6," + num(k) + ")", n2 = "(2.0,0.0)";
    std::vector<std::string> entries = {layer(n2, 0.1 * scale), cosine(n2, air, 0.05 * scale)};
    if (buffer > 0) entries.push_back(layer(air, buffer * scale));
    entries.push_back(lamellar({{ridge, 0.3 * scale}, {air, 0.8 * scale}}, 0.2 * scale));
    return stack(0.8 * scale, air, glass, entries);
}

// The corrugation must not come close to other matter. Measured from the middle of the
// corrugation in half its peak-to-valley a (y0 for a cosine), the relief's own medium must reach
// 1 a before another medium and 2 a before a grating layer or another relief's corrugation,
// wherever the profile lies about its plane. Closer, the expansion diverges as orders are added:
// a cosine 1.5 a above a grating with an absorbing ridge gave results 1.5e-3 apart at 81 and 121
// orders, 5.7e-6 at 2 a.
TEST(ReliefRun, Clearance) {
    // over a lamellar layer with an absorbing ridge, resist `c` y0 thick, a resist cosine of K y0 = 0.3
    const auto over_grating = [](double c) {
        const double y0 = 0.3 / (2 * pi);
        return stack(1.0, air, glass, {lamellar({{"(1.5,0.1)", 0.5}, {air, 1.0}}, 0.1), layer(resist, c * y0),
                                       cosine(resist, air, y0)});
    };
    // a resist cosine of y0 0.06 on a resist film over silicon
    const auto film = [](double thickness) {
        return stack(1.0, air, silicon, {layer(resist, thickness), cosine(resist, air, 0.06)});
    };
    // the same relief written as a point list above its plane, on the film that remains under its troughs
    const std::string film_points =
        stack(1.0, air, silicon, {layer(resist, 0.006), points(resist, air, sampled(257, 0.06, 0.06))});
    // a glass cosine of y0 0.05, air `gap` thick, then a relief into glass of half amplitude 0.01
    const auto two_reliefs = [](double gap, bool cosine_above) {
        return stack(1.0, glass, glass,
                     {cosine(glass, air, 0.05), layer(air, gap),
                      cosine_above ? cosine(air, glass, 0.01) : points(air, glass, sampled(65, 0.01, -0.01))});
    };
    // a lamellar glass grating, glass `buffer` thick, a raised cosine 0.08 high rising from its plane
    const auto raised_on_grating = [](double buffer, double shift) {
        std::vector<std::string> entries = {lamellar({{glass, 0.5}, {air, 1.0}}, 0.2)};
        if (buffer > 0) entries.push_back(layer(glass, buffer));
        entries.push_back(points(glass, air, sampled(129, 0.04 + shift, -0.04)));
        return stack(1.0, air, glass, entries);
    };
    const Case cases[] = {
        {"cosine 1.5 y0 above an absorbing grating", {60, 20.0, 0.6, over_grating(1.5)}, refused_clearance},
        {"cosine 2 y0 above it, 81 orders", {40, 20.0, 0.6, over_grating(2.0)}, completes},
        {"cosine 2 y0 above it, 121 orders", {60, 20.0, 0.6, over_grating(2.0)}, completes},
        {"cosine on a film 1.1 y0 thick", {20, 20.0, 0.6, film(0.066)}, completes},
        {"cosine on a film exactly y0 thick", {20, 20.0, 0.6, film(0.06)}, completes},
        {"cosine on a film 0.998 y0 thick", {20, 20.0, 0.6, film(0.0599)}, refused_clearance},
        {"the 1.1 y0 film's relief as a point list above its plane", {20, 20.0, 0.6, film_points}, completes},
        {"two cosines 0.08 apart", {10, 20.0, 0.6, two_reliefs(0.08, true)}, refused_clearance},
        {"two cosines 0.109 apart", {10, 20.0, 0.6, two_reliefs(0.109, true)}, refused_clearance},
        {"two cosines 0.11 apart", {10, 20.0, 0.6, two_reliefs(0.11, true)}, completes},
        {"a cosine and a point list 0.0999 apart", {10, 20.0, 0.6, two_reliefs(0.0999, false)}, refused_clearance},
        {"a cosine and a point list 0.1 apart", {10, 20.0, 0.6, two_reliefs(0.1, false)}, completes},
        {"raised cosine right on a grating", {20, 20.0, 0.6, raised_on_grating(0.0, 0.0)}, refused_clearance},
        {"raised cosine on 0.0399 of glass over it", {20, 20.0, 0.6, raised_on_grating(0.0399, 0.0)},
         refused_clearance},
        {"raised cosine on 0.04 of glass over it", {20, 20.0, 0.6, raised_on_grating(0.04, 0.0)}, completes},
        {"the same written about its middle", {20, 20.0, 0.6, raised_on_grating(0.08, -0.04)}, completes},
        {"cosine under a grating, no air between", {40, 30.0, 0.6328, cosine_under_grating(1.0, 0.01, 0.0)},
         refused_clearance},
        {"cosine under a grating, 0.099 of air", {40, 30.0, 0.6328, cosine_under_grating(1.0, 0.01, 0.099)},
         refused_clearance},
        {"cosine under a grating, 0.1 of air", {40, 30.0, 0.6328, cosine_under_grating(1.0, 0.01, 0.1)}, completes},
        {"cosine under a lossless grating, 0.1 of air", {40, 30.0, 0.6328, cosine_under_grating(1.0, 0.0, 0.1)},
         completes},
    };
    const std::vector<Outcome> r = expect_cases(cases);
    expect_same_efficiencies(r[1], r[2], "cosine 2 y0 above a grating, 81 against 121 orders", 1e-5);
    expect_same_efficiencies(r[14], r[15], "raised cosine about its foot and about its middle", 1e-12);
    for (std::size_t k : {3U, 4U, 6U, 19U}) EXPECT_LT(largest_energy_error(r[k]), 1e-8) << cases[k].what;
    expect_same_efficiencies({40, 30.0, 0.6328, cosine_under_grating(1.0, 0.01, 0.1)},
                             {40, 30.0, 0.6328 * 3, cosine_under_grating(3.0, 0.01, 0.1)},
                             "absorbing grating over a relief, lengths times 3");
}

// Under an absorbing superstrate incident and reflected waves exchange energy: the efficiencies
// are no shares of the incident power (a plain film gives sums above 1), so they bound nothing
// and a relief there is not refused for them.
TEST(ReliefRun, AbsorbingSuperstrateIsNotHeldToABound) {
    const Outcome plain = run({3, 30.0, 0.6, stack(1.0, "(1.0,0.1)", glass, {layer("(2.5,0.0)", 0.3)})});
    ASSERT_EQ(plain.status, 1) << plain.message;
    ASSERT_EQ(plain.energy_errors.size(), 2U);
    EXPECT_LT(plain.energy_errors[0], -1e-3);  // sum_TE above 1 without any relief

    // the absorbing superstrate is the relief's medium above
    const std::string relief =
        stack(1.0, "(1.0,0.05)", glass, {layer(glass, 0.2), cosine(glass, "(1.0,0.05)", 0.063662)});
    expect_same_efficiencies({20, 20.0, 0.6, relief}, {30, 20.0, 0.6, relief}, "relief under an absorbing superstrate");
}

}  // namespace
