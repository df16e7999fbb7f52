// Pieces of the relief coupling that the system keeps without a caller in a run; they are built
// and tested like the rest. Conventions as in solver/relief.hpp. A run forms the coupling of all
// pairs of orders at once with profile_coupling.
#pragma once

#include <span>

#include "solver/matrix.hpp"

namespace vexint {

// out := table(n), n counted from 1; 0 when n is outside the table.
void table_entry(int n, std::span<const cplx> table, cplx& out);

// 1/n! by successive division; 1 for n <= 0, 0 once it underflows.
double inv_factorial(int n);

// Cosine-relief coupling integral of one pair of orders: flag := false, then
// out := i^n J_n(z) exp(i x0 dk) with z = y0 (a - b), -y0 (a + b), y0 (a + b), y0 (b - a) for
// selector 1, 2, 3, 4 (any other selector as 1).
void sinus_term(cplx& out, bool& flag, int selector, double y0, double x0, cplx a, cplx b, double dk, int n);

// One straight segment from (x1, y1) to (x2, y2); 0 when x1 = x2. With `flag` set:
// out := -(1/perd) int_x1^x2 exp(i (q y(x) - dk x)) dx, q = a - b, -(a + b), a + b, b - a by
// selector as in sinus_term. With `flag` clear (b unused), slope s, intercept c, q' = a for
// selectors 1, 3 and -a for 2, 4, A = dk - s q', sigma = +1 for selectors 1, 2 and -1 for 3, 4:
// out := sigma exp(i q' c) ((y2 + i s/A) exp(-i A x2) - (y1 + i s/A) exp(-i A x1)) / (A perd),
// or sigma (x2 - x1) exp(i q' c) / perd when A = 0.
void segment_term(cplx& out, int selector, bool flag, double perd, double y1, double y2, double x1, double x2,
                  cplx a, cplx b, double dk);

}  // namespace vexint
