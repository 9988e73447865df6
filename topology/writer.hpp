// The molecule-topology writer: one call of outitprtp writes a whole .itp or
// .rtp; its sections share one TopologyWrite.
#pragma once
#include <array>
#include <initializer_list>
#include <string>
#include <vector>

#include "core/output/outputs.hpp"
#include "core/state.hpp"
#include "core/vec1.hpp"
#include "topology/mode_table.hpp"

namespace varnok {

struct TopologyWrite {
    OutText& out;
    int imode;
    int itype;                    // 1 .itp, 2 .rtp
    const ModeRule& mode;
    std::vector<char> rigid;      // per atom (index 0 unused): in the rigid region
    Vec1<int> angflag;            // angle whose force constant came from the Hessian
    Vec1<int> dihflag;            // dihedral written in periodic form
    int nimp = 0;                 // improper quadruples written

    bool itp() const { return itype == 1; }
    bool any_rigid(std::initializer_list<int> atoms) const;
};

// Writes the .itp (itype 1) or .rtp (itype 2) of the loaded molecule in
// bonded-parameter mode imode (1..7) into out, and adds FFderiv.txt to the
// files of its request when terms were derived (then true).
[[nodiscard]] bool outitprtp(OutText& out, Outputs& request, int imode, int itype);

// Sections, in the order outitprtp writes them.
void write_fixed_head(TopologyWrite& w);      // header, atom types, molecule heading, atoms
void write_bonds(TopologyWrite& w);
void write_angles(TopologyWrite& w);
void write_cross_terms(TopologyWrite& w);
void write_dihedrals(TopologyWrite& w);
void write_pairs(TopologyWrite& w);
void write_impropers(TopologyWrite& w);
void write_summary(const TopologyWrite& w);
// Adds FFderiv.txt to the request when terms were derived (then true).
bool write_ffderiv(Outputs& request);
// The console line that FFderiv.txt has been put in place.
void say_ffderiv_written();
// The statistics file of write_ffderiv, in the working folder.
inline const char* const ffderiv_file = "FFderiv.txt";

// Source of the proper dihedral d in this write, by the mode table; rigid: it
// lies in the rigid region; a library entry found is left in entry, its type
// names in ffc.
Source dih_source(const TopologyWrite& w, const std::array<int, 4>& d, bool& rigid, FFDih& entry, std::string& ffc);
// Would the dihedral d be written in periodic form (function type 9)?
bool dih_periodic(const TopologyWrite& w, const std::array<int, 4>& d);

// The name and the atom type of atom i in their ten columns, each one word to
// the readers that split the lines at blanks.
Word name_word(int i);
Word type_word(int i);
// Names the fields of an .rtp term line, whose items start with the names of
// its atoms.
Label names_of(std::initializer_list<int> atoms);

// Line comments of term lines.
// Base: .itp "     ; " + atom names joined by "-"; .rtp "     ;".
std::string base_comment(const TopologyWrite& w, std::initializer_list<int> atoms);
// "(" + atom types joined by "-" + ")"
std::string guess_label(std::initializer_list<int> atoms);
// ", M method" (.itp) or " M method" (.rtp), M the current method name.
std::string hessian_comment(const TopologyWrite& w);
// ", prebuilt X" (.itp) or " Prebuilt X" (.rtp).
std::string library_comment(const TopologyWrite& w, const std::string& ffcomment);
// Prints a " Warning:" line when a force constant is not a finite number.
void check_finite(const char* kind, std::initializer_list<int> atoms, double k);

}  // namespace varnok
