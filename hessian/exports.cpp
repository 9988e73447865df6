/*
 * Writes the Cartesian Hessian, the Hessian in redundant internal coordinates and the B-matrix
 * family as text files. outhess and outhessric ask for a path through ask_export_path and write
 * through write_file, while outbmat builds one fixed-name file in an Outputs set and commits it at
 * the end. showmatgau lays out any matrix in blocks of five columns, and outric labels rows or
 * columns with the atoms of each internal coordinate, so every export numbers the coordinates the
 * same way, from st().ricatm.
 */
#include "hessian/exports.hpp"

#include <algorithm>
#include <vector>

#include "core/console.hpp"
#include "core/elements.hpp"
#include "core/format.hpp"
#include "core/output/outputs.hpp"
#include "core/state.hpp"
#include "core/text.hpp"
#include "hessian/linalg.hpp"

namespace varnok {

namespace {

// Element name of atom (counted from 1), looked up in ind2name through the atom's index.
std::string sym2(int atom) { return std::string(ind2name[static_cast<std::size_t>(st().a[atom].index)]); }

// The file-name prompt of the two Hessian exports.
std::string ask_export_path(const std::string& defname) {
    out() << fmt("(/,a)", " Export to which file? e.g. /tav/ferrowin.txt") << '\n';
    say(" If you press ENTER button directly, the matrix will be exported to " + defname + " in current folder");
    std::string path = con().path("path of the exported file");
    // An empty answer (ENTER) falls back to the default name, which is then relative to the
    // current folder.
    return path.empty() ? defname : path;
}

// Adds the newline so that file lines match what say prints on the console.
void say_to(OutText& o, const std::string& text) { o.text(text + "\n"); }

}  // namespace

void showmatgau(const Matrix& m, const std::string& title, bool lower, OutText& o) {
    if (!rtrim(title).empty()) {
        // Centres the title in about 79 columns: a 48-character title gives (79-48)*0.5 = 15.5,
        // truncated to 15, minus 2, so 13 stars on each side. Titles longer than about 75
        // characters would give a negative count, which is clamped to no stars.
        const int ns = static_cast<int>((79.0 - static_cast<double>(title.size())) * 0.5) - 2;
        const std::string stars(static_cast<std::size_t>(std::max(ns, 0)), '*');
        o.text(" " + stars + " " + title + " " + stars + "\n");
    }
    const int nr = m.rows(), nc = m.cols();
    std::vector<FmtArg> items;
    // Each block starts with a line of its column numbers, c0 to c1, at most five of them.
    for (int c0 = 1; c0 <= nc; c0 += 5) {
        const int c1 = std::min(nc, c0 + 4);
        items.clear();
        for (int k = c0; k <= c1; ++k) items.emplace_back(k);
        o.line(fmt_list("(6x,5(i8,6x))", items));
        // In lower mode rows above c0 are skipped, because they have nothing on or below the
        // diagonal in this block, and clast stops each row at the diagonal: in block 6..10, row 7
        // prints columns 6 and 7 only.
        for (int r = lower ? c0 : 1; r <= nr; ++r) {
            items.clear();
            items.emplace_back(r);
            const int clast = lower ? std::min(c1, r) : c1;
            for (int k = c0; k <= clast; ++k) items.emplace_back(m(r, k));
            o.line(fmt_list("(i6,5(1pe14.5e3))", items));
        }
    }
}

void outric(OutText& o) {
    const State& s = st();
    std::vector<FmtArg> items;
    for (int k = 1; k <= s.nric(); ++k) {
        items.clear();
        items.emplace_back(k);
        // A coordinate has ricnatm[k] atoms, each printed as its number followed by its name. The
        // format allows four such pairs per line.
        for (int j = 0; j < s.ricnatm[k]; ++j) {
            const int atm = s.ricatm[k][static_cast<std::size_t>(j)];
            items.emplace_back(atm);
            items.emplace_back(sym2(atm));
        }
        o.line(fmt_list("(' RIC',i8,':',4(i8,a))", items));
    }
}

void outhess() {
    const State& s = st();
    const std::string path = ask_export_path("Hessian.txt");
    write_file(path, [&](OutText& o) {
        // Atom pairs form the outer loops and x, y, z pairs the inner ones. The element is read at
        // 3(i-1)+ci+1, 3(j-1)+cj+1: Y of atom 2 against Z of atom 1 is hess(5, 3).
        static const char* const xyz[3] = {"X", "Y", "Z"};
        const int n = s.ncenter();
        for (int i = 1; i <= n; ++i) {
            const std::string si = sym2(i);
            for (int j = 1; j <= n; ++j) {
                const std::string sj = sym2(j);
                for (int ci = 0; ci < 3; ++ci)
                    for (int cj = 0; cj < 3; ++cj)
                        o.line(fmt("(i6,'(',a,'):',a,i6,'(',a,'):',a,f20.12)", i, si, xyz[ci], j, sj, xyz[cj],
                                   s.hess(3 * (i - 1) + ci + 1, 3 * (j - 1) + cj + 1)));
            }
        }
    });
    say(" Outputting finished! The unit of the Hessian matrix is a.u.");
}

void outhessric() {
    const std::string path = ask_export_path("Hessian_RIC.txt");
    write_file(path, [](OutText& o) {
        say_to(o, " Redundant internal coordinates corresponding to the rows and columns:");
        outric(o);
        say_to(o, "");
        showmatgau(st().hessric, "Hessian matrix in redundant internal coordinates", true, o);
    });
    say(" Outputting finished! The unit of the Hessian matrix is a.u.");
}

void outbmat() {
    say("");
    say(" 0 Return");
    say(" 1 Output B matrix to Bmat.txt");
    say(" 2 Output transpose of B matrix to Btr.txt");
    say(" 3 Output pseudo-inversion of B matrix to Binv.txt");
    say(" 4 Output pseudo-inversion of transpose of B matrix to Btrinv.txt");
    const int isel = read_int("choice of the B-matrix export");
    static const char* const files[4] = {"Bmat.txt", "Btr.txt", "Binv.txt", "Btrinv.txt"};
    static const char* const titles[4] = {"Wilson B matrix", "Transpose of B matrix", "Pseudo-inversion of B matrix",
                                          "Pseudo-inversion of transpose of B matrix"};
    // The menu is printed first; 0 and any other choice outside 1..4 return without writing
    // anything.
    if (isel < 1 || isel > 4) return;
    const std::string file = files[isel - 1], title = titles[isel - 1];
    const Matrix& b = st().bmat;

    // The whole file is built in o and only reaches the disk at out.commit(), after the matrix has
    // been formed.
    Outputs out;
    OutText& o = out.add(file);
    const char* const colmeaning[3] = {" 3*(i-1)+1: X coordinate of atom i", " 3*(i-1)+2: Y coordinate of atom i",
                                       " 3*(i-1)+3: Z coordinate of atom i"};
    // Only the B matrix and its transpose get row and column labels. B is nric x 3N, so its rows
    // are internal coordinates and its columns are Cartesian components; the transpose swaps the
    // two. The pseudo-inverse files are written without labels.
    if (isel == 1) {
        say_to(o, " Meaning of rows:");
        outric(o);
        say_to(o, "");
        say_to(o, " Meaning of columns:");
        for (const char* l : colmeaning) say_to(o, l);
        say_to(o, "");
    } else if (isel == 2) {
        say_to(o, " Meaning of rows:");
        for (const char* l : colmeaning) say_to(o, l);
        say_to(o, "");
        say_to(o, " Meaning of columns:");
        outric(o);
        say_to(o, "");
    }
    Matrix m;
    if (isel == 1) {
        showmatgau(b, title, false, o);
    } else if (isel == 2) {
        showmatgau(transpose(b), title, false, o);
    } else if (isel == 3) {
        // pinv(B) is 3N x nric and pinv(B^T) is nric x 3N. When the SVD fails, a warning is
        // printed but the matrix is still written.
        pseudoinverse_warn(b, m);
        showmatgau(m, title, false, o);
    } else {
        pseudoinverse_warn(transpose(b), m);
        showmatgau(m, title, false, o);
    }
    out.commit();
    say(" Done! " + title + " has been exported to " + file + " in current folder");
}

}  // namespace varnok
