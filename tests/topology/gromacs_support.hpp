// GROMACS as the reader of the written topologies: running gmx in a folder,
// the interactions a .tpr holds, the interactions an .itp should give, and
// the energies of a minimisation log.
#pragma once
#include <map>
#include <string>

namespace varnok::test {

struct Shell {
    int status = -1;
    std::string out;   // standard output and standard error together
};

// Runs one shell command in the folder (no automatic backups of gmx files).
Shell run_in(const std::string& dir, const std::string& cmd);

// Interaction counts by GROMACS name (BONDS, ANGLES, PDIHS, ...), from the
// output of gmx dump of a .tpr.
std::map<std::string, int> tpr_counts(const std::string& dump);

// The counts grompp should make of an .itp, from its lines by section and
// function type. grompp leaves out periodic dihedrals whose force constant
// is zero, so those lines count for nothing.
std::map<std::string, int> itp_counts(const std::string& itp);

// Energy terms of the first "Energies (kJ/mol)" block of an mdrun log.
std::map<std::string, double> first_energies(const std::string& log);

// The last value of "Potential Energy  =" in mdrun output; NaN when absent.
double final_potential(const std::string& out);

// Short text of a count table, for failure messages.
std::string show(const std::map<std::string, int>& m);

}  // namespace varnok::test
