// Fourier (Toeplitz) matrices of a layer's permittivity profile, and the radix-2 transform
// behind the sampled route.
#pragma once

#include "solver/matrix.hpp"

namespace vexint {

// Toeplitz matrices of k2 and of 1/k2 for a piecewise-constant profile of `ns` segments with
// right boundaries `xs` over the period `perd`: element (r, c) is the exact coefficient of the
// harmonic r - c, with the exponent exp(-i 2 pi h x / perd). Both matrices are n_orders x n_orders.
// On return k2_samples holds 1/k2 of each segment. With ns < 1 both matrices are set to zero.
void toeplitz_lamellar(int ns, cplx* k2_samples, const double* xs, int n_orders, MatRef eps_toeplitz,
                       MatRef recip_toeplitz, double perd);

// The same matrices from `ns` equidistant samples of one period (ns a power of two), by the
// discrete transform with the positive exponent; element (r, c) is bin (r - c) mod ns.
// On return k2_samples holds the scaled transform of the samples. With ns < 1 or ns not a
// power of two both matrices are set to zero and the samples are left as they were.
void toeplitz_fft(int ns, cplx* k2_samples, int n_orders, MatRef eps_toeplitz, MatRef recip_toeplitz);

// In-place unscaled transform x(k) := sum_j x(j) exp(i isign 2 pi j k / n), n a power of two.
// The twiddle factors are rounded to single precision. Any other n leaves x unchanged.
void fft_radix2(int n, cplx* x, int isign);

// Shared with the uncalled forms in solver/uncalled/fourier.hpp: whether n is 1, 2, 4, ...
bool is_power_of_two(int n);

}  // namespace vexint
