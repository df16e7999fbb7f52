#include "bench/la_floor.hpp"

#include <chrono>
#include <cstddef>
#include <vector>

#include "solver/matrix.hpp"
#include "solver/matrix_kit.hpp"

// The real routines, reached under the names that the linker's --wrap gives them.
void real_zgesv(const int* n, const int* nrhs, vexint::cplx* a, const int* lda, int* ipiv, vexint::cplx* b,
                const int* ldb, int* info) asm("__real_zgesv_");
void real_zgemm(const char* transa, const char* transb, const int* m, const int* n, const int* k,
                const vexint::cplx* alpha, const vexint::cplx* a, const int* lda, const vexint::cplx* b,
                const int* ldb, const vexint::cplx* beta, vexint::cplx* c, const int* ldc, std::size_t,
                std::size_t) asm("__real_zgemm_");
void real_zgeevx(const char* balanc, const char* jobvl, const char* jobvr, const char* sense, const int* n,
                 vexint::cplx* a, const int* lda, vexint::cplx* w, vexint::cplx* vl, const int* ldvl,
                 vexint::cplx* vr, const int* ldvr, int* ilo, int* ihi, double* scale, double* abnrm,
                 double* rconde, double* rcondv, vexint::cplx* work, const int* lwork, double* rwork, int* info,
                 std::size_t, std::size_t, std::size_t, std::size_t) asm("__real_zgeevx_");
// The plain-loop product has a C name; declared through its own type, a change of its
// parameters is a compile error here rather than a wrap that no longer matches.
decltype(vexint::cmat_mul) real_cmat_mul asm("__real_cmat_mul");

namespace vexint::bench {

namespace {

LaTally tally;
LaMode mode = LaMode::timers;

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// True when every non-zero element (i, j) of the n x n matrix has i = j modulo n/2: one 2 x 2
// block per order in the field layout (order m at m and n/2 + m), a diagonal matrix included.
bool per_order_blocks(int rows, int cols, const cplx* p, int ld) {
    if (rows != cols || rows % 2 != 0 || rows == 0) return false;
    const int half = rows / 2;
    for (int j = 0; j < cols; ++j)
        for (int i = 0; i < rows; ++i)
            if ((i - j) % half != 0 && p[i + static_cast<std::ptrdiff_t>(j) * ld] != cplx(0.0, 0.0)) return false;
    return true;
}

void count(const std::string& what, int n) {
    if (mode == LaMode::floor) ++tally.census[what + " " + std::to_string(n)];
}

}  // namespace

void la_reset(LaMode m) {
    tally = LaTally{};
    mode = m;
}

const LaTally& la_tally() { return tally; }

}  // namespace vexint::bench

using namespace vexint;
using namespace vexint::bench;

void wrap_zgesv(const int* n, const int* nrhs, cplx* a, const int* lda, int* ipiv, cplx* b, const int* ldb,
                int* info) asm("__wrap_zgesv_");
void wrap_zgesv(const int* n, const int* nrhs, cplx* a, const int* lda, int* ipiv, cplx* b, const int* ldb,
                int* info) {
    const auto t0 = Clock::now();
    real_zgesv(n, nrhs, a, lda, ipiv, b, ldb, info);
    tally.solve += seconds_since(t0);
    count("ZGESV", *n);
}

void wrap_zgemm(const char* transa, const char* transb, const int* m, const int* n, const int* k,
                const cplx* alpha, const cplx* a, const int* lda, const cplx* b, const int* ldb, const cplx* beta,
                cplx* c, const int* ldc, std::size_t la, std::size_t lb) asm("__wrap_zgemm_");
void wrap_zgemm(const char* transa, const char* transb, const int* m, const int* n, const int* k,
                const cplx* alpha, const cplx* a, const int* lda, const cplx* b, const int* ldb, const cplx* beta,
                cplx* c, const int* ldc, std::size_t la, std::size_t lb) {
    // Classified before the call: C may be neither factor, but the timing must not include the scan.
    const bool structured = mode == LaMode::floor && *transa == 'N' && *transb == 'N' &&
                            (per_order_blocks(*m, *k, a, *lda) || per_order_blocks(*k, *n, b, *ldb));
    const auto t0 = Clock::now();
    real_zgemm(transa, transb, m, n, k, alpha, a, lda, b, ldb, beta, c, ldc, la, lb);
    const double t = seconds_since(t0);
    tally.product += t;
    if (structured) tally.product_per_order += t;
    count(structured ? "ZGEMM (per-order factor)" : "ZGEMM", *m);
}

void wrap_zgeevx(const char* balanc, const char* jobvl, const char* jobvr, const char* sense, const int* n,
                 cplx* a, const int* lda, cplx* w, cplx* vl, const int* ldvl, cplx* vr, const int* ldvr, int* ilo,
                 int* ihi, double* scale, double* abnrm, double* rconde, double* rcondv, cplx* work,
                 const int* lwork, double* rwork, int* info, std::size_t l1, std::size_t l2, std::size_t l3,
                 std::size_t l4) asm("__wrap_zgeevx_");
void wrap_zgeevx(const char* balanc, const char* jobvl, const char* jobvr, const char* sense, const int* n,
                 cplx* a, const int* lda, cplx* w, cplx* vl, const int* ldvl, cplx* vr, const int* ldvr, int* ilo,
                 int* ihi, double* scale, double* abnrm, double* rconde, double* rcondv, cplx* work,
                 const int* lwork, double* rwork, int* info, std::size_t l1, std::size_t l2, std::size_t l3,
                 std::size_t l4) {
    const auto t0 = Clock::now();
    real_zgeevx(balanc, jobvl, jobvr, sense, n, a, lda, w, vl, ldvl, vr, ldvr, ilo, ihi, scale, abnrm, rconde,
                rcondv, work, lwork, rwork, info, l1, l2, l3, l4);
    tally.eigen += seconds_since(t0);
    count(std::string("ZGEEVX balanc=") + *balanc, *n);
}

decltype(vexint::cmat_mul) wrap_cmat_mul asm("__wrap_cmat_mul");
void wrap_cmat_mul(int n, MatRef a, MatRef b, MatRef c) {
    if (mode == LaMode::floor && n > 0) {
        // The product the method asks for, at BLAS speed, into a scratch result of its own.
        CMatrix scratch(n, n);
        const char no = 'N';
        const cplx one(1.0, 0.0), zero(0.0, 0.0);
        const auto t0 = Clock::now();
        real_zgemm(&no, &no, &n, &n, &n, &one, a.p, &a.ld, b.p, &b.ld, &zero, scratch.data.data(), &scratch.rows,
                   1, 1);
        tally.loop_product_blas += seconds_since(t0);
    }
    const auto t0 = Clock::now();
    real_cmat_mul(n, a, b, c);
    tally.loop_product += seconds_since(t0);
    count("cmat_mul", n);
}
