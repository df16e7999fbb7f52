/*
 * Exposes double-complex BLAS and LAPACK routines to C++ by declaring their Fortran entry points
 * and calling them with every scalar passed by address. Each wrapper copies its by-value arguments
 * into parameters or locals whose addresses can be taken, and takes pointers and leading
 * dimensions from the MatRef views. It returns LAPACK's INFO where the routine has one. Each
 * character argument is followed by a trailing hidden length of 1.
 */
#include "solver/lapack.hpp"

#include <cstddef>
#include <vector>

// Fortran prototypes (gfortran calling convention: every argument by reference, the hidden
// lengths of character arguments appended at the end).
extern "C" {
// No character arguments, so no hidden lengths follow.
void zgesv_(const int* n, const int* nrhs, vexint::cplx* a, const int* lda, int* ipiv, vexint::cplx* b,
            const int* ldb, int* info);
// The one trailing length belongs to trans.
void zgetrs_(const char* trans, const int* n, const int* nrhs, const vexint::cplx* a, const int* lda,
             const int* ipiv, vexint::cplx* b, const int* ldb, int* info, std::size_t);
void zgemm_(const char* transa, const char* transb, const int* m, const int* n, const int* k,
            const vexint::cplx* alpha, const vexint::cplx* a, const int* lda, const vexint::cplx* b,
            const int* ldb, const vexint::cplx* beta, vexint::cplx* c, const int* ldc, std::size_t,
            std::size_t);
// Four trailing lengths, one each for balanc, jobvl, jobvr and sense.
void zgeevx_(const char* balanc, const char* jobvl, const char* jobvr, const char* sense, const int* n,
             vexint::cplx* a, const int* lda, vexint::cplx* w, vexint::cplx* vl, const int* ldvl,
             vexint::cplx* vr, const int* ldvr, int* ilo, int* ihi, double* scale, double* abnrm,
             double* rconde, double* rcondv, vexint::cplx* work, const int* lwork, double* rwork,
             int* info, std::size_t, std::size_t, std::size_t, std::size_t);
void zswap_(const int* n, vexint::cplx* x, const int* incx, vexint::cplx* y, const int* incy);
void zcopy_(const int* n, const vexint::cplx* x, const int* incx, vexint::cplx* y, const int* incy);
}

namespace vexint {

int zgesv(int n, int nrhs, MatRef a, int* ipiv, MatRef b) {
    int info = 0;
    zgesv_(&n, &nrhs, a.p, &a.ld, ipiv, b.p, &b.ld, &info);
    return info;
}

int zgetrs(char trans, int n, int nrhs, MatRef a, const int* ipiv, MatRef b) {
    int info = 0;
    zgetrs_(&trans, &n, &nrhs, a.p, &a.ld, ipiv, b.p, &b.ld, &info, 1);
    return info;
}

void zgemm(char transa, char transb, int m, int n, int k, cplx alpha, MatRef a, MatRef b, cplx beta,
           MatRef c) {
    zgemm_(&transa, &transb, &m, &n, &k, &alpha, a.p, &a.ld, b.p, &b.ld, &beta, c.p, &c.ld, 1, 1);
}

int zgeevx_right(char balanc, int n, MatRef a, cplx* w, MatRef vr, int lwork) {
    const char jobvl = 'N';
    const char jobvr = 'V';
    const char sense = 'N';
    // At least 1, so each work array is non-empty even for n <= 0 and data() hands LAPACK a real
    // pointer.
    const std::size_t un = static_cast<std::size_t>(n > 0 ? n : 1);
    // Left eigenvectors and condition numbers are not computed, but LAPACK still wants the arrays.
    std::vector<cplx> vl(1);
    // A leading dimension of 1 is enough because jobvl 'N' leaves vl unused.
    const int ldvl = 1;
    std::vector<double> scale(un), rconde(un), rcondv(un), rwork(2 * un);
    MatrixStore work;
    // At least one element, so work.data() points at storage even when lwork is 0 or negative; the
    // storage is not zeroed since only ZGEEVX uses it.
    work.resize_for_overwrite(static_cast<std::size_t>(lwork > 1 ? lwork : 1));
    int ilo = 0, ihi = 0, info = 0;
    double abnrm = 0.0;
    zgeevx_(&balanc, &jobvl, &jobvr, &sense, &n, a.p, &a.ld, w, vl.data(), &ldvl, vr.p, &vr.ld, &ilo, &ihi,
            scale.data(), &abnrm, rconde.data(), rcondv.data(), work.data(), &lwork, rwork.data(), &info, 1,
            1, 1, 1);
    return info;
}

void zswap(int n, cplx* x, cplx* y) {
    // One local serves as both unit strides, since Fortran needs their address.
    const int one = 1;
    zswap_(&n, x, &one, y, &one);
}

void zcopy(int n, const cplx* x, cplx* y) {
    const int one = 1;
    zcopy_(&n, x, &one, y, &one);
}

}  // namespace vexint
