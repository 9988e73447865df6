// Per-term (choice 5) and all-term (choice 6) derivation reports.
#include "hessian/reports.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "core/console.hpp"
#include "core/elements.hpp"
#include "core/format.hpp"
#include "core/listread.hpp"
#include "core/state.hpp"
#include "core/text.hpp"
#include "core/units.hpp"
#include "hessian/methods.hpp"

namespace varnok {

namespace {

using namespace units;

// When the method is outside 1 to 5 the calc functions return 0, so the warning comes before any
// output.
void warn_unknown_method() {
    const int m = st().k_method;
    if (m < 1 || m > 5)
        out() << fmt("(\" Warning: Method\",i6,\" is unknown, every force constant is given as 0\")", m) << '\n';
}

// Element symbol of atom i, looked up by its element index in ind2name.
std::string sym(int i) { return std::string(ind2name[static_cast<std::size_t>(st().a[i].index)]); }

void prompt() {
    say("");
    say(" Input the term for which you want to obtain force field parameter");
    say(" For example:");
    say(" 2,9 means calculating bond parameter for 2,9");
    say(" 2,9,5 means calculating angle parameter for 2,9,5");
    say(" 4,2,3,5 means calculating dihedral parameter for 4,2,3,5");
    say(" 3,1,6,4 i means calculating improper parameter for 3,1,6,4 (movement of 3 with respect to the plane of 1-6-4)");
    say(" Input \"q\" can return");
}

// Exceeded means an index above the atom count; Unrecognized means an empty item, an index below 1
// or a repeated atom.
enum class Parse { Ok, Unrecognized, Exceeded };

// Reads the n = ncomma + 1 indices of a typed term. Every comma-separated
// item must hold text, and the indices must be distinct atoms.
Parse parse_term(const std::string& line, int ncomma, std::vector<int>& at) {
    const std::string_view body = rtrim(line);
    std::size_t start = 0;
    // Items are checked for text before any number is read, so "2,,5" and "2,9," are refused; the
    // last item runs to the end of the trimmed line.
    for (int f = 0; f <= ncomma; ++f) {
        const std::size_t end = f < ncomma ? body.find(',', start) : body.size();
        if (trim(body.substr(start, end - start)).empty()) return Parse::Unrecognized;
        start = end + 1;
    }
    at.assign(static_cast<std::size_t>(ncomma + 1), 0);
    ListReader rd(line, "atom indices of the term");
    for (int& v : at) rd >> v;
    // Exceeded is tested before the range and repeat checks, so "0,999" reports Exceeded.
    for (int v : at)
        if (v > st().ncenter()) return Parse::Exceeded;
    for (std::size_t p = 0; p < at.size(); ++p) {
        if (at[p] < 1) return Parse::Unrecognized;
        for (std::size_t q = 0; q < p; ++q)
            if (at[p] == at[q]) return Parse::Unrecognized;
    }
    return Parse::Ok;
}

void report_bond(int a, int b) {
    const double k = calcbondparm(a, b);
    // Distances are held in Bohr; b2a converts them to Angstrom for every output line.
    const double r = atomdist(a, b) * b2a;
    out() << fmt("(\" Equilibrium distance:\",f12.6,\" Angstrom\")", r) << '\n';
    out() << fmt("(\" Force constant:\",f10.6,\" a.u.\",f12.3,\" kJ/mol/A^2\",f12.3,\" kcal/mol/A^2\")", k,
                 k * au2kJ_A2, k * au2kcal_A2)
          << '\n';
    say("");
    say(" Information inserted into [ bonds ] of GROMACS topology file:");
    out() << fmt("(a)", "; atom_i  atom_j  functype      r0 (nm)    k (kJ/mol/nm^2)") << '\n';
    // GROMACS expects nm, so r is divided by 10, and a constant per A^2 becomes per nm^2 when
    // multiplied by 100.
    out() << fmt("(i6,3x,i6,5x,i5,4x,f12.6,3x,1p,e14.6)", a, b, 1, r / 10.0, k * au2kJ_A2 * 100.0) << '\n';
    say("");
    say(" Information inserted into $BOND of bonded_param.dat:");
    // The $BOND line gives half of k in kcal/mol/A^2, followed by the length in Angstrom.
    out() << fmt("(\" [Bond type name]\",f9.2,f9.4)", k * au2kcal_A2 * 0.5, r) << '\n';
}

void report_angle(int a, int b, int c) {
    const double k = calcangleparm(a, b, c);
    const double t = atomang(a, b, c);
    out() << fmt("(\" Equilibrium angle:\",f12.6,\" Degree\",f12.6,\" radian\")", t, t / 180.0 * pi) << '\n';
    out() << fmt("(\" Force constant:\",f10.6,\" a.u.\",f10.3,\" kJ/mol/rad^2\",f10.3,\" kcal/mol/rad^2\")", k,
                 k * au2kJ, k * au2kcal)
          << '\n';
    say("");
    say(" Information inserted into [ angles ] of GROMACS topology file:");
    out() << fmt("(a)", "; atom_i  atom_j  atom_k  functype   a0 (Deg.)   k (kJ/mol/rad^2)") << '\n';
    out() << fmt("(i6,3x,i6,3x,i6,5x,i5,4x,f10.3,4x,1p,e14.6)", a, b, c, 1, t, k * au2kJ) << '\n';
    say("");
    say(" Information inserted into $ANGLE of bonded_param.dat:");
    out() << fmt("(\" [Angle type name]\",f8.2,f8.2)", k * au2kcal * 0.5, t) << '\n';
}

void report_dih(int a, int b, int c, int d) {
    const double k = calcdihparm(a, b, c, d);
    const double p = atomdih(a, b, c, d);
    out() << fmt("(\" Equilibrium angle:\",f12.6,\" Degree\",f12.6,\" radian\")", p, p / 180.0 * pi) << '\n';
    out() << fmt("(\" Force constant:\",f10.6,\" a.u.\",f10.3,\" kJ/mol/rad^2\",f10.3,\" kcal/mol/rad^2\")", k,
                 k * au2kJ, k * au2kcal)
          << '\n';
    say("");
    say(" Information inserted into [ dihedrals ] of GROMACS topology file:");
    out() << fmt("(a)", ";  atom_i   atom_j   atom_k   atom_l  functype   d0 (Deg.)   k (kJ/mol/rad^2)") << '\n';
    // Dihedrals are written with GROMACS function type 2; bonds and angles use type 1.
    out() << fmt("(i6,3x,i6,3x,i6,3x,i6,5x,i5,4x,f10.3,4x,1p,e14.6)", a, b, c, d, 2, p, k * au2kJ) << '\n';
    say("");
    say(" Information inserted into $HARM_DIH of bonded_param.dat:");
    out() << fmt("(\" [Dihedral type name]\",f8.2,f8.2)", k * au2kcal * 0.5, p) << '\n';
}

void report_imp(int a, int b, int c, int d) {
    // Distance of atom a from the plane b-c-d, in Angstrom.
    const double e = potpledis(atompos(b), atompos(c), atompos(d), atompos(a)) * b2a;
    const double k = calcimpparm(a, b, c, d);
    out() << fmt("(\" Projection distance:\",f10.3,\" Angstrom\")", e) << '\n';
    out() << fmt("(\" Force constant:\",f10.6,\" a.u.\",f12.3,\" kJ/mol/A^2\",f12.3,\" kcal/mol/A^2\")", k,
                 k * au2kJ_A2, k * au2kcal_A2)
          << '\n';
}

}  // namespace

void genparm_inter() {
    warn_unknown_method();
    while (true) {
        prompt();
        const std::string line = con().line("the term to derive", 200);
        // Any 'q' anywhere in the line, even among numbers, ends the loop.
        if (line.find('q') != std::string::npos) return;
        const std::string_view body = rtrim(line);
        // The comma count picks the kind: 1 bond, 2 angle, 3 dihedral or improper.
        const int ncomma = static_cast<int>(std::count(body.begin(), body.end(), ','));
        if (ncomma < 1 || ncomma > 3) {
            say(" Error: Unable to recognize your input");
            continue;
        }
        std::vector<int> at;
        const Parse r = parse_term(line, ncomma, at);
        if (r == Parse::Exceeded) {
            say(" Error: The index you inputted exceeded upper limit!");
            continue;
        }
        if (r == Parse::Unrecognized) {
            say(" Error: Unable to recognize your input");
            continue;
        }
        if (ncomma == 1) report_bond(at[0], at[1]);
        else if (ncomma == 2) report_angle(at[0], at[1], at[2]);
        else if (line.find('i') != std::string::npos) report_imp(at[0], at[1], at[2], at[3]);
        else report_dih(at[0], at[1], at[2], at[3]);
    }
}

void genparm_all(OutText& o) {
    const State& s = st();
    warn_unknown_method();
    // The console shows each line as it is made, among the messages of the derivation.
    const auto shown = [&o] {
        // With an output file the lines accumulate in o; with none, each line goes straight to the
        // console and o is reset so it is not printed twice.
        if (!o.file().empty()) return;
        out() << o.str();
        o = OutText();
    };
    const auto put = [&](const Formatted& f) {
        o.line(f);
        shown();
    };
    const auto heading = [&](const std::string& t) {
        o.text(t + "\n");
        shown();
    };

    // Bonds, angles and dihedrals are listed in the order held in the state; impropers are not
    // part of this report.
    put(fmt("(\" Number of bonds:\",i8)", s.nbond()));
    if (s.nbond() > 0) {
        heading("    #           Atoms          Length (A)      k (kJ/mol/A^2     kcal/mol/A^2)");
        for (int n = 1; n <= s.nbond(); ++n) {
            const int a = s.bond[n][0], b = s.bond[n][1];
            const double r = atomdist(a, b);
            const double k = calcbondparm(a, b);
            put(fmt("(i6,3x,i6,a,i6,a,f16.6,3x,f15.3,2x,f15.3)", n, a, sym(a), b, sym(b), r * b2a, k * au2kJ_A2,
                    k * au2kcal_A2));
        }
    }
    // A blank line separates the sections; none follows the dihedral section.
    heading("");

    put(fmt("(\" Number of angles:\",i8)", s.nangle()));
    if (s.nangle() > 0) {
        heading("    #           Atoms            Angle (Deg.)   k (kJ/mol/rad^2  kcal/mol/rad^2)");
        for (int n = 1; n <= s.nangle(); ++n) {
            const int a = s.angle[n][0], b = s.angle[n][1], c = s.angle[n][2];
            const double t = atomang(a, b, c);
            const double k = calcangleparm(a, b, c);
            put(fmt("(i6,i6,a,i6,a,i6,a,f14.4,3x,f15.3,1x,f15.3)", n, a, sym(a), b, sym(b), c, sym(c), t, k * au2kJ,
                    k * au2kcal));
        }
    }
    heading("");

    put(fmt("(\" Number of dihedrals:\",i8)", s.ndih()));
    if (s.ndih() > 0) {
        heading("    #              Atoms               Dih. (Deg.)  k (kJ/mol/rad^2 kcal/mol/rad^2)");
        for (int n = 1; n <= s.ndih(); ++n) {
            const int a = s.dih[n][0], b = s.dih[n][1], c = s.dih[n][2], d = s.dih[n][3];
            const double p = atomdih(a, b, c, d);
            const double k = calcdihparm(a, b, c, d);
            put(fmt("(i6,i6,a,i6,a,i6,a,i6,a,f12.4,1x,f15.3,f15.3)", n, a, sym(a), b, sym(b), c, sym(c), d, sym(d),
                    p, k * au2kJ, k * au2kcal));
        }
    }
}

}  // namespace varnok
