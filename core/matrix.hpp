// Dense column-major matrix with 1-based (i, j) access; data() goes to LAPACK as is.
#pragma once
#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace varnok {

// Storage of the matrices: blocks of 4 MB and more are aligned to 2 MB and
// marked for transparent huge pages, so that the first touch of a large
// Hessian or B matrix costs few page faults.
template <class T>
struct BigBlockAllocator {
    using value_type = T;
    BigBlockAllocator() = default;
    template <class U>
    BigBlockAllocator(const BigBlockAllocator<U>&) {}

    T* allocate(std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        constexpr std::size_t huge = std::size_t(2) << 20;
        void* p = nullptr;
        if (bytes >= 2 * huge) {
            if (posix_memalign(&p, huge, bytes) != 0) throw std::bad_alloc();
#if defined(__linux__)
            madvise(p, bytes, MADV_HUGEPAGE);   // advice only
#endif
        } else {
            p = std::malloc(bytes == 0 ? 1 : bytes);
            if (!p) throw std::bad_alloc();
        }
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t) { std::free(p); }
};
template <class T, class U>
bool operator==(const BigBlockAllocator<T>&, const BigBlockAllocator<U>&) { return true; }
template <class T, class U>
bool operator!=(const BigBlockAllocator<T>&, const BigBlockAllocator<U>&) { return false; }

class Matrix {
public:
    Matrix() = default;
    Matrix(int rows, int cols, double v = 0.0)
        : nr_(rows), nc_(cols), d_(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols), v) {}

    double& operator()(int i, int j) { return d_[idx(i, j)]; }
    double operator()(int i, int j) const { return d_[idx(i, j)]; }

    int rows() const { return nr_; }
    int cols() const { return nc_; }
    bool empty() const { return d_.empty(); }
    void fill(double v) { d_.assign(d_.size(), v); }
    void clear() { nr_ = nc_ = 0; d_.clear(); d_.shrink_to_fit(); }

    double* data() { return d_.data(); }
    const double* data() const { return d_.data(); }

private:
    std::size_t idx(int i, int j) const {
        return static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nr_) + static_cast<std::size_t>(i - 1);
    }
    int nr_ = 0, nc_ = 0;
    std::vector<double, BigBlockAllocator<double>> d_;
};

}  // namespace varnok
