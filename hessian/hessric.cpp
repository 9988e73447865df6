/*
 * Turns the Cartesian Hessian into redundant internal coordinates through the pseudo-inverse of
 * the B matrix, and finds a bond coordinate by its atom pair. formhessric rebuilds st().bmat from
 * the current coordinates first, because ric_hessian uses whatever B matrix it is given.
 */
#include "hessian/hessric.hpp"

#include "core/console.hpp"
#include "core/state.hpp"
#include "hessian/bmatrix.hpp"
#include "hessian/linalg.hpp"

namespace varnok {

Matrix ric_hessian(const Matrix& hess, const Matrix& bmat) {
    Matrix pinv_b;   // 3N x n; pinv(B^T) is its transpose
    pseudoinverse_warn(bmat, pinv_b);
    const Matrix hp = matmul(hess, pinv_b);   // 3N x n
    // (pinv B)^T (H pinv B), formed in two products so that no transpose is ever stored.
    return matmul_tn(pinv_b, hp);             // n x n
}

void formhessric() {
    State& s = st();
    say(" Forming Hessian matrix in redundant internal coordinates (RIC) from Cartesian Hessian matrix... "
        "Note that this matrix is exact only when gradients of all RICs are zero");
    formb();
    s.hessric.clear();
    s.hessric = ric_hessian(s.hess, s.bmat);
}

int findric(int i, int j) {
    const State& s = st();
    for (int m = 1; m <= s.nric(); ++m) {
        if (s.ricnatm[m] != 2) continue;
        const auto& r = s.ricatm[m];
        // Only two-atom coordinates are tested, and the first match in list order is returned.
        if ((r[0] == i && r[1] == j) || (r[0] == j && r[1] == i)) return m;
    }
    return 0;
}

}  // namespace varnok
