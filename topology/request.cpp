/*
 * Runs one topology request. It first assigns atom types through a hook and asks for a
 * bonded-parameter mode, then runs only the preparation steps that mode's rule turns on:
 * rigid-region selection, the Hessian step and the library load. Next it asks for output paths and
 * refuses any two outputs that name one file. It then writes either one .rtp file or a .top/.itp
 * pair into an Outputs set that is committed only after all writers have run. Mode 0 returns
 * before anything further is asked or written.
 */
#include "topology/request.hpp"

#include <string>
#include <vector>

#include "core/console.hpp"
#include "core/errors.hpp"
#include "core/format.hpp"
#include "core/hooks.hpp"
#include "core/listread.hpp"
#include "core/menu.hpp"
#include "core/output/outputs.hpp"
#include "core/output/target.hpp"
#include "core/state.hpp"
#include "core/text.hpp"
#include "topology/library.hpp"
#include "topology/mode_table.hpp"
#include "topology/top.hpp"
#include "topology/writer.hpp"

namespace varnok {

namespace {

int ask_mode(int itype) {
    const std::string m = method_name(st().k_method);
    say("");
    say(itype == 1 ? " How to generate bonded parameters for the topology file?"
                   : " How to generate bonded parameters for the rtp file?");
    say(" Note: \"prebuilt\" parameters in this context refer to those in bonded_param.dat");
    say(" 0 Return");
    say(" 1 Without bonded parameters");
    say(" 2 All bonded parameters are determined by " + m + " method");
    say(" 3 Prebuilt bonded parameters if possible, missing ones are supplemented by " + m + " method");
    say(" 4 Same as option 3, but missing ones are arbitrarily guessed");
    say(" 5 Bonded parameters related to selected atoms (usually rigid region) are determined by " + m +
        " method, others use prebuilt bonded parameters, then missing ones are supplemented by " + m + " method");
    say(" 6 Same as option 5, but missing ones are arbitrarily guessed");
    say(" 7 All bond and angle parameters are determined by " + m +
        " method, others use prebuilt bonded parameters, then missing ones are supplemented by " + m + " method");
    int imode = read_int("the bonded-parameter mode");
    // The prompt repeats until the number is between 0 and 7, so mode_rule later gets a valid mode
    // whenever the request goes on.
    while (imode < 0 || imode > 7) {
        say(" Error: Unable to recognize your input");
        imode = read_int("the bonded-parameter mode");
    }
    return imode;
}

void read_rigid_region() {
    State& s = st();
    const std::string m = method_name(s.k_method);
    // The region is reset on each call, so a selection from an earlier request never carries over.
    s.rigidatm.clear();
    s.nrigidatm = 0;
    say(" Now input indices to select a batch of atoms, e.g. 2,3,7-15,20. Usually they constitute the region you "
        "want to keep rigid");
    say(" Note: Parameters of the following terms are always determined by " + m + " method");
    say(" Bond and angle terms: If any atom is in the region");
    say(" Dihedrals terms: If both two center atoms are in the region");
    std::string line = con().line("the atom indices of the rigid region", 2000);
    s.nrigidatm = str2arr_count(line);
    for (int i : str2arr_upto(line, s.ncenter())) s.rigidatm.push_back(i);
    say(fmt("(i6,\" atoms are selected\")", s.nrigidatm));
}

// One output path: blank takes the default name in the working folder.
std::string ask_path(const std::string& what, const std::string& fallback) {
    std::string p = con().path(what);
    // Blank input gives the default name, which has no folder part and so lands in the working
    // folder.
    return p.empty() ? fallback : p;
}

// The .itp path: the .top names it in double quotes, so it cannot hold one.
std::string ask_itp_path(const std::string& fallback) {
    while (true) {
        std::string p = ask_path("the path of the .itp file", fallback);
        // The prompt repeats until the path holds no double quote.
        if (p.find('"') == std::string::npos) return p;
        say(" Error: The .itp path cannot hold a double quote, since the .top includes it in double quotes; input "
            "again");
    }
}

struct Output {
    const char* what;
    std::string path;
};

// Two outputs of one request must not name one file: the later would
// silently replace the earlier. Refused before anything is written.
void refuse_shared_paths(const std::vector<Output>& outs) {
    // Every pair is compared once, and the first shared file throws OutputError before any output
    // is added or written.
    for (std::size_t i = 0; i < outs.size(); ++i)
        for (std::size_t j = i + 1; j < outs.size(); ++j)
            if (same_output_file(outs[i].path, outs[j].path))
                throw OutputError(std::string("The ") + outs[i].what + " " + outs[i].path + " and the " +
                                  outs[j].what + " " + outs[j].path + " are the same file, nothing was written");
}

}  // namespace

void topology_request(int itype) {
    State& s = st();
    call_hook(hooks().assign_atomtype_lj);
    const int imode = ask_mode(itype);
    if (imode == 0) return;
    // imode is between 1 and 7 here, so mode_rule returns a rule and the dereference is valid.
    const ModeRule& rule = *mode_rule(imode);
    // All preparation ends before any path is asked, so a failure in the Hessian step or the
    // library load leaves no output behind.
    if (rule.rigid) read_rigid_region();
    if (rule.hessian) hessian_step();
    if (rule.library) loadbonded_param();
    const std::string stem = path2filename(s.geomfilepath);
    note_molecule_name();
    if (itype == 2) {
        say("");
        say(" Input the path of the outputted .rtp file, e.g. D:\\ORB\\Sela_Varkon.rtp");
        say(" If you press ENTER button directly, " + stem + ".rtp will be outputted to current folder");
        s.rtpfilepath = ask_path("the path of the .rtp file", stem + ".rtp");
        // The statistics file is written only in modes that run the Hessian step, so only then can
        // it clash with the .rtp path.
        if (rule.hessian) refuse_shared_paths({{".rtp file", s.rtpfilepath}, {"statistics file", ffderiv_file}});
        Outputs out;
        // outitprtp reports whether statistics were produced, and the notice is printed only after
        // commit has replaced the files.
        const bool stats = outitprtp(out.add(s.rtpfilepath), out, imode, 2);
        out.commit();
        if (stats) say_ffderiv_written();
        say(" Outputting finished!");
    } else {
        say("");
        say(" Input the path of the outputted main topology file, e.g. D:\\Sela_Varkon.top");
        say(" If you press ENTER button directly, " + stem + ".top will be outputted to current folder");
        s.topfilepath = ask_path("the path of the .top file", stem + ".top");
        say(" Input the path of outputted included topology file, e.g. D:\\Sela_Varkon.itp");
        say(" If you press ENTER button directly, " + stem + ".itp will be outputted to current folder");
        s.itpfilepath = ask_itp_path(stem + ".itp");
        std::vector<Output> outs = {{".top file", s.topfilepath}, {".itp file", s.itpfilepath}};
        if (rule.hessian) outs.push_back({"statistics file", ffderiv_file});
        refuse_shared_paths(outs);
        include_path(s.topfilepath, s.itpfilepath);   // refused before anything is written
        // The .top includes the .itp: both replace their targets, or neither.
        say(" Generating .top file...");
        Outputs out;
        // Both targets are added to one Outputs, and the single commit below replaces them
        // together.
        outtop(out.add(s.topfilepath));
        say(" Generating .itp file...");
        const bool stats = outitprtp(out.add(s.itpfilepath), out, imode, 1);
        out.commit();
        if (stats) say_ffderiv_written();
        say("");
        say(" Outputting finished!");
    }
    // The charge reminder appears only when iatmchg is 0.
    if (s.iatmchg == 0)
        say(" Do not forget to manually fill proper atomic charges into [ atoms ] field. Using Orbisk "
            "(https://varnok.example.org/orbisk) to calculate RESP or RESP2(0.5) charges is strongly recommended, "
            "see Section 4.7.7 of Orbisk manual for examples.");
}

}  // namespace varnok
