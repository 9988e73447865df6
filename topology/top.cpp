/*
 * Writes the main .top and builds the pieces that topology files share: a header line carrying the
 * version and today's local date, a molecule name taken from the structure file's stem, and the
 * .itp include path. outtop puts these together into a fixed defaults block, an include line
 * naming the .itp relative to the .top, and the system and molecules sections. include_path
 * computes the path in relative_include, then passes it through quotable, which throws OutputError
 * on a double quote before outtop writes any text.
 */
#include "topology/top.hpp"

#include <ctime>
#include <filesystem>

#include "core/console.hpp"
#include "core/errors.hpp"
#include "core/format.hpp"
#include "core/output/target.hpp"
#include "core/state.hpp"
#include "core/text.hpp"

namespace varnok {

namespace {
const char* const homepage = "https://varnok.example.org";
std::string stem() { return path2filename(st().geomfilepath); }
}  // namespace

std::string header_line() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // The date is one word of a comment, not numbers a reader takes apart.
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%d", &tm);
    return fmt("(a,a,a,a,a)", "; Created by Varnok (", homepage, ") ", std::string(rtrim(versionstr)) + " on ", date);
}

// The stem loses trailing blanks first, so an all-blank stem also yields MOL; only spaces and tabs
// are replaced, so "my mol" becomes my_mol.
std::string molecule_name() {
    std::string n(rtrim(stem()));
    if (n.empty()) return "MOL";
    for (char& c : n)
        if (c == ' ' || c == '\t') c = '_';
    return n;
}

// Item 0 of the molecules line is the molecule name; every other item gets an empty FieldName.
FieldName molecule_name_first(std::size_t item) { return item == 0 ? FieldName{"molecule name", 0, ""} : FieldName{}; }

// Prints at most one note, and only when the name is empty or blanks were replaced.
void note_molecule_name() {
    std::string n(rtrim(stem()));
    if (n.empty())
        say(" Note: The structure file name gives no molecule name, MOL is used as the molecule name");
    else if (molecule_name() != n)
        say(" Note: Blanks in the molecule name are replaced by _, the molecule is named " + molecule_name());
}

namespace {

// The include line names the path in double quotes: one inside would end it.
std::string quotable(const std::string& path) {
    if (path.find('"') != std::string::npos)
        throw OutputError("The .top would include the .itp as " + path +
                          ", a path holding a double quote that its include line cannot hold, nothing was written");
    return path;
}

std::string relative_include(const std::string& toppath, const std::string& itppath) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path topfile(std::string(rtrim(toppath))), itpfile(std::string(rtrim(itppath)));
    fs::path itp = fs::absolute(itpfile, ec).lexically_normal();
    fs::path topdir = fs::absolute(topfile, ec).lexically_normal().parent_path();
    // When an absolute path cannot be formed, the .itp path is returned as given.
    if (ec) return itpfile.string();
    fs::path rel = itp.lexically_relative(topdir);
    // An empty result means no relative path exists, as between different roots, so the absolute
    // .itp path is used.
    if (rel.empty()) rel = itp;
    // The text above drops "x/.." without looking; where x is a link, the
    // folders that the kernel finds decide instead.
    auto folder_of = [](const fs::path& p) { return real_folder(p.has_parent_path() ? p.parent_path().string() : "."); };
    const std::string realtop = folder_of(topfile), realitp = folder_of(itpfile);
    // Without the real folders, the lexical result stands unchecked.
    if (realtop.empty() || realitp.empty()) return rel.string();
    const fs::path reached = rel.is_absolute() ? rel : fs::path(realtop) / rel;
    if (folder_of(reached) == realitp) return rel.string();
    // Rebuilt from the real folders, falling back to an absolute path when no relative one exists.
    const fs::path exact = (fs::path(realitp) / itpfile.filename()).lexically_relative(realtop);
    return exact.empty() ? (fs::path(realitp) / itpfile.filename()).string() : exact.string();
}

}  // namespace

std::string include_path(const std::string& toppath, const std::string& itppath) {
    return quotable(relative_include(toppath, itppath));
}

void outtop(OutText& o) {
    const State& s = st();
    const std::string mol = molecule_name();
    o.text(header_line() + "\n\n"
           "[ defaults ]\n"
           "; nbfunc        comb-rule       gen-pairs       fudgeLJ    fudgeQQ\n"
           "     1              2              yes            0.5       0.8333\n\n"
           "#include \"" + include_path(s.topfilepath, s.itpfilepath) + "\"\n\n"
           "[ system ]\n" + mol + "\n\n"
           "[ molecules ]\n"
           "; Molecule      nmols\n");
    // word keeps the name one item for readers that split at blanks, and molecule_name_first
    // labels that item in messages.
    o.line(fmt("(a,a)", word(mol), "     1"), molecule_name_first);
}

}  // namespace varnok
