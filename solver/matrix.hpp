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
// An element made without a value keeps what the memory holds; only
// MatrixStore::resize_for_overwrite makes such elements. (std::complex has a trivial copy
// constructor, so malloc's memory holds it without a constructor call.)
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

// Complex storage of matrix size (matrices, LAPACK workspaces). It behaves as a vector of
// complex values: new elements are zero. Only resize_for_overwrite leaves them as the memory
// holds them, for storage that is written whole before it is read (workspaces, scratch
// matrices), where megabytes need not be zeroed on every solve.
class MatrixStore {
public:
    using value_type = cplx;
    using iterator = cplx*;
    using const_iterator = const cplx*;

    MatrixStore() = default;
    explicit MatrixStore(std::size_t n) : v_(n, cplx()) {}
    MatrixStore(std::size_t n, cplx value) : v_(n, value) {}

    void resize(std::size_t n) { v_.resize(n, cplx()); }
    void resize_for_overwrite(std::size_t n) { v_.resize(n); }
    void assign(std::size_t n, cplx value) { v_.assign(n, value); }

    cplx* data() noexcept { return v_.data(); }
    const cplx* data() const noexcept { return v_.data(); }
    std::size_t size() const noexcept { return v_.size(); }
    bool empty() const noexcept { return v_.empty(); }
    cplx& operator[](std::size_t i) { return v_[i]; }
    const cplx& operator[](std::size_t i) const { return v_[i]; }
    cplx& front() { return v_.front(); }
    const cplx& front() const { return v_.front(); }
    cplx& back() { return v_.back(); }
    const cplx& back() const { return v_.back(); }
    iterator begin() noexcept { return v_.data(); }
    iterator end() noexcept { return v_.data() + v_.size(); }
    const_iterator begin() const noexcept { return v_.data(); }
    const_iterator end() const noexcept { return v_.data() + v_.size(); }

    friend bool operator==(const MatrixStore&, const MatrixStore&) = default;

private:
    std::vector<cplx, MatrixAllocator<cplx>> v_;
};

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
    // A new shape over the same storage, as a vector resizes: the elements keep their places in
    // storage (not their rows and columns), and new ones are zero.
    void resize(int r, int c) {
        rows = r;
        cols = c;
        data.resize(elements(r, c));
    }
    // The same, new elements left as the memory holds them: for a matrix that is written whole
    // before it is read.
    void resize_for_overwrite(int r, int c) {
        rows = r;
        cols = c;
        data.resize_for_overwrite(elements(r, c));
    }

    // A negative extent counts as 0 rather than wrapping to a size no memory holds.
    static std::size_t elements(int r, int c) {
        return r > 0 && c > 0 ? static_cast<std::size_t>(r) * static_cast<std::size_t>(c) : 0;
    }
};

}  // namespace vexint
