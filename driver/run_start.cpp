#include "driver/run_start.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <string>
#include <type_traits>

#include "driver/console.hpp"
#include "driver/files.hpp"
#include "driver/format.hpp"
#include "driver/materials.hpp"
#include "driver/run_limits.hpp"
#include "driver/run_stop.hpp"
#include "solver/constants.hpp"

namespace vexint {

namespace {

// Unit numbers only tell the open files apart in the record layer's fatal report.
constexpr int control_unit = 15;
constexpr int input_unit = 16;
constexpr int stack_unit = 17;
constexpr int output_control_unit = 18;

// The solver's tolerances follow k0 = 2 pi / lambda, but its field matrices mix powers of the
// wave number from k^0 to k^3, and far from a unit wavelength rounding grows with them: stacks
// scaled as a whole keep their efficiencies to 1e-9 for lambda from about 1e-14 to 1e12 (slanted
// layers at the ends, near-grazing conical orders the first to drift). The bounds keep three
// decades from there; the message states them as checked.
constexpr double lambda_min = 1e-9;
constexpr double lambda_max = 1e9;


// Argument `i` (1 to 5) into `value`, which keeps its value when the argument is absent, empty
// or blanks only. Any other text must be one number of the variable's kind, as a free-format
// read takes it; a malformed argument would otherwise run the point with the value left as it
// was. The whole text counts: a number longer than any buffer is read in full.
template <typename T>
void read_argument(int argc, const char* const* argv, int i, T& value) {
    if (i >= argc) return;
    const std::string_view text = argv[i];
    if (text.find_first_not_of(" \t\r") == std::string_view::npos || read_whole(text, value)) return;
    const char* kind = std::is_same_v<T, int> ? " is not an integer" : " is not a number";
    stop_run_quoting(" Error: argument " + std::to_string(i) + kind + " (command line): " + std::string(text),
                     status_bad_argument);
}

// One inner banner line: the text centred between two asterisks, 44 characters in all.
std::string banner_line(std::string_view text) {
    std::string line(44, ' ');
    line.front() = '*';
    line.back() = '*';
    line.replace((line.size() - text.size()) / 2, text.size(), text);
    return line;
}

#ifdef VEXINT_BUILD_DATE
constexpr const char* build_date = VEXINT_BUILD_DATE;
#else
constexpr const char* build_date = __DATE__;
#endif

void print_banner() {
    const std::string stars(44, '*');
    const std::string lines[] = {
        stars,
        banner_line("vexint - rigorous coupled-wave analysis"),
        banner_line("results come without any warranty"),
        banner_line(std::string("version 1.0, built ") + build_date),
        banner_line("conical, slanted, relief, n-k tables"),
        stars,
    };
    for (const auto& line : lines) console_print({line});
}

// Opens a file named in "vexint.ctr"; a failure shows the name and ends the run.
Reader open_named(int unit, const std::string& name, int status) {
    auto file = open_input(unit, name, OpenMode::read_shared);
    if (!file) stop_run(format_record("(' opening error:  ',A240)", {name}), status);
    return std::move(*file);
}

// Truncation toward zero into a 32-bit order number. Values beyond the range (and NaN)
// saturate so that the range check rejects them instead of the conversion overflowing.
int truncate_order(double value) {
    const double t = std::trunc(value);
    if (!(t >= -double(INT_MAX))) return -INT_MAX;
    if (!(t <= double(INT_MAX))) return INT_MAX;
    return static_cast<int>(t);
}

}  // namespace

void apply_parameter(RunParams& run, int selector, double value) {
    switch (selector) {
        case 0: run.lambda = value; break;
        case 1:
            run.iomax = truncate_order(value);
            run.iomin = -run.iomax;
            break;
        case 2: run.theta_i = value; break;
        case 4: run.phi_i = value; break;
        default: break;
    }
}

void replace_from_command_line(RunParams& run) {
    // Without argument 1 the run keeps its input file: the selector's default 0 would
    // otherwise set the wavelength to 0.
    if (!run.has_param1) return;
    apply_parameter(run, run.i_param1, run.param1);
    if (run.n_params == 2) apply_parameter(run, run.i_param2, run.param2);
}

bool order_range_usable(int iomin, int iomax) {
    if (iomin > 0 || iomax < 0) return false;
    // The slanted-layer system has side 4 N, which LAPACK takes as a 32-bit count.
    const std::int64_t n = std::int64_t{iomax} - iomin + 1;
    return n <= INT_MAX / 4;
}

RunStart start_run(int argc, const char* const* argv) {
    RunParams run;

    std::string echo = argc > 1 ? std::string(argv[1]).substr(0, 60) : std::string();
    echo.resize(60, ' ');
    console_print({"arg    : ", echo});
    read_argument(argc, argv, 1, run.param1);
    run.has_param1 = argc > 1;
    read_argument(argc, argv, 2, run.i_param1);
    read_argument(argc, argv, 3, run.iter);
    if (argc > 4) {
        run.n_params = 2;
        read_argument(argc, argv, 4, run.param2);
        read_argument(argc, argv, 5, run.i_param2);
    }

    console_print({});
    print_banner();
    console_print({});
    console_print({});
    if (run.n_params == 1)
        console_print({"parameter : ", run.param1});
    else
        console_print({"parameter 1: ", run.param1, " 2: ", run.param2});
    console_print({"iter = ", run.iter});

    Reader control = open_input_or_fatal(control_unit, "vexint.ctr", OpenMode::read_shared);
    std::string name(name_size, ' ');
    control.read_or_stop(" read error rcwt_1d.ctr", 101, {&name});
    Reader input = open_named(input_unit, name, 111);
    control.read_or_stop(" read error rcwt_1d.ctr", 101, {&name});
    run.stack_name = name;
    Reader stack = open_named(stack_unit, name, 112);
    control.read_or_stop(" read error rcwt_1d.ctr", 101, {&name});
    Reader output_control = open_named(output_control_unit, name, 113);
    control.close();

    input.read_or_stop(" read error: iomin,iomax", 11, {&run.iomin});
    input.read_or_stop(" read error: iomin,iomax", 11, {&run.iomax});

    std::string id(10, ' ');
    stack.read_or_stop(" read error stack ID ", 70, {&id});
    if (id != "1D_Stack  ") stop_run(" Select 1D stack File ", 151);

    input.read_or_stop(" read error: theta_i (input)", 12, {&run.theta_i});
    input.read_or_stop(" read error: phi_i (input)", 13, {&run.phi_i});
    input.read_or_stop(" read error: lambda (input)", 14, {&run.lambda});

    replace_from_command_line(run);
    check_lambda(run.lambda);
    // Before anything is sized by the order count: the output control prepares a file per order.
    check_memory(std::int64_t{run.iomax} - run.iomin + 1, false, status_order_memory);
    if (!order_range_usable(run.iomin, run.iomax))
        stop_run(" Error: order range must hold order 0 (iomin <= 0 <= iomax)", status_bad_orders);
    run.n_orders = run.iomax - run.iomin + 1;
    run.n_fields = 2 * run.n_orders;

    input.read_or_stop(" read error: pol_te/tm (input)", 15, {&run.pol_te});
    input.read_or_stop(" read error: pol_te/tm (input)", 15, {&run.pol_tm});

    stack.read_or_stop(" read error: perd (stack)", 20, {&run.perd});
    if (!(run.perd > 0.0 && std::isfinite(run.perd)))
        stop_run(" Error: perd must be a positive number (stack)", status_bad_perd);
    stack.read_or_stop(" read error: nlayer (stack)", 21, {&run.nlayer});
    bool read_failed = false, k_negative = false, no_index = false;
    material_index(run.n_sup, run.lambda, stack, read_failed, k_negative, no_index);
    if (read_failed) stop_run(" read error: eps (stack, superstrate)", 17);
    if (k_negative) stop_run(" Error: Imag(n)<0 (sub/sup)", 16);
    if (no_index) stop_run(" Error: no refractive index at lambda (stack, superstrate)", status_no_index);
    stack.read_or_stop(" read error: thickness (stack)", 28, {&run.d_sup});

    medium_wave_numbers(run);
    input.close();
    return RunStart{std::move(run), std::move(stack), std::move(output_control)};
}

void finish_start(RunParams& run) {
    console_print({});
    console_write("(' Incidence Angle =',F8.2)", {run.theta_i});
    console_write("(' Azimuth Angle =',F8.2)", {run.phi_i});
    console_write("(' Wavelength =',F8.2,' nm')", {run.lambda * 1000.0});
    console_write("(' Truncation: ',I5,'   thru',I5)", {run.iomin, run.iomax});
    console_write("(' Stack File: ',A260)", {std::string_view(run.stack_name)});
    console_print({});
    incidence_wave_numbers(run);
}

void medium_wave_numbers(RunParams& run) {
    run.k0 = (pi + pi) / run.lambda;
    run.k0_sq = run.k0 * run.k0;
    const double n_re = run.n_sup.real(), n_im = run.n_sup.imag();
    run.k2_sup = cplx(run.k0_sq * (n_re * n_re - n_im * n_im), run.k0_sq * (2.0 * n_re * n_im));
    run.k_sup = n_re * run.k0;
}

void incidence_wave_numbers(RunParams& run) {
    run.theta_i = radians(run.theta_i);
    run.phi_i = radians(run.phi_i);
    run.k_grating = (pi + pi) / run.perd;
    run.kx0 = (std::sin(run.theta_i) * run.k_sup) * std::cos(run.phi_i);
    run.ky = (std::sin(run.theta_i) * run.k_sup) * std::sin(run.phi_i);
}

void check_lambda(double lambda) {
    if (!(lambda > 0.0 && std::isfinite(lambda)))
        stop_run(" Error: lambda must be a positive number", status_bad_lambda);
    if (lambda < lambda_min || lambda > lambda_max)
        stop_run(" Error: lambda must lie between 1E-09 and 1E+09 (length unit of the stack)",
                 status_lambda_range);
}

void check_wave_numbers(const RunParams& run) {
    if (!std::isfinite(run.theta_i) || !std::isfinite(run.phi_i))
        stop_run(" Error: angle of incidence out of range", status_bad_angle);
    // The order farthest from 0 has the largest tangential wave number; kt2 is its square.
    const double far = std::max(-static_cast<double>(run.iomin), static_cast<double>(run.iomax));
    const double kx_far = std::fabs(run.kx0) + run.k_grating * far;
    const double kt2_far = kx_far * kx_far + run.ky * run.ky;
    if (!usable_k2(run.k2_sup) || !std::isfinite(kt2_far))
        stop_run(" Error: wave numbers out of range (perd, n_sup)", status_wave_numbers);
}

}  // namespace vexint
