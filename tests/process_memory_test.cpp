// The process's memory policy: the run's heap on huge-page advice, requests of any size safe.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "driver/process_memory.hpp"
#include "solver/matrix.hpp"

namespace vexint {
namespace {

#if !defined(__SANITIZE_ADDRESS__)
// The VmFlags line of the mapping that holds `address`, from /proc/self/smaps ("" if none).
std::string mapping_flags(const void* address) {
    const auto a = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        std::uintptr_t lo = 0, hi = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> lo >> dash >> hi && dash == '-') {
            inside = lo <= a && a < hi;
            continue;
        }
        if (inside && line.rfind("VmFlags:", 0) == 0) return line;
    }
    return "";
}
#endif

TEST(ProcessMemory, ArraysAfterTheReservationLieOnHugePageAdvice) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator has its own heap";
#else
    keep_freed_memory();
    reserve_run_memory(64.0 * (1 << 20));
    // Arrays of a run of 361 orders: a 2N x 2N matrix of 16.7 MB and a few N x N ones.
    CMatrix small(361, 361), big(722, 722), other(361, 361);
    for (const CMatrix* m : {&small, &big, &other}) {
        EXPECT_NE(mapping_flags(m->data.data()).find(" hg"), std::string::npos) << mapping_flags(m->data.data());
        EXPECT_EQ(m->data.front(), cplx(0.0, 0.0));
        EXPECT_EQ(m->data.back(), cplx(0.0, 0.0));
    }
    // Freed and taken again: still from the reserved heap.
    big = CMatrix();
    CMatrix again(700, 700);
    EXPECT_NE(mapping_flags(again.data.data()).find(" hg"), std::string::npos);
#endif
}

TEST(ProcessMemory, RequestsOfAnySizeLeaveAllocationWorking) {
    keep_freed_memory();
    const double inf = std::numeric_limits<double>::infinity();
    for (double bytes : {0.0, -1.0, 1.0, std::nan(""), inf, -inf, 1e300, 1.5e19, 3e6}) {
        reserve_run_memory(bytes);
        CMatrix m(64, 64);
        m(63, 63) = cplx(1.0, 2.0);
        EXPECT_EQ(m(63, 63), cplx(1.0, 2.0)) << bytes;
    }
}

}  // namespace
}  // namespace vexint
