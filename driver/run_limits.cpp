#include "driver/run_limits.hpp"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <fstream>
#include <string>

#include "driver/run_stop.hpp"

namespace vexint {

namespace {

// Complex N x N matrices alive at a run's peak. The recursion state holds eight 2N x 2N
// matrices (the two recursion matrices, the four mode blocks, the link steps' two work
// matrices) and four N x N ones (grating scratch, the Toeplitz pair): 36. A relief interface
// adds two sets of 2N x 2N mode blocks (32) and the link steps' temporaries; the slanted
// eigen-problem a 4N x 4N system, its eigenvectors, their reordered copy and the inverse
// Toeplitz matrix (49). Both totals are rounded up to what runs of 401 orders were measured to
// hold (77 and 87 matrices).
constexpr double peak_matrices = 80;
constexpr double slanted_peak_matrices = 92;

// A limit written by the kernel as a decimal count of bytes; "max" or no file gives none.
double limit_from_file(const char* path) {
    std::ifstream in(path);
    std::string text;
    if (!(in >> text)) return HUGE_VAL;
    double value = 0.0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !(value > 0.0)) return HUGE_VAL;
    return value;
}

std::string gigabytes(double bytes) {
    char digits[64];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, bytes / 1e9, std::chars_format::fixed, 1);
    return ec == std::errc() ? std::string(digits, end) : std::string("?");
}

}  // namespace

double run_memory_bytes(std::int64_t n_orders, bool slanted) {
    const double n = static_cast<double>(n_orders);
    const double matrices = slanted ? slanted_peak_matrices : peak_matrices;
    // The order vectors and LAPACK's work arrays grow only linearly: 64 doubles per order cover them.
    return sizeof(cplx) * matrices * n * n + 64.0 * sizeof(double) * n;
}

double memory_limit_bytes() {
    double limit = static_cast<double>(sysconf(_SC_PHYS_PAGES)) * static_cast<double>(sysconf(_SC_PAGESIZE));
    if (!(limit > 0.0)) limit = HUGE_VAL;
    limit = std::min(limit, limit_from_file("/sys/fs/cgroup/memory.max"));
    limit = std::min(limit, limit_from_file("/sys/fs/cgroup/memory/memory.limit_in_bytes"));
    rlimit as{};
    if (getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY)
        limit = std::min(limit, static_cast<double>(as.rlim_cur));
    return limit;
}

void check_memory(std::int64_t n_orders, bool slanted, int status) {
    if (n_orders < 1) return;
    const double needed = run_memory_bytes(n_orders, slanted);
    const double available = memory_limit_bytes();
    if (needed <= available) return;
    char count[24];
    const auto [end, ec] = std::to_chars(count, count + sizeof count, n_orders);
    (void)ec;
    stop_run(" Error: " + std::string(count, end) + " orders need " + gigabytes(needed) + " GB of memory, " +
                 gigabytes(available) + " GB available",
             status);
}

bool usable_k2(cplx k2) {
    if (!std::isfinite(k2.real()) || !std::isfinite(k2.imag())) return false;
    return std::max(std::fabs(k2.real()), std::fabs(k2.imag())) >= DBL_MIN;
}

}  // namespace vexint
