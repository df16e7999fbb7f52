#include "driver/results.hpp"

#include <cmath>
#include <stdexcept>
#include <string_view>

#include "driver/console.hpp"
#include "driver/run_stop.hpp"
#include "solver/constants.hpp"

namespace vexint {

namespace {

double sq(cplx z) { return z.real() * z.real() + z.imag() * z.imag(); }

// The console records of one side; the transmission lines are the reflection lines with "T_"
// for "R_".
struct SideLines {
    std::string_view four;     // i_eff 0 (efficiencies) and 3 (phases)
    std::string_view pair_em;  // i_eff 1 and 2: value and phase of EE and EM
    std::string_view pair_mm;  // the same for ME and MM
    std::string_view totals;   // i_eff 4
    std::string_view ellipso;  // i_eff 5, zeroth order
};

constexpr SideLines side_lines[2] = {
    {"(' R_TEE = ',ES11.4,2X,' R_TEM = ',ES11.4,2X,' R_TME = ',ES11.4,2X,' R_TMM = ',ES11.4)",
     "(' R_TEE = ',ES11.4,2X,ES11.4,2X,' R_TEM = ',ES11.4,2X,ES11.4)",
     "(' R_TME = ',ES11.4,2X,ES11.4,2X,' R_TMM = ',ES11.4,2X,ES11.4)",
     "(' R_TEges = ',ES11.4,8X,' R_TMges = ',ES11.4)",
     "(' Reflection:   Tan Psi = ',ES12.4,' Cos Delta = ',ES12.4)"},
    {"(' T_TEE = ',ES11.4,2X,' T_TEM = ',ES11.4,2X,' T_TME = ',ES11.4,2X,' T_TMM = ',ES11.4)",
     "(' T_TEE = ',ES11.4,2X,ES11.4,2X,' T_TEM = ',ES11.4,2X,ES11.4)",
     "(' T_TME = ',ES11.4,2X,ES11.4,2X,' T_TMM = ',ES11.4,2X,ES11.4)",
     "(' T_TEges = ',ES11.4,8X,' T_TMges = ',ES11.4)",
     "(' Transmission: Tan Psi = ',ES12.4,' Cos Delta = ',ES12.4)"},
};

void check_input(const ResultInput& in) {
    if (in.iomin > 0 || in.iomax < 0) throw std::invalid_argument("result phase: order range without order 0");
    const long long n = static_cast<long long>(in.iomax) - in.iomin + 1;
    const auto square = [n](const MatRef& a) { return a.rows == 2 * n && a.cols == 2 * n && a.ld >= a.rows; };
    if (!square(in.bnd_matrix) || !square(in.trans_matrix) || static_cast<long long>(in.kz_sup.size()) != n ||
        static_cast<long long>(in.kz_sub.size()) != n)
        throw std::invalid_argument("result phase: arrays do not match the order range");
}

// Amplitudes and efficiencies of order index i. A TM amplitude is a magnetic field, whose power
// flux carries kz / k2 where a TE amplitude's carries kz; all are relative to the incident flux
// r0 of TE incidence, and TM incidence's r0 / k2_sup is undone by the factor Re k2_sup.
void order_efficiencies(const ResultInput& in, int i, int i0, double r0, OrderResult& res) {
    const MatRef& r = in.bnd_matrix;
    const MatRef& t = in.trans_matrix;
    const int n = static_cast<int>(in.kz_sup.size());
    res.amplitude = {r(i, i0), r(n + i, i0), r(i, n + i0), r(n + i, n + i0),
                     t(i, i0), t(n + i, i0), t(i, n + i0), t(n + i, n + i0)};
    const auto& a = res.amplitude;
    const double kz_r = in.kz_sup[i].real();
    const double kz_t = in.kz_sub[i].real();
    const double k2_r = in.k2_sup.real();
    const double tm_t = (in.kz_sub[i] / in.k2_sub).real();
    auto& e = res.efficiency;
    e[slot_ee] = sq(a[slot_ee]) * kz_r / r0;
    e[slot_em] = sq(a[slot_em]) * (k2_r / sq(in.k2_sup)) * kz_r / r0;
    e[slot_me] = sq(a[slot_me]) * k2_r * kz_r / r0;
    e[slot_mm] = sq(a[slot_mm]) * kz_r / r0;
    const int h = transmission_half;
    e[h + slot_ee] = sq(a[h + slot_ee]) * kz_t / r0;
    e[h + slot_em] = sq(a[h + slot_em]) * tm_t / r0;
    e[h + slot_me] = sq(a[h + slot_me]) * k2_r * kz_t / r0;
    e[h + slot_mm] = sq(a[h + slot_mm]) * k2_r * tm_t / r0;
}

// The energy sums of TE and TM incidence: every order counts, before any percent scaling.
void add_to_sums(const std::array<double, 8>& e, double& sum_te, double& sum_tm) {
    const int h = transmission_half;
    sum_te += e[slot_ee] + e[slot_em] + e[h + slot_ee] + e[h + slot_em];
    sum_tm += e[slot_me] + e[slot_mm] + e[h + slot_me] + e[h + slot_mm];
}

// Phases, moduli and totals. The moduli of the cross-polarised amplitudes are rescaled by k0 so
// that a magnetic amplitude reads in the units of an electric one.
void order_phases_moduli(double k0, OrderResult& res) {
    for (int k = 0; k < 8; ++k) {
        res.phase[k] = phase_deg(res.amplitude[k]);
        res.modulus[k] = cmodulus(res.amplitude[k]);
    }
    for (int h : {reflection_half, transmission_half}) {
        res.modulus[h + slot_em] /= k0;
        res.modulus[h + slot_me] *= k0;
    }
    const auto& e = res.efficiency;
    res.RE = e[slot_ee] + e[slot_em];
    res.RM = e[slot_me] + e[slot_mm];
    res.TE = e[transmission_half + slot_ee] + e[transmission_half + slot_em];
    res.TM = e[transmission_half + slot_me] + e[transmission_half + slot_mm];
}

// tan = ln(|A| / |B|) and cos of the phase difference, with A the TM-diffracted and B the
// TE-diffracted sum of both incidences. Only a zero divisor stops the run; a zero numerator
// gives tan = ln 0 = -inf, which the result lines show as -Infinity.
void ellipsometry(OrderResult& res) {
    const auto& a = res.amplitude;
    const int h = transmission_half;
    const cplx a_r = a[slot_em] + a[slot_mm];
    const cplx b_r = a[slot_ee] + a[slot_me];
    const cplx a_t = a[h + slot_em] + a[h + slot_mm];
    const cplx b_t = a[h + slot_ee] + a[h + slot_me];
    if (cmodulus(b_t) == 0 || cmodulus(b_r) == 0) stop_run(" error: division by zero", 60);
    res.tan_t = std::log(cmodulus(a_t) / cmodulus(b_t));
    res.tan_r = std::log(cmodulus(a_r) / cmodulus(b_r));
    res.cos_t = std::cos(radians(phase_deg(a_t) - phase_deg(b_t)));
    res.cos_r = std::cos(radians(phase_deg(a_r) - phase_deg(b_r)));
}

void console_side(const OrderResult& res, int side, int i_eff) {
    const SideLines& lines = side_lines[side];
    const int h = side == 0 ? reflection_half : transmission_half;
    const auto& p = res.phase;
    switch (i_eff) {
        case 0:
        case 3: {
            const auto& v = i_eff == 0 ? res.efficiency : res.phase;
            console_write(lines.four, {v[h], v[h + 1], v[h + 2], v[h + 3]});
            break;
        }
        case 1:
        case 2: {
            const auto& v = i_eff == 1 ? res.efficiency : res.modulus;
            console_write(lines.pair_em, {v[h], p[h], v[h + 1], p[h + 1]});
            console_write(lines.pair_mm, {v[h + 2], p[h + 2], v[h + 3], p[h + 3]});
            break;
        }
        case 4:
            if (side == 0) console_write(lines.totals, {res.RE, res.RM});
            else console_write(lines.totals, {res.TE, res.TM});
            break;
        case 5:
            if (side == 0) console_write(lines.ellipso, {res.tan_r, res.cos_r});
            else console_write(lines.ellipso, {res.tan_t, res.cos_t});
            break;
        default:
            break;
    }
}

void console_order(const OrderResult& res, int i_eff, int i_out) {
    if (i_eff == 5 && res.order != 0) return;
    if (i_eff != 5) console_write("(' Diffraction Order = ',I4)", {res.order});
    if (i_out == 4 || i_out == 6) console_side(res, 0, i_eff);
    if (i_out == 5 || i_out == 6) console_side(res, 1, i_eff);
}

}  // namespace

double phase_deg(cplx z) { return degrees(std::atan2(z.imag(), z.real())); }

double cmodulus(cplx z) { return std::sqrt(z.real() * z.real() + z.imag() * z.imag()); }

void check_results(const ResultInput& in) {
    check_input(in);
    const int n_orders = static_cast<int>(in.kz_sup.size());
    const int i0 = -in.iomin;
    const double r0 = in.kz_sup[i0].real();
    // A breakdown anywhere in the recursion (a failed eigen-solution, a singular link step, an
    // overflow) leaves NaN or Inf in the amplitudes.
    const auto finite = [](cplx z) { return std::isfinite(z.real()) && std::isfinite(z.imag()); };
    double sum_te = 0;
    double sum_tm = 0;
    bool all_finite = true;
    OrderResult res;
    for (int i = 0; i < n_orders; ++i) {
        order_efficiencies(in, i, i0, r0, res);
        for (const cplx& a : res.amplitude) all_finite = all_finite && finite(a);
        add_to_sums(res.efficiency, sum_te, sum_tm);
    }
    // A NaN or Inf efficiency makes a sum so.
    all_finite = all_finite && std::isfinite(sum_te) && std::isfinite(sum_tm);
    // A relief beyond the range limit whose results are not finite is refused for its range.
    check_relief_balance(in.relief, all_finite ? sum_te : std::nan(""), sum_tm, in.k2_sup);
    if (!all_finite) stop_run(" Error: results are not finite numbers", status_not_finite);
}

int result_phase(const ResultInput& in, const ResultFileOutput& files) {
    check_input(in);
    const int n_orders = static_cast<int>(in.kz_sup.size());
    const int i0 = -in.iomin;
    const double r0 = in.kz_sup[i0].real();
    const double k0 = (pi + pi) / in.lambda;

    console_print({});
    double sum_te = 0;
    double sum_tm = 0;
    OrderResult res;
    for (int i = 0; i < n_orders; ++i) {
        const int m = in.iomin + i;
        res.order = m;
        order_efficiencies(in, i, i0, r0, res);
        add_to_sums(res.efficiency, sum_te, sum_tm);
        if (in.lpercent)
            for (double& x : res.efficiency) x *= 100.0;
        if (m < in.nop_first || m > in.nop_last) continue;
        order_phases_moduli(k0, res);
        if (m == 0 && in.i_eff == 5) ellipsometry(res);
        if (in.lfout) files.order(in.param1, res);
        else console_order(res, in.i_eff, in.i_out);
    }

    double error_te = 1 - sum_te;
    double error_tm = 1 - sum_tm;
    if (in.lpercent) {
        error_te *= 100.0;
        error_tm *= 100.0;
    }
    const bool per_order_files = in.i_out >= 1 && in.i_out <= 3;
    if (!in.lfout || per_order_files) {
        console_print({});
        if (in.l_info) console_write("(' Error_TE =',E14.6,5X,'Error_TM =',E14.6)", {error_te, error_tm});
    } else {
        files.energy_balance(in.param1, error_te, error_tm);
    }

    if (!in.lfout) console_pause("hit any key to finish");
    else if (in.i_out == 0) files.close_summary();
    return 1;
}

}  // namespace vexint
