// Transform forms without a caller in a run (see the header).
#include "solver/uncalled/fourier.hpp"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "solver/fourier.hpp"

namespace vexint {

void fft_centered(int n, cplx* x, int isign) {
    // A length that is not a power of two leaves x unchanged.
    if (!is_power_of_two(n)) return;
    // Exchanging the halves moves entry n/2 to index 0. For n = 8, x[4] goes to x[0], and the
    // second exchange moves the result back.
    std::swap_ranges(x, x + n / 2, x + n / 2);
    fft_radix2(n, x, isign);
    std::swap_ranges(x, x + n / 2, x + n / 2);
}

void fft_2d(int n, MatRef a, int isign) {
    if (!is_power_of_two(n)) return;
    std::vector<cplx> row(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) row[static_cast<std::size_t>(j)] = a(i, j);
        // fft_radix2 takes a contiguous array, so each row goes through the buffer, while a column
        // is transformed in place through col().
        fft_radix2(n, row.data(), isign);
        for (int j = 0; j < n; ++j) a(i, j) = row[static_cast<std::size_t>(j)];
    }
    for (int j = 0; j < n; ++j) fft_radix2(n, a.col(j), isign);
}

}  // namespace vexint
