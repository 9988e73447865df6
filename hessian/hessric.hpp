// The Hessian in redundant internal coordinates.
#pragma once
#include "core/matrix.hpp"

namespace varnok {

// pinv(B^T) H pinv(B) without the gradient term: n x n from the 3N x 3N
// Cartesian Hessian H and the n x 3N B matrix. One SVD of B serves both
// pseudo-inverses (pinv(B^T) is the transpose of pinv(B)). Prints the SVD
// warning when the decomposition fails.
Matrix ric_hessian(const Matrix& hess, const Matrix& bmat);

// Prints its note line, rebuilds st().bmat (formb) and replaces st().hessric
// from st().hess. Needs a loaded Hessian and the internal-coordinate list.
void formhessric();

// Position in the internal-coordinate list of the bond coordinate joining
// atoms i and j (either order), 0 when there is none.
int findric(int i, int j);

}  // namespace varnok
