// Limits of a run that the arithmetic and the machine impose: the memory an order count needs,
// and the media and wave numbers that double precision can carry through the recursion.
#pragma once

#include <complex>
#include <cstdint>

namespace vexint {

using cplx = std::complex<double>;

// Bytes that a run of n_orders orders holds at its peak: the recursion arrays plus the largest
// step, a surface-relief interface or an upright grating layer, or with `slanted` the slanted
// layer's eigen-problem of side 4 N. A double, since 32-bit order counts overflow 64-bit bytes.
double run_memory_bytes(std::int64_t n_orders, bool slanted);

// Bytes the process may use: physical memory, lowered by a control-group limit or an
// address-space limit when one is set.
double memory_limit_bytes();

// Ends the run with `status` and a message naming the bytes needed and available when
// run_memory_bytes(n_orders, slanted) exceeds memory_limit_bytes(). Counts below 1 pass.
void check_memory(std::int64_t n_orders, bool slanted, int status);

// True when k2 = k0^2 n^2 of a medium can enter the recursion: finite, and not so small that
// its reciprocal (the TM admittance, the inverse-rule Toeplitz matrix) overflows or flushes to 0.
bool usable_k2(cplx k2);

}  // namespace vexint
