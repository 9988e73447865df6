// The one shared state of a run. Every operation reads and writes it through st().
//
// Numbering: atoms, terms and internal coordinates count from 1 (Vec1 arrays);
// matrices are column-major with 1-based (i, j). Texts are held without their
// trailing blanks (the fixed-length fields of the files are blank-padded, and
// comparisons never depend on trailing blanks); use fixlen() where a layout
// writes a field with its padding.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/geometry.hpp"
#include "core/matrix.hpp"
#include "core/vec1.hpp"

namespace varnok {

struct AtomRec {
    int index = 0;                 // element index, 0..150 (0: not recognised, shown as Bq)
    double x = 0, y = 0, z = 0;    // Bohr
    double charge = 0;             // e
    double sigma = 0;              // nm
    double epsilon = 0;            // kJ/mol
    std::string atmtype = "?";     // force-field type, at most 10 characters
    std::string name;              // atom name from the structure file, at most 10 characters
};

// Bond codes between atoms, stored sparsely: per atom, partners in ascending
// order with their codes. A code 0 means not bonded and is never stored;
// -1 aromatic, positive the bond order (distance perception writes 1).
class ConnMat {
public:
    void reset(int n) { rows_.assign(static_cast<std::size_t>(n), {}); }
    int size() const { return static_cast<int>(rows_.size()); }
    std::int16_t operator()(int i, int j) const;
    // Sets (i, j) and (j, i); code 0 removes the pair.
    void set(int i, int j, std::int16_t code);
    // Sets (i, j) only; for builders that fill each row on its own (rows must
    // end up symmetric).
    void set_one(int i, int j, std::int16_t code);
    // Partners of atom i with their codes, ascending.
    const std::vector<std::pair<int, std::int16_t>>& row(int i) const { return rows_[static_cast<std::size_t>(i - 1)]; }
    std::vector<std::pair<int, std::int16_t>>& row(int i) { return rows_[static_cast<std::size_t>(i - 1)]; }

private:
    std::vector<std::vector<std::pair<int, std::int16_t>>> rows_;
};

// Prebuilt bonded-parameter library (bonded_param.dat), in topology units.
// Type names are held without trailing blanks, at most 10 characters.
struct FFBond {
    std::array<std::string, 2> name;
    double k = 0;                  // kJ/mol/nm^2
    double r0 = 0;                 // nm
};
struct FFAng {
    std::array<std::string, 3> name;   // second: centre
    double k = 0;                  // kJ/mol/rad^2
    double a0 = 0;                 // degrees
};
constexpr int maxdihterm = 5;      // term slots of one dihedral entry
struct FFDih {
    std::array<std::string, 4> name;
    int nterm = 0;                 // 1..5 periodic, -1 harmonic
    std::array<double, maxdihterm> kd{};   // kJ/mol (periodic), kJ/mol/rad^2 (harmonic, slot 1)
    std::array<double, maxdihterm> p0{};   // degrees
    std::array<int, maxdihterm> pn{};      // periodicity (0 for harmonic)
};
struct FFImp {
    std::array<std::string, 4> name;   // third: centre
    double kd = 0;                 // kJ/mol
    double p0 = 0;                 // degrees
    int pn = 0;
};
struct FFLibrary {
    Vec1<FFBond> bond;
    Vec1<FFAng> ang;
    Vec1<FFDih> dih;               // all periodic entries, then all harmonic ones
    Vec1<FFImp> imp;
    int nperiodic = 0;             // periodic dihedral entries (the first ones of dih)
    int generation = 0;            // raised by every load (lookup caches key on it)
};

// Type combinations a topology write records: missing (each once) and
// Hessian-derived (one record per term, atomic units).
template <std::size_t N>
struct DervRec {
    std::array<std::string, N> name;
    double value = 0;              // bond length (Bohr), angle or signed dihedral (degrees)
    double k = 0;                  // Hartree/Bohr^2 (bonds), Hartree/rad^2 (angles, dihedrals)
};
struct TermTypeLists {
    Vec1<std::array<std::string, 2>> bond_miss;
    Vec1<std::array<std::string, 3>> ang_miss;
    Vec1<std::array<std::string, 4>> dih_miss;
    Vec1<std::array<std::string, 4>> imp_miss;   // third: centre
    Vec1<DervRec<2>> bond_derv;
    Vec1<DervRec<3>> ang_derv;
    Vec1<DervRec<4>> dih_derv;
};

// The settings of varnok.ini.
struct Settings {
    int nthreads = 1;
    int iskipgendih = 0;
    int ioutatminfo = 0;
    int ichggeom = 0;
    double bondcrit = 1.15;
    std::string orbisk_cmd = "Orbisk";
    std::string openbabel_cmd = "obabel";
};

constexpr int isys = 2;            // 1 Windows, 2 Linux
constexpr int idebug = 1;          // extra progress lines are printed
constexpr int maxneigh = 30;       // neighbour slots per atom
extern const char* const versionstr;
extern const char* const releasedate;
// Method names, entry k names method k (1..5).
extern const std::array<const char*, 5> methodname;
// Name of method k, or "(unknown)" outside 1..5.
std::string method_name(int k);

struct State {
    // Atoms
    Vec1<AtomRec> a;               // ncenter() atoms
    Vec1<AtomRec> a2;              // copy held while the typing rules run
    int ncenter() const { return a.size(); }

    // Element table: covalent radii of this run (Bohr after start-up)
    std::array<double, 151> covr{};

    // Cell
    int ifpbc = 0;
    Vec3 cellv1{}, cellv2{}, cellv3{};
    double asize = 0, bsize = 0, csize = 0, alpha = 0, beta = 0, gamma = 0;

    // Codes
    int ifiletype = 0;             // 1 .mol2, 2 .pdb, 3 .pqr
    int iatmchg = 0;               // 0 none, 1 structure, 2 EEM, 3 Gasteiger, 4 MMFF94, 5 .chg
    int k_method = 2;              // 1..5
    double bkfac = 1, akfac = 1, dkfac = 1, ikfac = 1;

    Settings set;
    int ompstacksize = 200000000;

    // Paths
    std::string geomfilepath, topfilepath, itpfilepath, rtpfilepath, hessfilepath;

    // Bond criteria (Bohr), 1-based element indices 1..150
    Matrix elebondlow{150, 150}, elebondhigh{150, 150};

    // Connectivity and neighbour lists (ascending)
    ConnMat connmat;
    Vec1<std::vector<int>> neigh;
    int nneigh(int i) const { return static_cast<int>(neigh[i].size()); }

    // Term lists and redundant internal coordinates
    Vec1<std::array<int, 2>> bond;
    Vec1<std::array<int, 3>> angle;
    Vec1<std::array<int, 4>> dih;
    Vec1<std::array<int, 4>> lindih;   // near-linear ones left out of dih, oriented as dih, sorted (1-4 pairs only)
    Vec1<std::array<int, 4>> ricatm;
    Vec1<int> ricnatm;
    int nbond() const { return bond.size(); }
    int nangle() const { return angle.size(); }
    int ndih() const { return dih.size(); }
    int nric() const { return ricnatm.size(); }

    // Hessians and B matrix (atomic units)
    Matrix hess;                   // 3N x 3N, empty until loaded
    bool hess_loaded = false;
    Matrix bmat;                   // nric x 3N
    Matrix hessric;                // nric x nric

    // Rigid region of the topology request: the typed indices up to the atom
    // count, and the number of indices the list denotes (also those beyond).
    Vec1<int> rigidatm;
    long long nrigidatm = 0;

    // Prebuilt bonded parameters, and the type lists of the last topology write
    FFLibrary ff;
    TermTypeLists terms;
};

State& st();
// Puts the state back to its start-of-run values (tests).
void reset_state();

}  // namespace varnok
