// Cartesian Hessian input: the prompt with its default .fch/.fchk rule, the
// recognition of the program that wrote a file, and one loader per file kind.
// Every loader fills st().hess (3N x 3N, Hartree/Bohr^2) for the loaded
// structure and prints its finished line; a file that does not fit the
// structure is refused with a message and the fatal stop.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "core/geometry.hpp"
#include "core/matrix.hpp"
#include "core/textfile.hpp"

namespace varnok {

// Makes sure st().hess holds the Hessian: the first call asks for the file
// and loads it (st().hess_loaded), later calls return at once.
void loadhess();

// Program that wrote an output file: 0 unknown, 1 Gaussian, 2 ORCA, 3 GAMESS,
// 4 Firefly, 5 CP2K.
enum class QcProg { Unknown = 0, Gaussian = 1, Orca = 2, Gamess = 3, Firefly = 4, Cp2k = 5 };
QcProg outputprog(TextFile& f);

// Reads a matrix printed in blocks of five columns into m (sized by the
// caller), the file standing at the label line: one label line, then per
// block nheader header lines and one line per row (lower-triangle mode: rows
// from the block's first column on, columns up to the row; the result is
// mirrored). Each row line starts with nskip label characters; the values are
// fixed fields by valfmt ("D14.6", "f13.6"). A value that cannot be read, or
// an early end of the file, is an input error naming the file and line; so is
// a row label whose number is not the row expected (a matrix of another size).
void readmatgau(TextFile& f, Matrix& m, bool lower = false, std::string_view valfmt = "D14.6", int nskip = 7,
                int nheader = 1);

void loadgauhess_fch(const std::string& path);
void loadgauhess_out(const std::string& path);
void loadcp2khess_out(const std::string& path);
// CP2K prints its Hessian mass-weighted (divided by sqrt(m_i m_j), masses in
// electron masses, times 1e6): multiplies that back out with the average
// masses of the structure's elements.
void unweight_cp2k_hessian(Matrix& h);
void loadorcahess(const std::string& path);
// Loads an xtb hessian file: "$hessian" followed by exactly (3N)^2 numbers,
// column by column. Returns false (nothing changed, nothing printed) when the
// file is not one for this structure.
bool loadxtbhess(const std::string& path);

// Refuses a Hessian file whose atom count (or matrix dimension) does not match
// the loaded structure: message, "Press ENTER button to exit", fatal stop.
void check_hess_size(const std::string& path, const std::string& what, long long infile, long long expected);

// One atom of a Hessian file: element index and position (Bohr).
struct HessAtom {
    int index = 0;
    Vec3 pos{};
};

// Refuses a Hessian file (of the right atom count) whose element at some
// position differs from the structure's: message naming the first such atom,
// "Press ENTER button to exit", fatal stop; nothing is changed.
void check_hess_atoms(const std::string& path, const std::vector<HessAtom>& atoms);

// Takes the checked atoms of a Hessian file over (element indices and
// coordinates), then prints a " Warning:" line for every bond of the structure
// that the new coordinates stretch beyond the upper bound of its element
// pair's bond window.
void take_hess_atoms(const std::vector<HessAtom>& atoms);

}  // namespace varnok
