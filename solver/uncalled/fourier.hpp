// Forms of the radix-2 transform that the system keeps without a caller in a run; they are built
// and tested like the rest. A run transforms one period of samples with fft_radix2, through
// toeplitz_fft (solver/fourier.hpp).
#pragma once

#include "solver/matrix.hpp"

namespace vexint {

// fft_radix2's transform of x with its two halves exchanged before and after.
void fft_centered(int n, cplx* x, int isign);

// Two-dimensional transform of the n x n matrix `a`: every row, then every column.
void fft_2d(int n, MatRef a, int isign);

}  // namespace vexint
