/*
 * Puts the Hessian subsystem's functions into the shared Hooks table: input, B matrix,
 * internal-coordinate Hessian and the four export routines.
 */
#include "hessian/register.hpp"

#include "hessian/bmatrix.hpp"
#include "hessian/exports.hpp"
#include "hessian/hessric.hpp"
#include "hessian/loadhess.hpp"

namespace varnok {

void register_hessian(Hooks& h) {
    h.loadhess = loadhess;
    h.formb = formb;
    h.formhessric = formhessric;
    h.outhess = outhess;
    h.outhessric = outhessric;
    h.outbmat = outbmat;
    h.outric = outric;
}

}  // namespace varnok
