/*
 * Identifies the program that wrote an output file from fixed banner text, trying Gaussian, then
 * ORCA, GAMESS, Firefly and CP2K; the first match wins, otherwise Unknown.
 */
#include "core/text.hpp"
#include "hessian/loadhess.hpp"

namespace varnok {

QcProg outputprog(TextFile& f) {
    if (loclabel(f, "Gaussian, Inc", true, 500)) return QcProg::Gaussian;
    if (loclabel(f, "Entering Gaussian System", true, 200)) return QcProg::Gaussian;
    if (loclabel(f, "O   R   C   A", true, 500)) return QcProg::Orca;
    if (loclabel(f, "GAMESS VERSION =", true, 500)) return QcProg::Gamess;
    if (loclabel(f, "Firefly Project", true, 500)) return QcProg::Firefly;
    if (loclabel(f, "CP2K|", true, 500)) return QcProg::Cp2k;
    return QcProg::Unknown;
}

}  // namespace varnok
