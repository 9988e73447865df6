// xtb "hessian" files: "$hessian", then the full 3N x 3N matrix in free
// format, column by column.
//
// Lines of plain blank-separated numbers (all of a file xtb writes) are parsed
// directly, in parallel over blocks of lines; from the first line that is not
// plain on, the lines go one by one through the free-format reader, which
// decides what the rest holds.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/console.hpp"
#include "core/data_number.hpp"
#include "core/matrix.hpp"
#include "core/listread.hpp"
#include "core/parallel.hpp"
#include "core/state.hpp"
#include "core/text.hpp"
#include "hessian/loadhess.hpp"

namespace varnok {

namespace {

enum : unsigned char { kOther = 0, kBlank = 1, kNum = 2 };

constexpr std::array<unsigned char, 256> char_classes() {
    std::array<unsigned char, 256> t{};
    for (const char c : {' ', '\t', '\r'}) t[static_cast<unsigned char>(c)] = kBlank;
    for (const char c : {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '.', '+', '-', 'e', 'E'})
        t[static_cast<unsigned char>(c)] = kNum;
    return t;
}
constexpr std::array<unsigned char, 256> kClass = char_classes();

unsigned char cls(char c) { return kClass[static_cast<unsigned char>(c)]; }

// Number of blank-separated items of a plain line, -1 when it holds another character.
long plain_count(std::string_view s) {
    long n = 0;
    bool in = false;
    for (const char c : s) {
        const unsigned char k = cls(c);
        if (k == kOther) return -1;
        if (k == kNum && !in) ++n;
        in = k == kNum;
    }
    return n;
}

// [-]digits[.digits] with at most 15 digits and 22 decimals: the integer of
// its digits divided by a power of ten, both exact in a double, which is the
// correctly rounded value (as from_chars gives it). False for anything else.
bool simple_decimal(const char* p, const char* e, double& v) {
    static constexpr double pow10[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const bool neg = p < e && *p == '-';
    if (neg) ++p;
    std::uint64_t m = 0;
    int ndig = 0, frac = -1;
    for (; p < e; ++p) {
        const char c = *p;
        if (c >= '0' && c <= '9') {
            if (++ndig > 15) return false;
            m = 10 * m + static_cast<std::uint64_t>(c - '0');
            if (frac >= 0) ++frac;
        } else if (c == '.' && frac < 0) {
            frac = 0;
        } else {
            return false;
        }
    }
    if (ndig == 0 || frac > 22) return false;
    v = static_cast<double>(m) / pow10[frac < 0 ? 0 : frac];
    if (neg) v = -v;
    return true;
}

// Parses the items of a plain line into out and counts them in n; false when
// one is not a number or out of range (left to the free-format reader).
bool plain_parse(std::string_view s, double* out, std::size_t& n) {
    const char* p = s.data();
    const char* e = p + s.size();
    while (true) {
        while (p < e && cls(*p) == kBlank) ++p;
        if (p == e) return true;
        const char* q = p;
        while (q < e && cls(*q) == kNum) ++q;
        const char* b = (*p == '+' && q - p > 1 && p[1] != '-' && p[1] != '+') ? p + 1 : p;
        if (!simple_decimal(b, q, *out)) {
            const auto res = std::from_chars(b, q, *out, std::chars_format::general);
            if (res.ec != std::errc() || res.ptr != q) return false;
        }
        ++out;
        ++n;
        p = q;
    }
}

enum class Scan { More, End, TooMany };

// The data lines of a large file: huge-page storage, as for the matrix itself.
using LineViews = std::vector<std::string_view, BigBlockAllocator<std::string_view>>;

// One line through the free-format reader; End: a non-number item or a "/".
// A value that is not finite or too large for a double is an input error (the
// plain path takes none).
Scan listread_line(std::string_view s, const std::string& where, double* d, std::size_t total, std::size_t& k) {
    const int nitem = count_items(s);
    ListReader r(s, "the Hessian values", where, ListReader::Mode::Guarded);
    for (int i = 0; i < nitem; ++i) {
        double v = 0;
        r >> v;
        if (!r.ok() || r.ended()) return Scan::End;
        if (k >= total) return Scan::TooMany;
        // the message text is built only for the fault
        if (!std::isfinite(v)) finite_number(v, "the Hessian element " + std::to_string(k + 1), where);
        d[k++] = v;
    }
    return Scan::More;
}

// Plain lines from the start of "lines", parsed in parallel into d. Returns
// the number of leading lines taken and sets k to their values; stops short
// of the first line that is not plain. False when they hold more than total.
bool parse_plain_lines(const LineViews& lines, double* d, std::size_t total, std::size_t& nlines,
                       std::size_t& k, int nthreads) {
    const long nl = static_cast<long>(lines.size());
    const int nblk = std::max(1, std::min(nthreads, static_cast<int>(nl / 4096) + 1));
    std::vector<long> first_bad(static_cast<std::size_t>(nblk), -1);   // block-local stop line
    std::vector<std::size_t> count(static_cast<std::size_t>(nblk), 0);
    const auto lo = [&](int b) { return nl * b / nblk; };

    // Pass 1: items per block up to its first line that is not plain.
    parallel_for(0, nblk - 1, nblk, [&](int b) {
        std::size_t c = 0;
        for (long i = lo(b); i < lo(b + 1); ++i) {
            const long m = plain_count(lines[static_cast<std::size_t>(i)]);
            if (m < 0) {
                first_bad[static_cast<std::size_t>(b)] = i;
                break;
            }
            c += static_cast<std::size_t>(m);
        }
        count[static_cast<std::size_t>(b)] = c;
    });
    // Blocks up to and including the first one that stopped early.
    int used = nblk;
    long stop = nl;
    for (int b = 0; b < nblk; ++b)
        if (first_bad[static_cast<std::size_t>(b)] >= 0) {
            used = b + 1;
            stop = first_bad[static_cast<std::size_t>(b)];
            break;
        }
    std::vector<std::size_t> offset(static_cast<std::size_t>(used) + 1, 0);
    for (int b = 0; b < used; ++b) offset[static_cast<std::size_t>(b) + 1] = offset[static_cast<std::size_t>(b)] + count[static_cast<std::size_t>(b)];
    if (offset[static_cast<std::size_t>(used)] > total) return false;

    // Pass 2: values in place; a line whose item is no number ends the plain part.
    std::vector<long> parse_bad(static_cast<std::size_t>(used), -1);
    std::vector<std::size_t> parse_k(static_cast<std::size_t>(used), 0);
    parallel_for(0, used - 1, used, [&](int b) {
        std::size_t kk = offset[static_cast<std::size_t>(b)];
        const long end = std::min(lo(b + 1), stop);
        for (long i = lo(b); i < end; ++i) {
            const std::string_view l = lines[static_cast<std::size_t>(i)];
            std::size_t m = 0;
            if (!plain_parse(l, d + kk, m)) {
                parse_bad[static_cast<std::size_t>(b)] = i;
                break;
            }
            kk += m;
        }
        parse_k[static_cast<std::size_t>(b)] = kk;
    });
    nlines = static_cast<std::size_t>(stop);
    k = offset[static_cast<std::size_t>(used)];
    for (int b = 0; b < used; ++b)
        if (parse_bad[static_cast<std::size_t>(b)] >= 0) {
            nlines = static_cast<std::size_t>(parse_bad[static_cast<std::size_t>(b)]);
            k = parse_k[static_cast<std::size_t>(b)];
            break;
        }
    return true;
}

}  // namespace

bool loadxtbhess(const std::string& path) {
    State& s = st();
    TextFile f(path);
    if (!loclabel(f, "$hessian")) return false;
    f.skip_lines(1, "\"$hessian\" in file " + path);
    const std::size_t first = f.next_lineno();
    LineViews lines;
    lines.reserve(f.line_count() - first + 1);
    std::string_view v;
    while (f.next_view(v)) lines.push_back(v);

    const int n3 = 3 * s.ncenter();
    const std::size_t total = static_cast<std::size_t>(n3) * static_cast<std::size_t>(n3);
    Matrix h(n3, n3);
    std::size_t nplain = 0, k = 0;
    bool ok = parse_plain_lines(lines, h.data(), total, nplain, k, std::max(1, s.set.nthreads));
    Scan sc = ok ? Scan::More : Scan::TooMany;
    for (std::size_t i = nplain; sc == Scan::More && i < lines.size(); ++i) {
        f.seek_line(first + i);
        f.next_view(v);
        sc = listread_line(v, f.where(), h.data(), total, k);
    }
    if (sc == Scan::TooMany || k != total) {
        say(" Note: \"$hessian\" in this file is not followed by the " + std::to_string(total) +
            " values of a Hessian of the loaded structure");
        return false;
    }
    s.hess = std::move(h);
    say(" Loading xtb hessian file finished!");
    return true;
}

}  // namespace varnok
