// The length unit is the user's choice: the built program, given a stack with every length
// (wavelength included) multiplied by s, writes the same efficiencies to the digits of its result
// files, grazing and near-grazing orders included, over the whole accepted wavelength range.
#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tests/program_run.hpp"
#include "tests/result_file_support.hpp"
#include "tests/test_support.hpp"

namespace vexint {
namespace {

// Shortest text that reads back as the same double.
std::string num(double v) {
    char buf[32];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// A stack whose lengths are given at s = 1; `layer` writes its entries for a scale s.
struct Point {
    const char* what;
    double lambda, perd, theta, phi;
    int iomax;
    std::string (*layer)(double s);
};

std::string lamellar(double s, const char* n_ridge, double ridge_end, double perd, const std::string& d_line) {
    return "4\n2\n0\n" + std::string(n_ridge) + "\n" + num(ridge_end * s) + "\n0\n(1.0,0.0)\n" + num(perd * s) +
           "\n" + d_line + "\n";
}

const Point points[] = {
    {"binary grating, conical", 0.6328, 1.0, 30.0, 20.0, 6,
     [](double s) { return lamellar(s, "(1.5,0.0)", 0.5, 1.0, num(0.3 * s)); }},
    // Orders +-1 evanescent, 1.0000167 wavelengths per period: 3e-5 of k0^2 from grazing.
    {"orders +-1 near grazing", 0.6, 0.59999, 0.0, 0.0, 6,
     [](double s) { return lamellar(s, "(2.0,0.0)", 0.24, 0.59999, num(0.18 * s)); }},
    // perd = 2 lambda: orders +-2 graze in the superstrate; the azimuth mixes TE and TM of order 0.
    {"orders +-2 grazing, azimuth 30", 0.5, 1.0, 0.0, 30.0, 4,
     [](double s) { return lamellar(s, "(2.0,0.0)", 0.4, 1.0, num(0.3 * s)); }},
    // Order -1 about 1.6 degrees from grazing at conical incidence, where TE and TM couple.
    {"order -1 near grazing, conical", 0.6, 0.61, 1e-3, 30.0, 10,
     [](double s) { return lamellar(s, "(2.0,0.0)", 0.244, 0.61, num(0.3 * s)); }},
    {"slanted lamellae, conical", 0.6, 0.7, 20.0, 30.0, 5,
     [](double s) { return lamellar(s, "(2.2,0.0)", 0.28, 0.7, num(0.5 * s) + " 30"); }},
    {"cosine relief, conical", 0.6, 1.0, 20.0, 30.0, 10,
     [](double s) { return "3\n(1.5,0.0)\n(1.0,0.0)\n" + num(0.1 * s) + "\n" + num(0.06 * s) + "\n"; }},
};

struct Written {
    int status = -1;
    std::string console;
    std::map<int, std::array<double, 8>> orders;  // REE .. TMM as the summary file holds them
};

// One run with the results of every order in the summary file, ES16.8 fields (i_format 5).
Written run_point(const Point& p, double s) {
    ScratchDir dir;
    const std::string lo = std::to_string(-p.iomax), hi = std::to_string(p.iomax);
    dir.put("vexint.ctr", "input.txt\nstack.txt\noutctl.txt\n");
    dir.put("input.txt", lo + "\n" + hi + "\n" + num(p.theta) + "\n" + num(p.phi) + "\n" + num(p.lambda * s) +
                             "\nT\nT\n");
    dir.put("stack.txt", "1D_Stack\n" + num(p.perd * s) + "\n1\n0\n(1.0,0.0)\n0.0\n0\n(1.5,0.0)\n0.0\n" + p.layer(s));
    dir.put("outctl.txt", "T\n6\nF\nres\n0\nF\n" + lo + "\n" + hi + "\n0\n0\n0\n0\n0\n0\n5\nF\n");
    const Outcome o = run_program(dir.path(""), {});
    Written w{o.status, o.out, {}};
    const std::vector<std::string> lines = records_of(dir.slurp("res"));
    for (std::size_t k = 1; k < lines.size(); ++k) {
        const char* at = lines[k].c_str();
        char* end = nullptr;
        std::strtod(at, &end);  // the parameter
        const int order = static_cast<int>(std::strtol(end, &end, 10));
        std::array<double, 8>& row = w.orders[order];
        for (double& e : row) e = std::strtod(end, &end);
    }
    return w;
}

// Every length times s, from s = 3e-9 (lambda about 2e-9) to 1e9 (lambda about 6e8): the
// efficiencies of s = 1 to 1e-8.
TEST(LengthUnitE2E, ScaledStackWritesTheSameEfficiencies) {
    for (const Point& p : points) {
        const Written ref = run_point(p, 1.0);
        ASSERT_EQ(ref.status, 1) << p.what << "\n" << ref.console;
        ASSERT_EQ(ref.orders.size(), static_cast<std::size_t>(2 * p.iomax + 1)) << p.what;
        for (const double s : {3e-9, 1e-6, 1e-3, 0.1, 7.0, 1e3, 1e6, 1e9}) {
            SCOPED_TRACE(std::string(p.what) + ", lengths times " + num(s));
            Written w = run_point(p, s);
            ASSERT_EQ(w.status, 1) << w.console;
            ASSERT_EQ(w.orders.size(), ref.orders.size());
            for (const auto& [m, row] : ref.orders)
                for (int k = 0; k < 8; ++k)
                    EXPECT_NEAR(w.orders[m][k], row[k], 1e-8) << "order " << m << ", column " << k;
        }
    }
}

// A long wavelength near grazing, lambda 600 and period 599.99 in the same unit: orders +-1 are
// evanescent and reflect nothing, and the zeroth order's TE transmission is the one that
// independent solvers give, 0.165768757.
TEST(LengthUnitE2E, NearGrazingOrdersAtALongWavelength) {
    const Point p{"lambda 600", 600.0, 599.99, 0.0, 0.0, 10,
                  [](double s) { return lamellar(s, "(2.0,0.0)", 240.0, 599.99, num(180.0 * s)); }};
    Written w = run_point(p, 1.0);
    ASSERT_EQ(w.status, 1) << w.console;
    for (const int m : {-1, 1})
        for (int k = 0; k < 4; ++k) EXPECT_EQ(w.orders[m][k], 0.0) << "order " << m << ", column " << k;
    EXPECT_NEAR(w.orders[0][4], 0.165768757, 6e-10);
    double te = 0.0, tm = 0.0;
    for (const auto& [m, e] : w.orders) {
        te += e[0] + e[1] + e[4] + e[5];
        tm += e[2] + e[3] + e[6] + e[7];
    }
    EXPECT_NEAR(te, 1.0, 1e-8);
    EXPECT_NEAR(tm, 1.0, 1e-8);
}

// The accepted range is exactly what the message states.
TEST(LengthUnitE2E, WavelengthBoundsAreThoseOfTheMessage) {
    const struct {
        const char* lambda;
        int status;
    } cases[] = {{"1e-9", 1}, {"1e9", 1}, {"9.9999999e-10", 128}, {"1.0000001e9", 128}};
    for (const auto& c : cases) {
        ScratchDir dir;
        dir.put("vexint.ctr", "input.txt\nstack.txt\noutctl.txt\n");
        dir.put("input.txt", "-2\n2\n10.0\n20.0\n0.6\nT\nT\n");
        dir.put("stack.txt", "1D_Stack\n1.0\n0\n0\n(1.0,0.0)\n0.0\n0\n(1.5,0.0)\n0.0\n");
        dir.put("outctl.txt", "F\n6\nF\nres\n0\nF\n-2\n2\n0\n0\n0\n0\n0\n0\n1\nF\n");
        const Outcome o = run_program(dir.path(""), {c.lambda, "0"});
        EXPECT_EQ(o.status, c.status) << c.lambda << "\n" << o.out;
        if (c.status == 128) {
            ASSERT_FALSE(o.lines.empty());
            EXPECT_EQ(o.lines.back(), "  Error: lambda must lie between 1E-09 and 1E+09 (length unit of the stack)");
        }
    }
}

}  // namespace
}  // namespace vexint
