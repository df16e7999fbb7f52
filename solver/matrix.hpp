// Column-major complex matrices: an owning store and a non-owning view.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include <sys/mman.h>

namespace vexint {

using cplx = std::complex<double>;

// Non-owning view of a column-major complex matrix with 0-based indexing.
// `ld` is the distance between the starts of two columns (LAPACK's leading dimension).
struct MatRef {
    cplx* p = nullptr;
    int rows = 0;
    int cols = 0;
    int ld = 0;

    cplx& operator()(int i, int j) const {
        return p[static_cast<std::ptrdiff_t>(i) + static_cast<std::ptrdiff_t>(j) * ld];
    }
    cplx* col(int j) const { return p + static_cast<std::ptrdiff_t>(j) * ld; }
};

// Allocator of matrix storage. Field matrices of a few hundred orders take megabytes each, and
// a run touches every page of them once: on 4 KiB pages the page faults cost as much as the
// dense products. Stores from 64 KiB up are therefore offered to the kernel for transparent
// huge pages, one fault per 2 MiB. Below 8 MiB a store is placed on a 2 MiB boundary in whole
// 2 MiB units: the unused rest of its last unit (under 2 MiB) costs less than the small faults
// it saves. Larger stores keep their own size and only their aligned interior is offered, so
// that the memory a large run needs stays what its matrices hold.
template <class T>
struct MatrixAllocator {
    using value_type = T;
    static constexpr std::size_t huge = std::size_t{2} << 20;

    MatrixAllocator() = default;
    template <class U>
    MatrixAllocator(const MatrixAllocator<U>&) {}

    T* allocate(std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        void* p = nullptr;
        std::uintptr_t first = 0, length = 0;  // the range offered for huge pages
        if (bytes >= huge / 32 && bytes < 4 * huge) {
            length = (bytes + huge - 1) / huge * huge;
            p = std::aligned_alloc(huge, length);
            first = reinterpret_cast<std::uintptr_t>(p);
        } else {
            p = std::malloc(bytes > 0 ? bytes : 1);
            if (bytes >= 4 * huge) {
                const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(p);
                first = (start + huge - 1) / huge * huge;
                length = (start + bytes) / huge * huge - first;
            }
        }
        if (!p) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
        if (length > 0) madvise(reinterpret_cast<void*>(first), length, MADV_HUGEPAGE);
#endif
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) { std::free(p); }

    template <class U>
    bool operator==(const MatrixAllocator<U>&) const {
        return true;
    }
};

// Complex storage of matrix size (matrices, LAPACK workspaces).
using MatrixStore = std::vector<cplx, MatrixAllocator<cplx>>;

// Owning column-major matrix, contiguous (leading dimension = rows).
struct CMatrix {
    int rows = 0;
    int cols = 0;
    MatrixStore data;

    CMatrix() = default;
    CMatrix(int r, int c) : rows(r), cols(c), data(elements(r, c)) {}

    cplx& operator()(int i, int j) {
        return data[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * static_cast<std::size_t>(rows)];
    }
    const cplx& operator()(int i, int j) const {
        return data[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * static_cast<std::size_t>(rows)];
    }
    MatRef ref() { return MatRef{data.data(), rows, cols, rows}; }
    // Resizes only when the shape changes; the contents are then unspecified.
    void resize(int r, int c) {
        rows = r;
        cols = c;
        data.resize(elements(r, c));
    }

    // A negative extent counts as 0 rather than wrapping to a size no memory holds.
    static std::size_t elements(int r, int c) {
        return r > 0 && c > 0 ? static_cast<std::size_t>(r) * static_cast<std::size_t>(c) : 0;
    }
};

}  // namespace vexint
