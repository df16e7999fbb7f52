/*
 * Checks the run set-up in driver/run_start. Up to two command-line pairs, each a selector and a
 * value, can replace the wavelength, order range or incidence angles of a RunParams. The tests
 * also check when an order range is usable, and the wave numbers derived from wavelength,
 * superstrate index, angles and period. Each test fills a RunParams by hand and calls these
 * functions directly.
 */
#include "driver/run_start.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "solver/constants.hpp"

namespace vexint {
namespace {

// Selector 0 sets the wavelength, 1 the order range, 2 the polar angle and 4 the azimuth; 3 and 5
// change nothing. An order value v gives -trunc(v)..trunc(v): 3.7 gives -3..3, and -2.5 gives the
// inverted 2..-2.
TEST(CommandLineReplacement, SelectorsAndOrder) {
    struct Case {
        const char* what;
        bool has_param1;
        int n_params;
        double param1;
        int i_param1;
        double param2;
        int i_param2;
        double lambda, theta, phi;
        int iomin, iomax;
    };
    // Input values before replacement: lambda 0.6, theta 10, phi 20, orders -5..5.
    const Case cases[] = {
        {"no argument 1", false, 1, 0.0, 0, 0.0, 0, 0.6, 10, 20, -5, 5},
        {"wavelength", true, 1, 0.8, 0, 0.0, 0, 0.8, 10, 20, -5, 5},
        {"order range 3.7", true, 1, 3.7, 1, 0.0, 0, 0.6, 10, 20, -3, 3},
        {"order range -2.5", true, 1, -2.5, 1, 0.0, 0, 0.6, 10, 20, 2, -2},
        {"polar angle", true, 1, 33.0, 2, 0.0, 0, 0.6, 33, 20, -5, 5},
        {"azimuth", true, 1, 45.0, 4, 0.0, 0, 0.6, 10, 45, -5, 5},
        {"selector 3", true, 1, 45.0, 3, 0.0, 0, 0.6, 10, 20, -5, 5},
        {"selector 5", true, 1, 45.0, 5, 0.0, 0, 0.6, 10, 20, -5, 5},
        {"two pairs", true, 2, 30.0, 2, 0.9, 0, 0.9, 30, 20, -5, 5},
        {"second pair wins", true, 2, 4.0, 1, 2.0, 1, 0.6, 10, 20, -2, 2},
        {"second pair ignored with one parameter", true, 1, 4.0, 1, 2.0, 1, 0.6, 10, 20, -4, 4},
    };
    // Pair 2 is applied after pair 1, and only when n_params is 2: orders 4 then 2 leave -2..2.
    for (const auto& c : cases) {
        RunParams run;
        run.lambda = 0.6;
        run.theta_i = 10;
        run.phi_i = 20;
        run.iomin = -5;
        run.iomax = 5;
        run.has_param1 = c.has_param1;
        run.n_params = c.n_params;
        run.param1 = c.param1;
        run.i_param1 = c.i_param1;
        run.param2 = c.param2;
        run.i_param2 = c.i_param2;
        replace_from_command_line(run);
        EXPECT_EQ(run.lambda, c.lambda) << c.what;
        EXPECT_EQ(run.theta_i, c.theta) << c.what;
        EXPECT_EQ(run.phi_i, c.phi) << c.what;
        EXPECT_EQ(run.iomin, c.iomin) << c.what;
        EXPECT_EQ(run.iomax, c.iomax) << c.what;
    }
}

// Values outside int, NaN and infinity must leave a range that order_range_usable refuses, not a
// wrapped integer that could pass.
TEST(CommandLineReplacement, OrderValuesBeyondIntegersAreRejectedNotWrapped) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double v : {1e30, -1e30, 3e9, -3e9, nan, std::numeric_limits<double>::infinity()}) {
        RunParams run;
        apply_parameter(run, 1, v);
        EXPECT_FALSE(order_range_usable(run.iomin, run.iomax)) << v;
    }
}

// A usable range holds order 0 (iomin <= 0 <= iomax) and must be narrow enough to count its
// orders: the full int range fails, while one about INT_MAX/4 wide passes.
TEST(OrderRange, HoldsOrderZeroAndFitsCounts) {
    EXPECT_TRUE(order_range_usable(0, 0));
    EXPECT_TRUE(order_range_usable(-3, 3));
    EXPECT_TRUE(order_range_usable(-10, 0));
    EXPECT_FALSE(order_range_usable(1, 5));
    EXPECT_FALSE(order_range_usable(-5, -1));
    EXPECT_FALSE(order_range_usable(2, -2));
    EXPECT_FALSE(order_range_usable(INT_MIN, INT_MAX));
    EXPECT_TRUE(order_range_usable(-(INT_MAX / 8) + 1, INT_MAX / 8));
}

// Lambda 0.5 gives k0 = 2 pi / 0.5 = 4 pi, and period 0.25 gives k_grating = 8 pi. k_sup takes the
// real part 1.5 of the index, while k2_sup squares the complex k0 n. Angles come back in radians.
TEST(WaveNumbers, IncidenceInSuperstrate) {
    RunParams run;
    run.lambda = 0.5;
    run.n_sup = cplx(1.5, 0.1);
    run.theta_i = 30;
    run.phi_i = 60;
    run.perd = 0.25;
    medium_wave_numbers(run);
    incidence_wave_numbers(run);
    const double k0 = 4 * pi;
    EXPECT_DOUBLE_EQ(run.k0, k0);
    const cplx k_n = k0 * cplx(1.5, 0.1);
    EXPECT_NEAR(std::abs(run.k2_sup - k_n * k_n), 0.0, 1e-12 * std::norm(k_n));
    EXPECT_DOUBLE_EQ(run.k_sup, 1.5 * k0);
    EXPECT_DOUBLE_EQ(run.theta_i, pi / 6);
    EXPECT_DOUBLE_EQ(run.phi_i, pi / 3);
    EXPECT_DOUBLE_EQ(run.k_grating, 8 * pi);
    // sin 30 = 1/2, cos 60 = 1/2, sin 60 = sqrt(3)/2.
    EXPECT_NEAR(run.kx0, 1.5 * k0 / 4, 1e-13);
    // Like kx0 with cos(phi), ky = k_sup sin(theta) sin(phi) = 1.5 k0 sqrt(3)/4.
    EXPECT_NEAR(run.ky, 1.5 * k0 * std::sqrt(3.0) / 4, 1e-13);
}

}  // namespace
}  // namespace vexint
