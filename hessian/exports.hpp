// Text exports of the Cartesian Hessian, the Hessian in redundant internal
// coordinates, the B matrix with its transpose and pseudo-inverses, and the
// list of internal coordinates.
#pragma once
#include <string>

#include "core/matrix.hpp"
#include "core/output/out_text.hpp"

namespace varnok {

// Asks for a file (ENTER: Hessian.txt) and writes one line per element of st().hess.
void outhess();
// Asks for a file (ENTER: Hessian_RIC.txt) and writes the coordinate list and
// the lower triangle of st().hessric.
void outhessric();
// Menu of the four B-matrix files (Bmat.txt, Btr.txt, Binv.txt, Btrinv.txt).
void outbmat();
// One line per redundant internal coordinate.
void outric(OutText& o);

// Prints m in blocks of five columns, with a starred title line when the title
// is not blank; lower: only elements on or below the diagonal. Into o.
void showmatgau(const Matrix& m, const std::string& title, bool lower, OutText& o);

}  // namespace varnok
