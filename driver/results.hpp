// The result phase of a run: per-order efficiencies, phases, moduli and ellipsometric values from
// the stack's reflection and transmission matrices, the console result lines, the energy balance
// and the end of the run.
//
// Amplitudes are named XY with X the incident and Y the diffracted polarisation (E = TE, M = TM):
// rEE = R(i, i0), rEM = R(N + i, i0), rME = R(i, N + i0), rMM = R(N + i, N + i0), tEE .. tMM the
// same elements of T; i0 is the zeroth order's index. A TE amplitude is an electric, a TM
// amplitude a magnetic field component, hence the k2 factors of the cross-polarised efficiencies.
#pragma once

#include <array>
#include <functional>
#include <span>

#include "driver/relief_checks.hpp"
#include "solver/matrix.hpp"

namespace vexint {

// Phase of z in degrees, -180..180.
double phase_deg(cplx z);

// Modulus of z, sqrt(re^2 + im^2) without scaling.
double cmodulus(cplx z);

// Slots of the eight-value rows: the reflection half EE, EM, ME, MM, then the transmission half.
enum RowSlot : int { slot_ee = 0, slot_em = 1, slot_me = 2, slot_mm = 3 };
constexpr int reflection_half = 0;
constexpr int transmission_half = 4;

// The values of one diffraction order, as the file output receives them.
struct OrderResult {
    int order = 0;                       // diffraction order m
    std::array<cplx, 8> amplitude{};     // rEE, rEM, rME, rMM, tEE, tEM, tME, tMM
    std::array<double, 8> efficiency{};  // REE .. RMM, TEE .. TMM; percent when asked for
    std::array<double, 8> phase{};       // degrees, of the eight amplitudes
    std::array<double, 8> modulus{};     // of the amplitudes; EM divided by k0, ME multiplied by k0
    double RE = 0, RM = 0, TE = 0, TM = 0;  // totals per incident polarisation and side
    // Ellipsometric values of the zeroth order (i_eff 5); later orders carry them on.
    double tan_r = 0, cos_r = 0, tan_t = 0, cos_t = 0;
};

// Everything the result phase reads. R and T are n_fields x n_fields in the half-space basis
// (TE components at 0..N-1, TM at N..2N-1); kz_sup and kz_sub hold N elements.
struct ResultInput {
    MatRef bnd_matrix;    // reflection matrix R
    MatRef trans_matrix;  // transmission matrix T
    std::span<const cplx> kz_sup;
    std::span<const cplx> kz_sub;
    cplx k2_sup;
    cplx k2_sub;
    int iomin = 0;
    int iomax = 0;
    double lambda = 0;
    double param1 = 0;  // first value of every result-file line
    // Output control; i_out already made absolute.
    bool lfout = false;
    int i_out = 0;
    bool l_info = false;
    int i_eff = 0;
    bool lpercent = false;
    int nop_first = 0;
    int nop_last = 0;
    // What a relief's results are held to (relief_checks.hpp).
    ReliefBalance relief;
};

// The file side of the result phase, used when lfout is true: each order of the output window,
// the energy balance (summary layouts, i_out 0 or 4 and above) and the closing record of the
// summary file (i_out 0).
struct ResultFileOutput {
    std::function<void(double param1, const OrderResult& result)> order;
    std::function<void(double param1, double error_te, double error_tm)> energy_balance;
    std::function<void()> close_summary;
};

// Exit status of a run whose amplitudes or efficiencies are not finite numbers.
inline constexpr int status_not_finite = 130;

// Stops the run when its amplitudes or efficiencies hold NaN or Inf anywhere
// (status_not_finite), or when a relief's results fail their energy balance
// (check_relief_balance). Called once, before anything of the run's results is written, matrix
// and project files included. The order range and views must match, else std::invalid_argument.
void check_results(const ResultInput& in);

// Runs the result phase on results that check_results has passed and returns the run's exit
// status, 1. Zero amplitude sums of the ellipsometric quotients stop the run with status 60
// (RunStop). The order range must hold the zeroth order and the views must match it, else
// std::invalid_argument.
int result_phase(const ResultInput& in, const ResultFileOutput& files);

}  // namespace vexint
