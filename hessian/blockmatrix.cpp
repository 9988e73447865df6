// Matrices printed in blocks of five columns (Gaussian and CP2K outputs).
#include <algorithm>
#include <cctype>

#include "core/errors.hpp"
#include "core/format.hpp"
#include "hessian/loadhess.hpp"

namespace varnok {

namespace {

// Width and decimals of one printed value; the defaults hold when the format text has no point.
struct FieldFormat {
    int width = 14;
    int decimals = 6;
};

// "D14.6", "f13.6", "E16.8": letter, width, point, decimals.
FieldFormat parse_valfmt(std::string_view f) {
    FieldFormat r;
    const std::size_t dot = f.find('.');
    if (f.size() < 2 || dot == std::string_view::npos) return r;
    // The first letter is skipped: "D14.6" gives width 14 and decimals 6; std::stoi throws when
    // either part is not a number.
    r.width = std::stoi(std::string(f.substr(1, dot - 1)));
    r.decimals = std::stoi(std::string(f.substr(dot + 1)));
    return r;
}

// The number a row label starts with, or -1 when it starts with none.
long long label_number(std::string_view label) {
    std::size_t i = 0;
    while (i < label.size() && label[i] == ' ') ++i;
    if (i == label.size() || !std::isdigit(static_cast<unsigned char>(label[i]))) return -1;
    long long v = 0;
    // Reading stops once v reaches one billion, so a long digit run cannot overflow; such a label
    // then fails the row check.
    while (i < label.size() && std::isdigit(static_cast<unsigned char>(label[i])) && v < 1000000000LL)
        v = 10 * v + (label[i++] - '0');
    return v;
}

}  // namespace

void readmatgau(TextFile& f, Matrix& m, bool lower, std::string_view valfmt, int nskip, int nheader) {
    const FieldFormat ff = parse_valfmt(valfmt);
    const int nr = m.rows(), nc = m.cols();
    m.fill(0.0);
    f.skip_lines(1, "label line of the printed matrix in " + f.path());
    // Columns come in blocks of five: nc = 12 gives 3 blocks, columns 1-5, 6-10 and 11-12, each
    // after nheader header lines.
    const int nblock = (nc + 4) / 5;
    std::string_view line;
    for (int b = 1; b <= nblock; ++b) {
        const int c0 = 5 * (b - 1) + 1, c1 = std::min(nc, 5 * b);
        f.skip_lines(nheader, "header lines of the printed matrix in " + f.path());
        for (int r = 1; r <= nr; ++r) {
            // In lower mode a block lists rows only from its first column on: block 6-10 starts at
            // row 6.
            if (lower && r < c0) continue;
            if (!f.next_view(line))
                throw InputError("The printed matrix in " + f.path() + " ends before row " + std::to_string(r) +
                                 " of columns " + std::to_string(c0) + "-" + std::to_string(c1));
            // The row label sits in the first nskip characters; a label without a leading number
            // passes, and any other number must equal r.
            const long long lab = label_number(line.substr(0, std::min(line.size(), static_cast<std::size_t>(nskip))));
            if (lab >= 0 && lab != r)
                throw InputError("Row " + std::to_string(lab) + " where row " + std::to_string(r) +
                                 " was expected in " + f.where() +
                                 ": the printed matrix does not fit the loaded structure");
            // Lower mode reads only up to the diagonal, so the columns run to min(c1, r).
            const int clast = lower ? std::min(c1, r) : c1;
            const std::string what = "row " + std::to_string(r) + " of the printed matrix in " + f.where();
            for (int c = c0; c <= clast; ++c) {
                // Values have fixed width: column c starts at nskip + (c - c0) * width.
                const std::size_t start = static_cast<std::size_t>(nskip) +
                                          static_cast<std::size_t>(c - c0) * static_cast<std::size_t>(ff.width);
                if (start + static_cast<std::size_t>(ff.width) > line.size())
                    throw InputError("Missing value of column " + std::to_string(c) + " in " + what);
                m(r, c) = fixed_real(line.substr(start, static_cast<std::size_t>(ff.width)), ff.decimals, what);
            }
        }
    }
    // The upper triangle is copied from the lower once every block has been read.
    if (lower)
        for (int c = 2; c <= nc; ++c)
            for (int r = 1; r < c && r <= nr; ++r) m(r, c) = m(c, r);
}

}  // namespace varnok
