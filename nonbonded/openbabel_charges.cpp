/*
 * Runs OpenBabel for MMFF94 charges and reads them from its molecule report. mmff94_charges builds
 * a shell command that sends the report to OpenBabel_out.txt and OpenBabel_err.txt, runs it and
 * passes the report to read_molreport. read_molreport fills a temporary vector and moves it into q
 * only after every atom line has passed. The state's charges and iatmchg change only on success,
 * and only then are both files deleted.
 */
#include "nonbonded/openbabel_charges.hpp"

#include "core/console.hpp"
#include "core/errors.hpp"
#include "core/format.hpp"
#include "core/listread.hpp"
#include "core/shell.hpp"
#include "core/state.hpp"
#include "core/text.hpp"
#include "core/textfile.hpp"
#include "nonbonded/charge_command.hpp"
#include "nonbonded/charge_field.hpp"
#include "nonbonded/charge_listing.hpp"

namespace varnok {

namespace {

const char* const reportname = "OpenBabel_out.txt";
// OpenBabel's own messages ("1 molecule converted") go here, so that they
// never land inside an atom line of the report.
const char* const errname = "OpenBabel_err.txt";

// substr clamps on short lines, so a line under five characters simply fails the test.
bool starts_with_atom(std::string_view line) { return line.substr(0, 5) == "ATOM:"; }

}  // namespace

bool read_molreport(const std::string& path, std::vector<double>& q, std::string& why) {
    why.clear();
    TextFile f(path);
    // Locates the first line containing the label; the loop below reads that line and keeps
    // searching from there until one actually begins with it.
    bool found = loclabel(f, "ATOM:");
    std::string line;
    // The label may also stand inside another line (a title); the atom lines
    // are the ones that begin with it.
    while (found) {
        f.next_line(line);
        if (starts_with_atom(line)) {
            // Puts the matching line back so the atom loop reads it as atom 1.
            f.backspace();
            break;
        }
        found = loclabel(f, "ATOM:", false);
    }
    if (!found) return false;

    const int n = st().ncenter();
    std::vector<double> v(static_cast<std::size_t>(n), 0.0);
    for (int i = 1; i <= n; ++i) {
        if (!f.next_line(line)) {
            why = path + " ends before the \"ATOM:\" line of atom " + std::to_string(i);
            return false;
        }
        if (line.size() > 200) line.resize(200);
        // With no ":" the position npos + 1 wraps to 0 and rest is the whole line; such a line
        // then fails the prefix check below.
        std::size_t colon = line.rfind(':');
        std::string_view rest = std::string_view(line).substr(colon + 1);
        double charge = 0;
        ListReader r(rest, "the charge of atom " + std::to_string(i), f.where(), ListReader::Mode::Guarded);
        try {
            r >> charge;
        } catch (const InputError& e) {   // a number too large for a double
            why = e.what();
            return false;
        }
        // The charge has to be the only item after the last colon of a line that begins with
        // "ATOM:".
        if (!starts_with_atom(line) || !r.ok() || r.ended() || count_items(rest) != 1) {
            why = f.where() + " is not the \"ATOM:\" line with the charge of atom " + std::to_string(i);
            return false;
        }
        why = charge_fault(charge, i, f.where());
        if (!why.empty()) return false;
        v[static_cast<std::size_t>(i - 1)] = charge;
    }
    q = std::move(v);
    return true;
}

void mmff94_charges() {
    State& s = st();
    // Checks the configured executable before anything is written or run.
    if (!file_exists(s.set.openbabel_cmd)) {
        say(" Error: Unable to find OpenBabel executable file! Please properly set \"OpenBabel_cmd\" in varnok.ini file");
        return;
    }
    // Standard error goes to its own file so its messages cannot interleave with atom lines in the
    // report.
    std::string cmd = command_program(s.set.openbabel_cmd) + " " + shell_path_arg(rtrim(s.geomfilepath)) +
                      " -omolreport --partialcharge MMFF94 > " + reportname + " 2> " + errname;
    out() << fmt("(\" Running: \",a)", cmd) << '\n';
    run_shell(cmd);

    std::vector<double> q;
    std::string why;
    if (!read_molreport(reportname, q, why)) {
        say("");
        say(" Error: Calculation of MMFF94 atomic charges was failed! Perhaps there are elements or bonding not supported by MMFF94, or OpenBabel was not properly installed. To gain more information, check \"OpenBabel_out.txt\" in current folder");
        if (!why.empty()) say(" The report is incomplete: " + why);
        say(" Messages of OpenBabel itself are in \"" + std::string(errname) + "\"");
        return;
    }
    for (int i = 1; i <= s.ncenter(); ++i) s.a[i].charge = q[static_cast<std::size_t>(i - 1)];
    // Reached only on success, so a failed run leaves both files for inspection.
    delfile({reportname, errname});
    s.iatmchg = 4;
    say("");
    say(" Calculation is successful. Current atom charges:");
    show_charges();
}

}  // namespace varnok
