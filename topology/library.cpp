#include "topology/library.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <string_view>

#include "core/console.hpp"
#include "core/data_number.hpp"
#include "core/errors.hpp"
#include "core/format.hpp"
#include "core/listread.hpp"
#include "core/state.hpp"
#include "core/text.hpp"
#include "core/textfile.hpp"
#include "core/units.hpp"

namespace varnok {

namespace {

constexpr std::size_t maxlinelen = 200;
constexpr std::size_t maxnamelen = 10;

// The narrowest field that each stored value gets in the .itp and .rtp writers.
constexpr std::string_view force_field = "(1p,e14.6)";     // bond, angle and harmonic dihedral k
constexpr std::string_view length_field = "(f12.6)";       // bond r0, nm
constexpr std::string_view angle_field = "(f8.3)";         // angle a0 (.rtp)
constexpr std::string_view barrier_field = "(f10.5)";      // periodic dihedral and improper kd
constexpr std::string_view phase_field = "(f9.3)";         // periodic dihedral and improper phase (.rtp)
constexpr std::string_view harm_angle_field = "(f10.3)";   // harmonic dihedral p0 (.itp)
constexpr std::string_view pn_field = "(i4)";              // pn right after kd (.rtp)

// Generations handed out so far in this process, so that a load never reuses
// the number of an earlier library (also after the state was reset).
int last_generation = 0;

// One data line of a section, ready for the free-format read.
struct DataLine {
    std::string text;
    std::string where;   // file and line, for messages
    std::string what;    // "a $BOND line of bonded_param.dat"
};

// Every "-" of the line becomes a blank.
void blank_all_hyphens(std::string& s) { std::replace(s.begin(), s.end(), '-', ' '); }

// A "-" separates type names only until the fourth name is complete (the
// hyphen right after it included); the rest of the line, with the signs of its
// numbers, stays as written.
void blank_name_hyphens(std::string& s) {
    int done = 0;
    bool inword = false;
    for (char& c : s) {
        if (done == 4) break;
        if (c == '-') {
            c = ' ';
            if (inword) ++done;
            inword = false;
        } else if (c == ' ' || c == '\t' || c == ',' || c == '/') {
            if (inword) ++done;
            inword = false;
        } else {
            inword = true;
        }
    }
}

std::string cut_name(const std::string& word) {
    return std::string(rtrim(std::string_view(word).substr(0, std::min(word.size(), maxnamelen))));
}

[[noreturn]] void bad_line(const DataLine& d, const std::string& why) {
    throw InputError(why + " in " + d.what + " (" + d.where + ")");
}

// Reads the items of a data line in order. Every item must be there: a line
// that a "/" cuts short, or an empty item between two commas, is an error.
class LineItems {
public:
    LineItems(const DataLine& d, int nitems) : d_(d), r_(d.text, d.what, d.where) {
        if (count_items(d.text) < nitems) bad_line(d, "too few items (" + std::to_string(nitems) + " needed)");
    }
    std::string name() {
        std::string w;
        r_ >> w;
        if (w.empty()) bad_line(d_, "an empty type name");
        return cut_name(w);
    }
    double real() {
        double v = std::nan("");
        r_ >> v;
        if (std::isnan(v)) bad_line(d_, "an empty item or NaN");
        return v;
    }
    // A real in its stored unit (convert), refused when it or the stored value
    // is not finite or the value's output field cannot hold it.
    template <class Convert>
    double real(Convert convert, std::string_view field) {
        const double v = real();
        return checked(v, convert(v), field);
    }
    double real(std::string_view field) { return real([](double v) { return v; }, field); }
    int integer() {
        int v = INT_MIN;
        r_ >> v;
        if (v == INT_MIN) bad_line(d_, "an empty item");
        return v;
    }
    // A periodicity: the real truncated toward zero. The value stored from it
    // (its absolute value when absolute is set) goes right after kd in the writers.
    int periodicity(bool absolute) {
        const double v = real();
        if (!std::isfinite(v)) checked(v, v, pn_field);
        if (!(std::fabs(v) < 2147483647.0)) bad_line(d_, "a periodicity out of range");
        const int pn = static_cast<int>(std::trunc(v));
        checked(v, absolute ? std::abs(pn) : pn, pn_field, true);
        return pn;
    }

private:
    double checked(double read, double value, std::string_view field, bool blank_before = false) {
        const std::string fault = number_fault(read, value, field, blank_before);
        if (!fault.empty()) bad_line(d_, fault);
        return value;
    }

    const DataLine& d_;
    ListReader r_;
};

// Finds the section's label line and hands each data line after it to
// on_line, up to the end line (a blank line or one holding "$").
template <class OnLine>
void read_section(TextFile& f, const std::string& label, void (*hyphens)(std::string&), OnLine on_line) {
    if (!loclabel(f, label))
        fatal_stop({" Error: Unable to find " + label + " field in bonded_param.dat!", " Press ENTER button to exit program"});
    std::string line;
    f.next_line(line);   // the label line
    const std::string what = "a " + label + " line of bonded_param.dat";
    for (;;) {
        if (!f.next_line(line))
            throw InputError("end of file in the " + label +
                             " section of bonded_param.dat, which must end with a blank line or a line holding \"$\" (" +
                             f.where() + ")");
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > maxlinelen) line.resize(maxlinelen);
        if (line.find('$') != std::string::npos || rtrim(line).empty()) return;
        if (line[0] == ';') continue;
        hyphens(line);
        on_line(DataLine{line, f.where(), what});
    }
}

}  // namespace

void loadbonded_param(const std::string& path) {
    say("");
    say(" Prebuilt bonded parameters will be used, loading bonded_param.dat in current folder...");
    TextFile f(path);
    FFLibrary lib;

    read_section(f, "$BOND", blank_all_hyphens, [&](const DataLine& d) {
        LineItems it(d, 4);
        FFBond b;
        b.name[0] = it.name();
        b.name[1] = it.name();
        // kcal/mol/A^2, half -> kJ/mol/nm^2; A -> nm
        b.k = it.real([](double k) { return k * units::cal2J * 100.0 * 2.0; }, force_field);
        b.r0 = it.real([](double r) { return r / 10.0; }, length_field);
        lib.bond.push_back(b);
    });

    read_section(f, "$ANGLE", blank_all_hyphens, [&](const DataLine& d) {
        LineItems it(d, 5);
        FFAng a;
        for (auto& n : a.name) n = it.name();
        // kcal/mol/rad^2, half -> kJ/mol/rad^2
        a.k = it.real([](double k) { return k * units::cal2J * 2.0; }, force_field);
        a.a0 = it.real(angle_field);
        lib.ang.push_back(a);
    });

    // A line whose truncated PN is 0 or less goes on in the next line's term.
    bool newentry = true;
    read_section(f, "$DIHEDRAL", blank_name_hyphens, [&](const DataLine& d) {
        LineItems it(d, 8);
        if (newentry) {
            lib.dih.push_back(FFDih{});
            lib.dih[lib.dih.size()].nterm = 1;
        } else {
            FFDih& prev = lib.dih[lib.dih.size()];
            if (prev.nterm == maxdihterm)
                bad_line(d, "a term beyond the " + std::to_string(maxdihterm) + " terms of one dihedral entry");
            ++prev.nterm;
        }
        FFDih& e = lib.dih[lib.dih.size()];
        const std::size_t t = static_cast<std::size_t>(e.nterm - 1);
        for (auto& n : e.name) n = it.name();
        const int idivf = it.integer();
        if (idivf == 0) bad_line(d, "an IDIVF of 0");
        // kcal/mol -> kJ/mol
        e.kd[t] = it.real([&](double pk) { return pk / idivf * units::cal2J; }, barrier_field);
        e.p0[t] = it.real(phase_field);
        const int pn = it.periodicity(true);
        e.pn[t] = std::abs(pn);
        newentry = pn > 0;
    });
    lib.nperiodic = lib.dih.size();

    read_section(f, "$HARM_DIH", blank_name_hyphens, [&](const DataLine& d) {
        LineItems it(d, 6);
        FFDih e;
        for (auto& n : e.name) n = it.name();
        e.nterm = -1;
        // kcal/mol/rad^2, half -> kJ/mol/rad^2
        e.kd[0] = it.real([](double k) { return k * units::cal2J * 2.0; }, force_field);
        e.p0[0] = it.real(harm_angle_field);
        e.pn[0] = 0;
        lib.dih.push_back(e);
    });

    read_section(f, "$IMPROPER", blank_name_hyphens, [&](const DataLine& d) {
        LineItems it(d, 7);
        FFImp m;
        for (auto& n : m.name) n = it.name();
        m.kd = it.real([](double pk) { return pk * units::cal2J; }, barrier_field);   // kcal/mol -> kJ/mol
        m.p0 = it.real(phase_field);
        m.pn = it.periodicity(false);
        lib.imp.push_back(m);
    });

    State& s = st();
    lib.generation = std::max(last_generation, s.ff.generation) + 1;
    last_generation = lib.generation;
    const int nharm = lib.dih.size() - lib.nperiodic;
    s.ff = std::move(lib);

    say(" Done! Totally loaded:");
    say(fmt("(i6,a)", s.ff.bond.size(), " bond parameters"));
    say(fmt("(i6,a)", s.ff.ang.size(), " angle parameters"));
    say(fmt("(i6,a)", s.ff.nperiodic, " rotatable dihedral parameters"));
    say(fmt("(i6,a)", nharm, " harmonic dihedral parameters"));
    say(fmt("(i6,a)", s.ff.imp.size(), " improper parameters"));
}

}  // namespace varnok
