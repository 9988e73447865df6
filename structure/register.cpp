/*
 * Points the structure entries of a Hooks table at this subsystem's readers, connectivity
 * builders, term generator and output writers, so that code holding the table can call them
 * through it.
 */
#include "structure/register.hpp"

#include "structure/bondcrit.hpp"
#include "structure/connectivity.hpp"
#include "structure/gjf.hpp"
#include "structure/gro.hpp"
#include "structure/mol2.hpp"
#include "structure/pdb.hpp"
#include "structure/terms.hpp"

namespace varnok {

void register_structure(Hooks& h) {
    h.setbondcrit = setbondcrit;
    h.readmol2 = readmol2;
    h.readpdb_pqr = readpdb_pqr;
    h.genconnmat = genconnmat;
    h.genneighlist = genneighlist;
    h.genall_ang_dih = genall_ang_dih;
    h.outgro = outgro;
    h.outgjf = outgjf;
}

}  // namespace varnok
