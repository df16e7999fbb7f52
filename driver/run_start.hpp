// Start of a run: command line, banner, "vexint.ctr" and the files it names, the input file,
// the head of the stack file, the command-line replacement, the settings lines and the
// incidence wave numbers.
#pragma once

#include <complex>
#include <string>
#include <string_view>

#include "driver/record_io.hpp"

namespace vexint {

using cplx = std::complex<double>;

// The run's parameters: what the start reads and derives, handed to every later step.
struct RunParams {
    // Command line; a value whose argument is absent or empty keeps its initial value.
    double param1 = 0.0;
    int i_param1 = 0;
    int iter = 0;  // 0: no run index
    double param2 = 0.0;
    int i_param2 = 0;
    bool has_param1 = false;  // argument 1 given
    int n_params = 1;         // 2 when argument 4 is given

    // Input file.
    int iomin = 0;
    int iomax = 0;
    double theta_i = 0.0;  // degrees until the settings lines, radians after
    double phi_i = 0.0;    // degrees until the settings lines, radians after
    double lambda = 0.0;   // vacuum wavelength, stack length unit (micrometres)
    bool pol_te = false;
    bool pol_tm = false;

    // Head of the stack file.
    std::string stack_name;  // as read from "vexint.ctr", 260 characters blank-padded
    double perd = 0.0;
    int nlayer = 0;
    cplx n_sup;
    double d_sup = 0.0;

    // Derived.
    int n_orders = 0;
    int n_fields = 0;
    double k0 = 0.0;
    double k0_sq = 0.0;  // k0^2: every medium's k2 is k0^2 n^2
    cplx k2_sup;
    double k_sup = 0.0;
    double k_grating = 0.0;
    double kx0 = 0.0;
    double ky = 0.0;
};

// Exit statuses of our own, for runs whose values would make every result meaningless.
inline constexpr int status_bad_lambda = 121;
inline constexpr int status_bad_perd = 122;
inline constexpr int status_bad_orders = 123;
inline constexpr int status_no_index = 124;
inline constexpr int status_no_memory = 125;
inline constexpr int status_order_memory = 126;  // the order count needs more memory than the machine has
inline constexpr int status_bad_angle = 127;     // an angle of incidence beyond double range in radians
inline constexpr int status_lambda_range = 128;  // lambda outside 1e-9 .. 1e9, where precision is lost
inline constexpr int status_no_incidence = 129;  // the incident order does not propagate in the superstrate
inline constexpr int status_wave_numbers = 131;  // k2_sup or an order's kx^2 not finite or flushed to 0
inline constexpr int status_bad_argument = 132;  // a command-line argument that is not a number of its kind

// What the start hands on: the run's parameters and the two files still open.
struct RunStart {
    RunParams params;
    Reader stack;           // positioned after d_sup; open for the rest of the run
    Reader output_control;  // unread; the output-control step reads and closes it
};

// The run start up to the head of the stack file: command line and its echo, banner,
// parameter lines, "vexint.ctr" and the three files it names, the input file, the stack
// head, the command-line replacement and the superstrate's wave numbers. Every failure ends
// the run through RunStop with its message and status.
RunStart start_run(int argc, const char* const* argv);

// After the output control: the settings lines (angles still in degrees), then the angles in
// radians and the incidence wave numbers.
void finish_start(RunParams& run);

// Replaces the quantity that `selector` names by `value` (0 wavelength, 1 order range
// symmetric about zero, 2 polar angle, 4 azimuth; others nothing).
void apply_parameter(RunParams& run, int selector, double value);

// The command-line replacement: the first pair when argument 1 was given, then the second
// pair, so that the second wins where both name the same quantity.
void replace_from_command_line(RunParams& run);

// True when iomin <= 0 <= iomax and the slanted-layer system side 4 N fits a 32-bit count.
bool order_range_usable(int iomin, int iomax);

// k0, k0^2, k2_sup and k_sup from lambda and n_sup.
void medium_wave_numbers(RunParams& run);

// Angles to radians, then k_grating, kx0 and ky.
void incidence_wave_numbers(RunParams& run);

// Ends the run (121, 128) when lambda is not a positive number, or lies outside 1e-9 .. 1e9,
// where the solver's field matrices lose precision.
void check_lambda(double lambda);

// After the incidence wave numbers: ends the run (statuses 127, 131) when an angle or a wave
// number of the run would leave double range in the recursion.
void check_wave_numbers(const RunParams& run);

}  // namespace vexint
