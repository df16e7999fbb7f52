#include "solver/relief.hpp"

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <vector>

#include "solver/lapack.hpp"
#include "solver/matrix_kit.hpp"

namespace vexint {

bool is_zero(cplx z) { return z.real() == 0.0 && z.imag() == 0.0; }

namespace {

bool is_finite(cplx z) { return std::isfinite(z.real()) && std::isfinite(z.imag()); }

// i^n, exact for every n (i^-1 = -i).
cplx i_power(int n) {
    switch (((n % 4) + 4) % 4) {
        case 0: return {1.0, 0.0};
        case 1: return {0.0, 1.0};
        case 2: return {-1.0, 0.0};
        default: return {0.0, -1.0};
    }
}

// Integer power by repeated squaring.
cplx int_power(cplx x, std::uint64_t m) {
    cplx result(1.0, 0.0);
    while (m != 0) {
        if (m & 1U) result *= x;
        m >>= 1U;
        if (m != 0) x *= x;
    }
    return result;
}

}  // namespace

// Once the quotient has underflowed to zero it stays zero: stopping there keeps huge n cheap.
double inverse_factorial(std::int64_t m) {
    double f = 1.0;
    for (std::int64_t k = 1; k <= m && f != 0.0; ++k) f /= static_cast<double>(k);
    return f;
}

namespace {

// (z/2)^m / m!, the first term of the series.
cplx leading_term(std::int64_t m, cplx z) {
    const cplx half = z / 2.0;
    const double f = inverse_factorial(m);
    const cplx p = int_power(half, static_cast<std::uint64_t>(m));
    if (f >= DBL_MIN && is_finite(p)) return f * p;
    // From m = 171 on 1/m! leaves the normal range, and (z/2)^m may overflow, although their
    // product is representable: form it factor by factor instead of as 0 or 0 * inf. The
    // partial products rise while k < |z/2| and then fall, so the loop ends soon after.
    cplx t(1.0, 0.0);
    for (std::int64_t k = 1; k <= m; ++k) {
        t = t * half / static_cast<double>(k);
        if (is_zero(t) || !is_finite(t)) break;
    }
    return t;
}

// Power series of J_m(z), m >= 0, z /= 0.
// For -z every operation yields the negated values of z's (-1)^m times, and the stopping test
// sees the same moduli: the series of -z is exactly (-1)^m times that of z.
cplx bessel_series(std::int64_t m, cplx z) {
    const cplx t0 = leading_term(m, z);
    if (is_zero(t0)) return t0;  // every further term is an exact zero
    const cplx quarter_z2((z.real() * z.real() - z.imag() * z.imag()) / 4.0, 2.0 * z.real() * z.imag() / 4.0);
    const double md = static_cast<double>(m);
    cplx t = t0;
    cplx sum = t0;
    for (int k = 1; k <= 100000; ++k) {
        t = (-t / static_cast<double>(k)) * quarter_z2 / (md + k);
        if (std::abs(sum) != 0.0 && std::abs(t) / std::abs(sum) < 1e-25) break;
        sum += t;
        // For large |z| the terms overflow; Inf and NaN never leave the sum again, so the
        // remaining terms up to the cap would only cost time.
        if (!is_finite(sum)) break;
    }
    return sum;
}

// The series is exact where its terms cannot cancel by much against what the coupling measures
// errors by, the largest |J_k(z)| over all orders k, about exp(|Im z|): its rounding is eps
// times the sum of the terms' moduli, which is below exp(|z|) and, once m exceeds |z|^2 / 2, below
// 1.7 times the first term. Elsewhere the recurrence serves.
bool series_is_exact(std::int64_t m, cplx z) {
    const double r = std::abs(z);
    return r - std::fabs(z.imag()) <= 1.0 || r * r <= 2.0 * (static_cast<double>(m) + 1.0);
}

// The recurrence needs some max(m, |z|) steps; beyond this many J is not formed.
constexpr double kMaxRecurrenceSteps = 1e6;

// J_m(z), m >= 0, z /= 0, by Miller's backward recurrence f(k-1) = (2k/z) f(k) - f(k+1),
// started from f(N+1) = 0, f(N) = 1 far enough above max(m, |z|) that the start's error has
// died out, and scaled by the generating function
//   exp(+-iz) = J_0(z) + 2 sum_k (+-i)^k J_k(z),
// the sign taken so that |exp(+-iz)| = exp(|Im z|): the sum then does not cancel below the size of
// its largest terms. NaN when the recurrence would be longer than kMaxRecurrenceSteps.
cplx bessel_recurrence(std::int64_t m, cplx z) {
    const double top = std::max(static_cast<double>(m), std::ceil(std::abs(z)));
    if (!(top <= kMaxRecurrenceSteps)) return {std::numeric_limits<double>::quiet_NaN(), 0.0};
    // Start: where a solution of the recurrence that is 0 at `top` has grown by 1e20 going up,
    // the minimal one (J) has fallen by as much, and the start's error reaches J_m below 1e-20
    // of its size.
    const cplx two_over_z = 2.0 / z;
    std::int64_t k = static_cast<std::int64_t>(top);
    cplx lower(0.0, 0.0), upper(1.0, 0.0);
    while (std::abs(upper) < 1e20) {
        const cplx next = static_cast<double>(k) * two_over_z * upper - lower;
        lower = upper;
        upper = next;
        ++k;
    }
    const std::int64_t start = k + 1;
    // exp(iz) when Im z <= 0, else exp(-iz): order j has the weight w^j, w = i or -i.
    const bool upper_half = z.imag() > 0.0;
    const cplx w = upper_half ? -kI : kI;
    cplx weight = i_power(static_cast<int>(start % 4));
    if (upper_half) weight = std::conj(weight);
    cplx above(0.0, 0.0), f(1.0, 0.0), f_m(0.0, 0.0), sum(0.0, 0.0);
    for (std::int64_t j = start; j >= 1; --j) {
        sum += 2.0 * weight * f;
        if (j == m) f_m = f;
        const cplx below = static_cast<double>(j) * two_over_z * f - above;
        above = f;
        f = below;
        weight *= std::conj(w);  // w^(j-1) = w^j / w, |w| = 1
        // Rescaled before the values can overflow; what was summed shrinks alike.
        if (std::abs(f) > 1e250) {
            f *= 1e-250;
            above *= 1e-250;
            sum *= 1e-250;
            f_m *= 1e-250;
        }
    }
    sum += f;  // J_0
    if (m == 0) f_m = f;
    // exp(+-iz) = exp(|Im z|) exp(+-i Re z), its size applied in two halves so that a small
    // quotient f_m / sum survives a factor beyond double range.
    const double half_growth = std::exp(0.5 * std::fabs(z.imag()));
    const cplx turn = std::polar(1.0, upper_half ? -z.real() : z.real());
    const cplx value = f_m / sum * half_growth * half_growth * turn;
    // J of a real argument is real; the complex normalisation leaves rounding in Im.
    return z.imag() == 0.0 ? cplx(value.real(), 0.0) : value;
}

// J_m(z), m >= 0, z /= 0.
cplx bessel_value(std::int64_t m, cplx z) {
    return series_is_exact(m, z) ? bessel_series(m, z) : bessel_recurrence(m, z);
}

// J_n(z) as bessel_j(false, n, z) gives it, each distinct series formed once per instance.
// Pairs of orders with the same |j - i| and mirrored normal components share their series, and
// J_n(-z) = (-1)^n J_n(z) lets the integrals at q and -q share one.
class BesselCache {
public:
    cplx operator()(int n, cplx z) {
        const std::int64_t m = n < 0 ? -static_cast<std::int64_t>(n) : n;
        if (is_zero(z)) return bessel_j(false, n, z);
        const bool flip = z.real() < 0.0 || (z.real() == 0.0 && z.imag() < 0.0);
        const cplx zc = flip ? -z : z;
        const Key key{m, std::bit_cast<std::uint64_t>(zc.real()), std::bit_cast<std::uint64_t>(zc.imag())};
        auto it = values_.find(key);
        if (it == values_.end()) it = values_.emplace(key, bessel_value(m, zc)).first;
        const bool negate = (m % 2 == 1) && (flip != (n < 0));
        return negate ? -it->second : it->second;
    }

private:
    struct Key {
        std::int64_t m;
        std::uint64_t re;
        std::uint64_t im;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const {
            std::uint64_t h = static_cast<std::uint64_t>(k.m) * 0x9E3779B97F4A7C15ULL;
            h ^= k.re + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
            h ^= k.im + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
            return static_cast<std::size_t>(h);
        }
    };
    std::unordered_map<Key, cplx, KeyHash> values_;
};

}  // namespace

cplx cosine_relief_integral(int n, cplx bessel, double x0, double dk) {
    return i_power(n) * bessel * std::polar(1.0, x0 * dk);
}

namespace {

constexpr double kSmallPhase2 = 0.04;  // |u|^2 below which phase differences are summed as series

// (exp(iu) - 1) / (iu): the mean of exp(i u t) over 0 <= t <= 1. Below |u| = 1/5 the difference
// would cancel by more than a digit; there the Taylor series sum (iu)^k / (k+1)! is summed by
// Horner's rule up to the power from which on the terms stay below 1e-18.
cplx mean_phase(cplx u) {
    const double u2 = std::norm(u);
    const cplx iu = kI * u;
    if (u2 >= kSmallPhase2) return (std::exp(iu) - 1.0) / iu;
    static constexpr double kInv[] = {1.0,        1.0 / 2,  1.0 / 3,  1.0 / 4,  1.0 / 5,  1.0 / 6,
                                      1.0 / 7,    1.0 / 8,  1.0 / 9,  1.0 / 10, 1.0 / 11, 1.0 / 12,
                                      1.0 / 13};
    const int top = u2 < 1e-6 ? 5 : u2 < 1e-4 ? 6 : u2 < 1e-2 ? 10 : 12;
    cplx sum(1.0, 0.0);
    for (int k = top; k >= 1; --k) sum = 1.0 + (sum * iu) * kInv[k];
    return sum;
}

// The mean of t exp(i u t) over 0 <= t <= 1.
cplx weighted_mean_phase(double u) {
    const cplx iu(0.0, u);
    if (std::abs(u) >= 0.5) return (std::exp(iu) * (1.0 - iu) - 1.0) / (u * u);
    cplx term(1.0, 0.0);  // (iu)^k / k!
    cplx sum(0.5, 0.0);
    for (int k = 1; k < 40 && std::abs(term) >= 1e-17; ++k) {
        term *= iu / static_cast<double>(k);
        sum += term / static_cast<double>(k + 2);
    }
    return sum;
}

}  // namespace

cplx segment_integral(cplx p1, cplx p2, double len, cplx u) {
    if (len == 0.0) return {0.0, 0.0};
    if (std::norm(u) < kSmallPhase2) return p1 * len * mean_phase(u);
    return (p2 - p1) * len / (kI * u);
}

namespace {

// Coupling integrals I(q) for q = dm, -dp, dp, -dm, and dI/dq at q = 0, for the point list.
class PolylineProfile {
public:
    PolylineProfile(double perd, const double* xs, const double* ys, int ns)
        : perd_(perd), xs_(xs), ys_(ys), ns_(ns < 2 ? 0 : ns) {
        for (auto& p : phases_) p.resize(static_cast<std::size_t>(ns_));
    }

    void integrals(double d, cplx dm, cplx dp, cplx out[4]) {
        // exp(i (d x + q y)) at every point, for the four q = +-dm, +-dp from three turns and four
        // real growth factors instead of four complex exponentials.
        for (int k = 0; k < ns_; ++k) {
            const double y = ys_[k];
            const cplx turn_x = std::polar(1.0, d * xs_[k]);
            const cplx turn_m = std::polar(1.0, dm.real() * y);
            const cplx turn_p = std::polar(1.0, dp.real() * y);
            phases_[0][k] = std::exp(-dm.imag() * y) * (turn_x * turn_m);
            phases_[1][k] = std::exp(dp.imag() * y) * (turn_x * std::conj(turn_p));
            phases_[2][k] = std::exp(-dp.imag() * y) * (turn_x * turn_p);
            phases_[3][k] = std::exp(dm.imag() * y) * (turn_x * std::conj(turn_m));
        }
        const cplx q[4] = {dm, -dp, dp, -dm};
        for (int r = 0; r < 4; ++r) {
            const std::vector<cplx>& p = phases_[r];
            cplx sum(0.0, 0.0);
            for (int k = 0; k + 1 < ns_; ++k) {
                const double len = xs_[k + 1] - xs_[k];
                sum += segment_integral(p[k], p[k + 1], len, d * len + q[r] * (ys_[k + 1] - ys_[k]));
            }
            out[r] = sum / perd_;
        }
    }

    // (i/perd) sum over the segments of int y(x) exp(i d x) dx.
    cplx slope_at_zero(double d) const {
        cplx sum(0.0, 0.0);
        for (int k = 0; k + 1 < ns_; ++k) {
            const double len = xs_[k + 1] - xs_[k];
            if (len == 0.0) continue;
            const double u = d * len;
            sum += std::polar(1.0, d * xs_[k]) * len *
                   (ys_[k] * mean_phase(u) + (ys_[k + 1] - ys_[k]) * weighted_mean_phase(u));
        }
        return kI * sum / perd_;
    }

private:
    double perd_;
    const double* xs_;
    const double* ys_;
    int ns_;
    std::vector<cplx> phases_[4];
};

// The same for the cosine relief: I(q) = i^n J_n(y0 q) exp(i x0 (kx(i) - kx(j))), n = j - i.
class CosineProfile {
public:
    CosineProfile(double x0, double y0) : x0_(x0), y0_(y0) {}

    void integrals(int n, double dk, cplx dm, cplx dp, cplx out[4]) {
        const cplx q[4] = {dm, -dp, dp, -dm};
        for (int r = 0; r < 4; ++r) out[r] = cosine_relief_integral(n, bessel_(n, y0_ * q[r]), x0_, dk);
    }

    // Only J_1 and J_-1 rise linearly from zero: J_+-1'(0) = +-1/2.
    cplx slope_at_zero(int n, double dk) const {
        if (n != 1 && n != -1) return {0.0, 0.0};
        return cosine_relief_integral(n, cplx(0.5 * n * y0_, 0.0), x0_, dk);
    }

private:
    double x0_;
    double y0_;
    BesselCache bessel_;
};

// (k2_1 - k2_2) I(q) / q. At q = 0, where the normal components on the two sides are equal or
// opposite, the limit: dk2 / q tends to flat_rate = (kz1^2 - kz2^2) / q on the diagonal, and off
// it I(0) vanishes for a profile spanning whole periods, leaving dk2 dI/dq(0).
cplx relief_factor(cplx integral, cplx dk2, cplx q, cplx flat_rate, cplx slope) {
    if (!is_zero(q)) return integral * dk2 / q;
    return flat_rate * integral + dk2 * slope;
}

}  // namespace

cplx bessel_j(bool table, int n, cplx z) {
    if (table) return {0.0, 0.0};
    const std::int64_t m = n < 0 ? -static_cast<std::int64_t>(n) : n;
    if (is_zero(z)) return {m == 0 ? 1.0 : 0.0, 0.0};
    const cplx value = bessel_value(m, z);
    return (n < 0 && m % 2 == 1) ? -value : value;
}

ReliefRange relief_range(const cplx* kz1, const cplx* kz2, int n_orders, double height) {
    double re1 = 0.0, re2 = 0.0, im1 = 0.0, im2 = 0.0;
    for (int m = 0; m < n_orders; ++m) {
        re1 = std::max(re1, std::fabs(kz1[m].real()));
        re2 = std::max(re2, std::fabs(kz2[m].real()));
        im1 = std::max(im1, std::fabs(kz1[m].imag()));
        im2 = std::max(im2, std::fabs(kz2[m].imag()));
    }
    const double h = std::fabs(height);
    return {h * (im1 + im2), h * (re1 + re2)};
}

namespace {

// Fills the four transfer matrices from the coupling integrals of `profile`.
template <class Integrals, class Slope>
void assemble(const cplx* kz1, const cplx* kz2, double ky, const double* kx, cplx k2_1, cplx k2_2,
              MatRef w_plus, MatRef w_minus, MatRef v_plus, MatRef v_minus, int n_orders, double phi,
              Integrals integrals, Slope slope_at_zero) {
    // Length of each order's tangential wave vector and the cos and sin of its turn; hypot keeps
    // tiny tangential vectors off 0/0.
    std::vector<double> rho(static_cast<std::size_t>(n_orders));
    std::vector<double> cs(static_cast<std::size_t>(n_orders));
    std::vector<double> sn(static_cast<std::size_t>(n_orders));
    for (int m = 0; m < n_orders; ++m) {
        rho[m] = std::hypot(kx[m], ky);
        if (rho[m] == 0.0) {
            cs[m] = std::cos(phi);
            sn[m] = std::sin(phi);
        } else {
            cs[m] = kx[m] / rho[m];
            sn[m] = ky / rho[m];
        }
    }
    const cplx dk2 = k2_1 - k2_2;
    for (int i = 0; i < n_orders; ++i) {
        for (int j = 0; j < n_orders; ++j) {
            const double cc = cs[j] * cs[i] + sn[j] * sn[i];  // cos(psi_i - psi_j)
            const double ss = sn[i] * cs[j] - cs[i] * sn[j];  // sin(psi_i - psi_j)
            const cplx dm = kz1[i] - kz2[j];
            const cplx dp = kz1[i] + kz2[j];
            cplx in[4];
            integrals(i, j, dm, dp, in);
            const cplx slope = (is_zero(dm) || is_zero(dp)) ? slope_at_zero(i, j) : cplx(0.0, 0.0);
            const cplx sum_kz = kz1[i] + kz2[j];
            const cplx diff_kz = kz1[i] - kz2[j];
            const cplx fa = relief_factor(in[0], dk2, dm, sum_kz, slope);
            const cplx fb = relief_factor(in[1], dk2, -dp, -diff_kz, slope);
            const cplx fc = relief_factor(in[2], dk2, dp, diff_kz, slope);
            const cplx fd = relief_factor(in[3], dk2, -dm, -sum_kz, slope);

            const cplx g = cc / (2.0 * kz2[j]);
            const cplx l = 2.0 * kz2[j] * k2_1;
            const cplx h = ss * kz1[i] / l;
            // rho_i rho_j, not the tangential dot product kx(i) kx(j) + ky^2 = C rho_i rho_j: in the
            // orders' own bases the TM-TM coupling is C kz1 kz2 + rho_i rho_j, which is what keeps the
            // energy flux through a lossless relief equal on both sides. The two agree on the diagonal.
            const double tangential = rho[i] * rho[j];
            const cplx p_plus = cc * kz1[i] * kz2[j] + tangential;
            const cplx p_minus = cc * kz1[i] * kz2[j] - tangential;

            const int te_j = 2 * j, tm_j = 2 * j + 1, te_i = 2 * i, tm_i = 2 * i + 1;
            w_plus(te_j, te_i) = fa * g;
            w_plus(te_j, tm_i) = -fa * h;
            w_plus(tm_j, te_i) = ss * fa / 2.0;
            w_plus(tm_j, tm_i) = fa * p_plus / l;
            w_minus(te_j, te_i) = fb * g;
            w_minus(te_j, tm_i) = fb * h;
            w_minus(tm_j, te_i) = ss * fb / 2.0;
            w_minus(tm_j, tm_i) = -fb * p_minus / l;
            v_plus(te_j, te_i) = -fc * g;
            v_plus(te_j, tm_i) = fc * h;
            v_plus(tm_j, te_i) = ss * fc / 2.0;
            v_plus(tm_j, tm_i) = fc * p_minus / l;
            v_minus(te_j, te_i) = -fd * g;
            v_minus(te_j, tm_i) = -fd * h;
            v_minus(tm_j, te_i) = ss * fd / 2.0;
            v_minus(tm_j, tm_i) = -fd * p_plus / l;
        }
    }
}

}  // namespace

void profile_coupling(bool polygon, const cplx* kz1, const cplx* kz2, double ky, const double* kx, cplx k2_1,
                      cplx k2_2, double perd, MatRef w_plus, MatRef w_minus, MatRef v_plus, MatRef v_minus,
                      int n_orders, double x0, double y0, const double* xs, const double* ys, int ns,
                      double phi) {
    if (n_orders < 1) return;
    if (polygon) {
        PolylineProfile profile(perd, xs, ys, ns);
        assemble(
            kz1, kz2, ky, kx, k2_1, k2_2, w_plus, w_minus, v_plus, v_minus, n_orders, phi,
            [&](int i, int j, cplx dm, cplx dp, cplx* out) { profile.integrals(kx[j] - kx[i], dm, dp, out); },
            [&](int i, int j) { return profile.slope_at_zero(kx[j] - kx[i]); });
    } else {
        CosineProfile profile(x0, y0);
        assemble(
            kz1, kz2, ky, kx, k2_1, k2_2, w_plus, w_minus, v_plus, v_minus, n_orders, phi,
            [&](int i, int j, cplx dm, cplx dp, cplx* out) { profile.integrals(j - i, kx[i] - kx[j], dm, dp, out); },
            [&](int i, int j) { return profile.slope_at_zero(j - i, kx[i] - kx[j]); });
    }
}

double interface_balance_error(MatRef w_plus, MatRef w_minus, MatRef v_plus, MatRef v_minus, const cplx* kz1,
                               const cplx* kz2, cplx k2_1, cplx k2_2, int n_orders, int order, MatRef lu,
                               int* ipiv) {
    const int n = 2 * n_orders;
    // Normal energy flux per |amplitude|^2: Re kz for TE, Re(kz / k2) for TM; 0 for evanescent waves.
    const auto flux_weights = [n_orders](const cplx* kz, cplx k2) {
        std::vector<double> w(static_cast<std::size_t>(2 * n_orders));
        for (int m = 0; m < n_orders; ++m) {
            w[static_cast<std::size_t>(m)] = kz[m].real();
            w[static_cast<std::size_t>(n_orders + m)] = (kz[m] / k2).real();
        }
        return w;
    };
    const std::vector<double> f1 = flux_weights(kz1, k2_1), f2 = flux_weights(kz2, k2_2);
    // The incident waves: from medium 1 (a1+ = e_c, a2- = 0), then from medium 2 (a2- = e_c, a1+ = 0).
    std::vector<int> from1, from2;
    if (order < 0 || order >= n_orders) return 0.0;
    for (int c : {order, n_orders + order}) {
        if (f1[static_cast<std::size_t>(c)] > 0.0) from1.push_back(c);
        if (f2[static_cast<std::size_t>(c)] > 0.0) from2.push_back(c);
    }
    const int n1 = static_cast<int>(from1.size()), cols = n1 + static_cast<int>(from2.size());
    if (cols == 0 || n <= 0) return 0.0;
    // a1- = v_minus^-1 (a2- - v_plus a1+), then a2+ = w_plus a1+ + w_minus a1-.
    CMatrix reflected(n, cols), transmitted(n, cols);
    for (int k = 0; k < n1; ++k)
        for (int r = 0; r < n; ++r) reflected(r, k) = -v_plus(r, from1[static_cast<std::size_t>(k)]);
    for (int k = n1; k < cols; ++k) reflected(from2[static_cast<std::size_t>(k - n1)], k) = 1.0;
    for (int c = 0; c < n; ++c)
        for (int r = 0; r < n; ++r) lu(r, c) = v_minus(r, c);
    if (solve_equilibrated(n, cols, lu, ipiv, reflected.ref()) != 0) return std::numeric_limits<double>::quiet_NaN();
    zgemm('N', 'N', n, cols, n, 1.0, w_minus, reflected.ref(), 0.0, transmitted.ref());
    for (int k = 0; k < n1; ++k)
        for (int r = 0; r < n; ++r) transmitted(r, k) += w_plus(r, from1[static_cast<std::size_t>(k)]);
    double worst = 0.0;
    for (int k = 0; k < cols; ++k) {
        const double incident = k < n1 ? f1[static_cast<std::size_t>(from1[static_cast<std::size_t>(k)])]
                                       : f2[static_cast<std::size_t>(from2[static_cast<std::size_t>(k - n1)])];
        double out = 0.0;
        for (int r = 0; r < n; ++r)
            out += f1[static_cast<std::size_t>(r)] * std::norm(reflected(r, k)) +
                   f2[static_cast<std::size_t>(r)] * std::norm(transmitted(r, k));
        // a NaN stays: std::max would drop it
        const double e = std::fabs(1.0 - out / incident);
        if (!(e <= worst)) worst = e;
    }
    return worst;
}

}  // namespace vexint
