/*
 * Drives Orbisk without interaction to get EEM or Gasteiger charges. orbisk_charges checks its
 * preconditions and moves any earlier result file aside. It then writes an answer script, feeds it
 * to Orbisk's standard input with all output discarded, and parses the .chg file Orbisk leaves
 * with read_orbisk_result. The charges are copied and the script and result deleted only when
 * every line parses, and iatmchg is set last.
 */
#include "nonbonded/orbisk.hpp"

#include <filesystem>

#include "core/console.hpp"
#include "core/errors.hpp"
#include "core/format.hpp"
#include "core/listread.hpp"
#include "core/output/outputs.hpp"
#include "core/shell.hpp"
#include "core/state.hpp"
#include "core/text.hpp"
#include "core/textfile.hpp"
#include "nonbonded/charge_command.hpp"
#include "nonbonded/charge_field.hpp"
#include "nonbonded/charge_listing.hpp"

namespace varnok {

namespace {

const char* const inputname = "Orbisk_input.txt";

// Writes the script of answers Orbisk reads from standard input: num puts one integer per line in
// a 12-wide field, letter puts one letter per line, and each kind has its own fixed sequence.
void write_answers(OrbiskCharge kind) {
    write_file(inputname, [kind](OutText& o) {
        auto num = [&](int v) { o.line(fmt("(i12)", v)); };
        auto letter = [&](const char* c) { o.text(std::string(c) + "\n"); };
        if (kind == OrbiskCharge::EEM) {
            num(7); num(17); num(0); letter("y"); num(-1); num(0); letter("q");
        } else {
            num(7); num(19); letter("y"); num(0); letter("q");
        }
    });
}

// A result left by an earlier run must not be taken for this one's.
bool move_old_result(const std::string& chgname) {
    // Nothing to move when no earlier result exists.
    if (!std::filesystem::exists(chgname)) return true;
    std::string bak = chgname + ".bak";
    std::error_code ec;
    // The error_code overload reports a failed rename instead of throwing.
    std::filesystem::rename(chgname, bak, ec);
    // Stopping here keeps a stale file from being read as this run's result.
    if (ec) {
        say(" Error: Unable to rename the existing " + chgname + " to " + bak +
            ", it would be mistaken for the result of this calculation");
        return false;
    }
    say(" Note: " + chgname + " already exists in current folder, it has been renamed to " + bak);
    return true;
}

void say_failure(OrbiskCharge kind) {
    say("");
    if (kind == OrbiskCharge::EEM)
        say(" Error: Calculation of EEM atomic charges was failed! Perhaps because there are bonding types or elements that not supported by default EEM parameters in Orbisk");
    else
        say(" Error: Calculation of Gasteiger atomic charges was failed! Perhaps because there are elements not supported by Gasteiger method");
}

}  // namespace

bool read_orbisk_result(const std::string& path, std::vector<double>& q, std::string& why) {
    TextFile f(path);
    const int n = st().ncenter();
    std::vector<double> v(static_cast<std::size_t>(n), 0.0);
    std::string line;
    for (int i = 1; i <= n; ++i) {
        if (!f.next_line(line)) {
            // Example: a 3-line file for a 5-atom system reports "ends after 3 lines, but the
            // system has 5 atoms".
            why = path + " ends after " + std::to_string(i - 1) + " lines, but the system has " + std::to_string(n) +
                  " atoms";
            return false;
        }
        std::string w;
        double charge = 0;
        ListReader r(line, "the charge of atom " + std::to_string(i), f.where(), ListReader::Mode::Guarded);
        try {
            // The first four items (element and x, y, z) are read into w and discarded; the fifth
            // is the charge.
            r >> w >> w >> w >> w >> charge;
        } catch (const InputError& e) {   // a number too large for a double
            why = e.what();
            return false;
        }
        if (!r.ok() || r.ended()) {
            why = "no element, coordinates and charge of atom " + std::to_string(i) + " in " + f.where();
            return false;
        }
        why = charge_fault(charge, i, f.where());
        if (!why.empty()) return false;
        v[static_cast<std::size_t>(i - 1)] = charge;
    }
    q = std::move(v);
    return true;
}

void orbisk_charges(OrbiskCharge kind) {
    State& s = st();
    // EEM needs ifiletype 1, the input type the message names as .mol2; Gasteiger has no such
    // check.
    if (kind == OrbiskCharge::EEM && s.ifiletype != 1) {
        say(" Error: This option can only be used when .mol2 is used as input file!");
        say(" Press ENTER button to return");
        con().pause();
        return;
    }
    if (!file_exists(s.set.orbisk_cmd)) {
        say(" Error: Unable to find Orbisk executable file! Please properly set \"Orbisk_cmd\" in varnok.ini file");
        return;
    }
    // The result is expected under the structure's stem plus .chg in the working folder.
    const std::string chgname = path2filename(s.geomfilepath) + ".chg";
    if (!move_old_result(chgname)) return;
    write_answers(kind);

    std::string cmd = command_program(s.set.orbisk_cmd) + " " + shell_path_arg(rtrim(s.geomfilepath));
    // isys 1 discards output to NUL; any other value uses /dev/null.
    if (isys == 1) cmd += " < Orbisk_input.txt > NUL 2> NUL";
    else cmd += " < Orbisk_input.txt > /dev/null 2>&1";
    out() << fmt("(\" Running: \",a)", cmd) << '\n';
    run_shell(cmd);

    // A missing result file is the only sign of failure Orbisk gives here, since its output is
    // discarded.
    if (!file_exists(chgname)) {
        say_failure(kind);
        return;
    }
    std::vector<double> q;
    std::string why;
    if (!read_orbisk_result(chgname, q, why)) {
        say_failure(kind);
        say(" The result file is incomplete: " + why);
        return;
    }
    for (int i = 1; i <= s.ncenter(); ++i) s.a[i].charge = q[static_cast<std::size_t>(i - 1)];
    delfile({inputname, chgname});
    say("");
    say(" Calculation is successful. Current atomic charges:");
    show_charges();
    s.iatmchg = kind == OrbiskCharge::EEM ? 2 : 3;
}

}  // namespace varnok
