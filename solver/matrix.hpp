// Column-major complex matrices: an owning store and a non-owning view.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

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

// Allocator of matrix storage. A store is taken from malloc as it is: huge pages come from the
// heap the process reserves for its run (driver/process_memory), where the matrices lie packed.
// Rounding each store up to whole 2 MiB pages would make a run's resident memory many times
// its arrays at small and medium order counts.
template <class T>
struct MatrixAllocator {
    using value_type = T;

    MatrixAllocator() = default;
    template <class U>
    MatrixAllocator(const MatrixAllocator<U>&) {}

    T* allocate(std::size_t n) {
        void* p = std::malloc(n > 0 ? n * sizeof(T) : 1);
        if (!p) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) { std::free(p); }

    // An element made without a value keeps what the memory holds: resize() promises no
    // contents, and LAPACK workspaces are written before they are read, so megabytes need not be
    // zeroed. (std::complex has a trivial copy constructor, so malloc's memory holds it without
    // a constructor call.)
    template <class U>
    void construct(U*) noexcept {}
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }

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
    // Zero-filled.
    CMatrix(int r, int c) : rows(r), cols(c), data(elements(r, c), cplx(0.0, 0.0)) {}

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
