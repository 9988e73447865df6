// Library lookups by the atom types of a term, and the lists of missing and
// Hessian-derived type combinations of one topology write (st().terms).
#pragma once
#include <string>

#include "core/state.hpp"

namespace varnok {

// Each lookup returns true when a library entry matched; it then fills the
// outputs and ffcomment (the entry's names joined by "-"), else leaves them.
// Atoms are 1-based. Bonds and angles: first match; dihedrals and impropers:
// last match ("X" wildcards; improper centre k matched on two characters).
bool findffbond(int i, int j, double& r0_nm, double& k, std::string& ffcomment);
bool findffang(int i, int j, int k, double& a0_deg, double& kang, std::string& ffcomment);
// On success the entry's nterm and its first |nterm| slots of kd, p0, pn.
bool findffdih(int i, int j, int k, int l, FFDih& entry, std::string& ffcomment);
bool findffimp(int i, int j, int k, int l, double& kd, double& p0_deg, int& pn, std::string& ffcomment);

// Empties the missing and derived lists (start of a topology write).
void clear_term_lists();
// Record a combination once (forward or reversed; impropers: any order of
// the outer three with the same centre).
void addbondmiss(const std::string& t1, const std::string& t2);
void addangmiss(const std::string& t1, const std::string& t2, const std::string& t3);
void adddihmiss(const std::string& t1, const std::string& t2, const std::string& t3, const std::string& t4);
void addimpmiss(const std::string& t1, const std::string& t2, const std::string& t3, const std::string& t4);
// Append one Hessian-derived term (atomic units: Bohr or degrees, Hartree/Bohr^2 or Hartree/rad^2).
void addbondderv(const std::string& t1, const std::string& t2, double r_bohr, double k);
void addangderv(const std::string& t1, const std::string& t2, const std::string& t3, double a_deg, double k);
void adddihderv(const std::string& t1, const std::string& t2, const std::string& t3, const std::string& t4,
                double d_deg, double k);

}  // namespace varnok
