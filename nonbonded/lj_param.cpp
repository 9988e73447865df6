/*
 * Turns the LJ_param.dat table into per-atom LJ parameters and descriptions. data_lines reduces
 * the file to its data lines once per call. refresh_meaning and lj_step each index the first line
 * of every type name in a map whose emplace keeps the earliest line, then look up each atom's
 * right-trimmed atmtype. lj_step converts Rstar and the kcal/mol depth into sigma (nm) and epsilon
 * (kJ/mol) with lj_convert, and a line can be matched only if both results fit the [ atomtypes ]
 * field format.
 */
#include "nonbonded/lj_param.hpp"

#include <unordered_map>
#include <vector>

#include "core/console.hpp"
#include "core/data_number.hpp"
#include "core/elements.hpp"
#include "core/errors.hpp"
#include "core/format.hpp"
#include "core/listread.hpp"
#include "core/state.hpp"
#include "core/text.hpp"
#include "core/textfile.hpp"
#include "core/units.hpp"

namespace varnok {

namespace {

// 2^(1/6), the ratio of the LJ minimum distance to sigma.
constexpr double sixth_root_of_2 = 1.122462048309373;
constexpr std::size_t maxlinelen = 200;
constexpr std::size_t maxnamelen = 80;

struct DataLine {
    std::string text;    // first 200 characters, without a trailing carriage return
    std::string where;   // file and line, for messages
};

// The data lines of the file in order: comment lines (";" in column 1) and
// blank lines are left out.
std::vector<DataLine> data_lines(const std::string& path) {
    TextFile f(path);
    std::vector<DataLine> lines;
    std::string line;
    while (f.next_line(line)) {
        // Dropping a Windows carriage return keeps it out of names and descriptions.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > maxlinelen) line.resize(maxlinelen);
        // Whitespace-only lines are skipped first; a comment needs ";" in column 1, so an indented
        // ";" line counts as data.
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        if (line[0] == ';') continue;
        lines.push_back({line, f.where()});
    }
    return lines;
}

// Truncates to 80 characters and right-trims, matching how atom types are trimmed before lookup.
std::string cut_name(std::string name) {
    if (name.size() > maxnamelen) name.resize(maxnamelen);
    return std::string(rtrim(name));
}

std::string what_of(const DataLine& d) { return "the LJ parameters in " + d.where; }

// sigma and epsilon go to [ atomtypes ] as (1p,e14.6).
constexpr std::string_view lj_field = "(1p,e14.6)";

}  // namespace

// Example: eps 0.1 kcal/mol gives 0.4184 kJ/mol; rmin 4.0 Angstrom gives 4.0 / 1.122462 / 10 =
// 0.35636 nm.
void lj_convert(double eps_kcal, double rmin, double& eps_kj, double& sigma) {
    eps_kj = eps_kcal * units::cal2J;
    sigma = rmin / sixth_root_of_2 / 10.0;
}

void refresh_meaning(Vec1<std::string>& meaning, const std::string& path) {
    const State& s = st();
    auto lines = data_lines(path);
    // First line of every name, reading only the first item.
    std::unordered_map<std::string, std::size_t> first;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        std::string name;
        // In guarded mode a line whose first item cannot be read is skipped instead of stopping
        // the whole refresh.
        ListReader r(lines[k].text, what_of(lines[k]), ListReader::Mode::Guarded);
        r >> name;
        if (!r.ok()) continue;
        // emplace never overwrites, so only the first line of a name counts.
        first.emplace(cut_name(name), k);
    }
    meaning.assign(s.ncenter(), "Unknown");
    for (int i = 1; i <= s.ncenter(); ++i) {
        auto it = first.find(std::string(rtrim(s.a[i].atmtype)));
        if (it == first.end()) continue;
        const std::string& text = lines[it->second].text;
        // Column-1 comments are already gone, so a ";" here starts the description; a line without
        // one leaves "Unknown".
        std::size_t semi = text.find(';');
        if (semi != std::string::npos) meaning[i] = std::string(rtrim(text.substr(semi + 1)));
    }
}

bool lj_step(const std::string& path) {
    State& s = st();
    auto lines = data_lines(path);

    // Each data line is read once; its values are those a reader scanning
    // from the top would get (a "/" leaves the previous line's values).
    struct Entry {
        double rstar = 0, eps = 0;
        bool ok = false;
        std::string fault;   // the message for a line whose numbers are refused
    };
    std::vector<Entry> entries(lines.size());
    std::unordered_map<std::string, std::size_t> first;
    // lines.size() means no refused line has been seen.
    std::size_t first_bad = lines.size();
    // Declared outside the loop, so a "/" or a short line also keeps the previous line's name.
    std::string name;
    double rstar = 0, eps = 0;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        Entry& en = entries[k];
        ListReader r(lines[k].text, "the LJ parameters", lines[k].where, ListReader::Mode::Guarded);
        try {
            r >> name >> rstar >> eps;
        } catch (const InputError& e) {   // a number too large for a double
            en.fault = e.what();
        }
        en.rstar = rstar;
        en.eps = eps;
        if (r.ok() && en.fault.empty()) {
            double e_kj = 0, sigma = 0;
            // Rstar is half the minimum distance, so Rmin is twice it.
            lj_convert(eps, 2.0 * rstar, e_kj, sigma);
            // Each value must be representable in the (1p,e14.6) field; the sigma check runs first
            // and its fault wins.
            std::string fault = number_fault(rstar, sigma, lj_field);
            if (fault.empty()) fault = number_fault(eps, e_kj, lj_field);
            if (!fault.empty()) en.fault = fault + " in the LJ parameters (" + lines[k].where + ")";
            en.ok = en.fault.empty();
        }
        if (!en.ok) {
            // Refused lines are never indexed, and only the earliest one is remembered.
            if (first_bad == lines.size()) first_bad = k;
            continue;
        }
        first.emplace(cut_name(name), k);
    }
    // A stored fault is thrown as is; otherwise the line is read again without the guard so the
    // reader reports its own error, with the generic message as the fallback if that read raises
    // nothing.
    auto stop_at_bad_line = [&]() {
        const DataLine& d = lines[first_bad];
        const std::string& fault = entries[first_bad].fault;
        if (!fault.empty()) throw InputError(fault);
        std::string n;
        double x = 0, y = 0;
        ListReader(d.text, what_of(d)) >> n >> x >> y;
        throw InputError("Unable to read " + what_of(d));
    };

    for (int i = 1; i <= s.ncenter(); ++i) {
        AtomRec& at = s.a[i];
        auto it = first.find(std::string(rtrim(at.atmtype)));
        // A match lying after the first refused line counts as not found; a type with no line at
        // all becomes an input error whenever any refused line exists.
        if (it == first.end() || it->second > first_bad) {
            if (first_bad < lines.size()) stop_at_bad_line();
            say(fmt("(\" Error: Unable to find LJ parameter for atom\",i6,a,\" with type \",a,\"!\")", i,
                    std::string(ind2name[static_cast<std::size_t>(at.index)]), fixlen(at.atmtype, 10)));
            say(" Please modify your assignment or LJ_param.dat file");
            say(" Press ENTER button to continue");
            con().pause();
            return false;
        }
        const Entry& e = entries[it->second];
        lj_convert(e.eps, 2.0 * e.rstar, at.epsilon, at.sigma);
    }
    say(fmt("(/,a)", " Well, LJ parameters of all atoms can be found in LJ_param.dat. Now we go to next stage"));
    return true;
}

}  // namespace varnok
