// Dense column-major matrix with 1-based (i, j) access; data() goes to LAPACK as is.
#pragma once
#include <cstddef>
#include <vector>

#include "core/big_block.hpp"

namespace varnok {

// No bounds check is made: i must lie in 1..rows and j in 1..cols, or the access leaves the
// storage.
class Matrix {
public:
    Matrix() = default;
    // Both sizes are widened to size_t before they are multiplied, so rows times cols cannot
    // overflow int; every element starts at v.
    Matrix(int rows, int cols, double v = 0.0)
        : nr_(rows), nc_(cols), d_(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols), v) {}

    double& operator()(int i, int j) { return d_[idx(i, j)]; }
    double operator()(int i, int j) const { return d_[idx(i, j)]; }

    int rows() const { return nr_; }
    int cols() const { return nc_; }
    bool empty() const { return d_.empty(); }
    void fill(double v) { d_.assign(d_.size(), v); }
    // Unlike fill, which keeps the size, clear drops both sizes to zero and asks the vector to
    // release its storage.
    void clear() { nr_ = nc_ = 0; d_.clear(); d_.shrink_to_fit(); }

    double* data() { return d_.data(); }
    const double* data() const { return d_.data(); }

private:
    // Element (i, j) sits at offset (j-1)*rows + (i-1); in a 3x2 matrix, (2, 2) is at 1*3 + 1 = 4.
    std::size_t idx(int i, int j) const {
        return static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nr_) + static_cast<std::size_t>(i - 1);
    }
    int nr_ = 0, nc_ = 0;
    std::vector<double, BigBlockAllocator<double>> d_;
};

}  // namespace varnok
