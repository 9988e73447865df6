/*
 * Text helpers used by the readers and menus: blank trimming and fixed-width fields, a label
 * search over a TextFile, atom index lists such as "2,3,7-15", file-name handling, a console
 * progress bar and ASCII case work. Every index-list function goes through index_words, which
 * splits and checks the fields, and index_range, which turns one word into a first/last pair; the
 * public functions differ only in how they count, bound or filter those ranges. selected_atoms
 * reads the atom count from the shared state and reports skipped indices through say. showprog
 * keeps its spinner position and last flush time in static variables between calls.
 */
#include "core/text.hpp"

#include <chrono>
#include <filesystem>
#include <iostream>

#include "core/console.hpp"
#include "core/elements.hpp"
#include "core/errors.hpp"
#include "core/format.hpp"
#include "core/listread.hpp"
#include "core/state.hpp"

namespace varnok {

// Only blanks count, not tabs; an empty or all-blank text gives a default empty view.
std::string_view rtrim(std::string_view s) {
    std::size_t e = s.find_last_not_of(' ');
    return e == std::string_view::npos ? std::string_view() : s.substr(0, e + 1);
}

std::string_view trim(std::string_view s) {
    s = rtrim(s);
    std::size_t b = s.find_first_not_of(' ');
    return b == std::string_view::npos ? std::string_view() : s.substr(b);
}

// Example: fixlen("Cl2", 2) gives "Cl" and fixlen("H", 2) gives "H ".
std::string fixlen(std::string_view s, std::size_t n) {
    std::string r(s.substr(0, std::min(n, s.size())));
    r.resize(n, ' ');
    return r;
}

// The length is kept: "  ab" becomes "ab  ", and an all-blank text stays all blank at the same
// length.
std::string adjustl(std::string_view s) {
    std::size_t b = s.find_first_not_of(' ');
    if (b == std::string_view::npos) return std::string(s.size(), ' ');
    std::string r(s.substr(b));
    r.append(b, ' ');
    return r;
}

bool loclabel(TextFile& f, std::string_view label, bool rewind, long maxlines) {
    if (rewind) f.rewind();
    std::string_view line;
    long nread = 0;
    while (nread < maxlines) {
        if (!f.next_view(line)) return false;
        ++nread;
        // The label is searched only in the first 200 characters, so a label further right is not
        // found.
        if (line.size() > 200) line = line.substr(0, 200);
        if (!line.empty() && line[0] == ';') continue;
        if (line.find(label) != std::string_view::npos) {
            // Steps back one line so that the caller's next read returns the matching line.
            f.backspace();
            return true;
        }
    }
    return false;
}

namespace {

// Splits an index list into its first words, one per comma-separated field.
std::vector<std::string_view> index_words(std::string_view text) {
    std::vector<std::string_view> words;
    text = rtrim(text);
    if (text.empty()) return words;
    // One trailing comma is dropped, so "2,3," gives two words, while "2,,3" or "2,3,," still
    // throws for the empty field.
    if (text.back() == ',') text.remove_suffix(1);
    std::size_t pos = 0;
    while (true) {
        std::size_t comma = text.find(',', pos);
        std::string_view field = text.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos);
        std::size_t b = field.find_first_not_of(" \t");
        if (b == std::string_view::npos)
            throw InputError("an empty field in the atom index list \"" + std::string(text) + "\"");
        field = field.substr(b);
        if (field[0] == '/')
            throw InputError("a field starting with \"/\" in the atom index list \"" + std::string(text) + "\"");
        // Only the first word of a field is kept: in "7-15 x" it is "7-15"; a tab, blank or slash
        // ends it.
        std::size_t e = field.find_first_of(" \t,/");
        words.push_back(field.substr(0, e));
        if (comma == std::string_view::npos) break;
        pos = comma + 1;
    }
    return words;
}

long long index_value(std::string_view part, std::string_view word) {
    // An empty side, as in "3-", is an input error; word is the whole word, quoted in messages.
    if (part.empty())
        throw InputError("a range without start or end (\"" + std::string(word) + "\") in the atom index list");
    int v = 0;
    ListReader(part, "atom index \"" + std::string(word) + "\" of an index list") >> v;
    return v;
}

// One word of a list as a range; a single index is a range of one, and a
// range whose last index is below its first denotes nothing.
struct IndexRange {
    long long first, last;
};

IndexRange index_range(std::string_view word) {
    // The first dash splits the word: "7-15" gives {7,15}, while "-5" has an empty start and
    // throws, so a negative index cannot be written.
    std::size_t dash = word.find('-');
    if (dash == std::string_view::npos) {
        long long v = index_value(word, word);
        return {v, v};
    }
    return {index_value(word.substr(0, dash), word), index_value(word.substr(dash + 1), word)};
}

// Example: {7,15} holds 9 indices, {15,7} holds none.
long long range_size(const IndexRange& r) { return r.last >= r.first ? r.last - r.first + 1 : 0; }

// The ranges of a list in text order.
std::vector<IndexRange> index_ranges(std::string_view text) {
    std::vector<IndexRange> ranges;
    for (auto w : index_words(text)) ranges.push_back(index_range(w));
    return ranges;
}

}  // namespace

long long str2arr_count(std::string_view text) {
    long long n = 0;
    for (const auto& r : index_ranges(text)) n += range_size(r);
    return n;
}

// All ranges are parsed and checked before any index is expanded, so a range that is too large
// throws before memory is spent; the limit applies to each range, not to the total.
std::vector<int> str2arr(std::string_view text, long long maxcount) {
    auto words = index_words(text);
    std::vector<IndexRange> ranges;
    for (auto w : words) {
        auto r = index_range(w);
        if (maxcount >= 0 && range_size(r) > maxcount)
            throw InputError("the range \"" + std::string(w) + "\" selects more indices than the " +
                             std::to_string(maxcount) + " atoms of the structure");
        ranges.push_back(r);
    }
    std::vector<int> list;
    for (auto [a, b] : ranges)
        for (long long k = a; k <= b; ++k) list.push_back(static_cast<int>(k));
    return list;
}

std::vector<int> str2arr_upto(std::string_view text, int maxindex) {
    std::vector<int> list;
    for (auto [a, b] : index_ranges(text))
        for (long long k = a; k <= std::min<long long>(b, maxindex); ++k) list.push_back(static_cast<int>(k));
    return list;
}

std::vector<int> selected_atoms(std::string_view text) {
    constexpr long long maxlisted = 10000000;
    const int n = st().ncenter();
    // The count is taken first, so a huge range is refused before any index is expanded.
    if (str2arr_count(text) > maxlisted) {
        say(" Warning: The index list selects more than " + std::to_string(maxlisted) +
            " atoms and is ignored, the system has " + std::to_string(n) + " atoms");
        return {};
    }
    // Per range: the indices below 1, those naming atoms, those above n. The
    // skipped ones are counted, and the first ten kept for the warning.
    std::vector<int> atoms;
    std::vector<long long> shown;
    long long nbad = 0;
    // skip takes an inclusive span and ignores an empty one; at most ten indices are recorded,
    // across all ranges together.
    auto skip = [&](long long a, long long b) {
        if (b < a) return;
        nbad += b - a + 1;
        for (long long k = a; k <= b && shown.size() < 10; ++k) shown.push_back(k);
    };
    for (auto [a, b] : index_ranges(text)) {
        if (b < a) continue;
        // Example with n = 5 and the range 0-7: 0 is skipped, 1 to 5 are kept, 6 and 7 are
        // skipped, so nbad is 3 and the warning lists 0,6,7.
        skip(a, std::min<long long>(b, 0));
        for (long long k = std::max<long long>(a, 1); k <= std::min<long long>(b, n); ++k)
            atoms.push_back(static_cast<int>(k));
        // n + 1LL is computed in 64 bits, so it cannot overflow an int.
        skip(std::max<long long>(a, n + 1LL), b);
    }
    if (nbad > 0) {
        std::string s;
        for (std::size_t k = 0; k < shown.size(); ++k) s += (k ? "," : "") + std::to_string(shown[k]);
        if (nbad > 10) s += ",...";
        say(" Warning: " + std::to_string(nbad) + " index(es) outside 1 to " + std::to_string(n) +
            " skipped: " + s);
    }
    return atoms;
}

int numdatastr(std::string_view text) { return count_items(text); }

std::string path2filename(std::string_view path) {
    path = rtrim(path);
    std::size_t dot = path.rfind('.');
    // end is the last character of the stem: the one before the last dot, or the last character
    // when there is no dot. Example: "dir/mol.x.mol2" gives "mol.x".
    long end = dot == std::string_view::npos ? static_cast<long>(path.size()) - 1 : static_cast<long>(dot) - 1;
    long start = 0;
    for (long k = end; k >= 0; --k) {
        char c = path[static_cast<std::size_t>(k)];
        if (c == '/' || c == '\\') {
            start = k + 1;
            break;
        }
    }
    // Example: "dir/.hidden" puts end on the slash, so start passes end and the stem is empty.
    if (end < start) return std::string();
    return std::string(path.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start + 1)));
}

std::string remove_quotemark(std::string_view path) {
    std::string p(path);
    // Only the first column is tested, so a quote after leading blanks stays; the two marks need
    // not match.
    if (!p.empty() && (p[0] == '"' || p[0] == '\'')) p[0] = ' ';
    std::size_t last = p.find_last_not_of(' ');
    if (last != std::string::npos && (p[last] == '"' || p[last] == '\'')) p[last] = ' ';
    // The marks are blanked, then moved out by adjustl and rtrim: "'a b'" gives "a b".
    return std::string(rtrim(adjustl(p)));
}

void delfile(const std::vector<std::string>& names) {
    std::string joined;
    for (const auto& n : names) joined += (joined.empty() ? "" : " ") + n;
    say(" Deleting " + joined);
    for (const auto& n : names) {
        std::error_code ec;
        // Errors go into ec and are ignored, so a missing or undeletable file stops nothing.
        std::filesystem::remove(n, ec);
    }
}

void showprog(long long i, long long n) {
    static int spin = 0;
    double frac = static_cast<double>(i) / static_cast<double>(n);
    int k = static_cast<int>(frac * 50.0);
    // k is the filled share of 50 cells, clamped so that i beyond n or below 0 still draws a bar.
    k = std::max(0, std::min(50, k));
    ++spin;
    const char spinner[] = {'-', '\\', '|', '/'};
    // spin runs from 1 to 4 and is reset after 4, cycling through the four spinner characters.
    char sc = spinner[spin - 1];
    if (spin == 4) spin = 0;
    std::string line = " Progress: [" + std::string(static_cast<std::size_t>(k), '#') +
                       std::string(static_cast<std::size_t>(50 - k), '-') + "]" + fmt("(f8.2,\" %\")", frac * 100.0) +
                       "     " + sc;
    // The carriage return lets the next call overwrite this line; the newline once i reaches n
    // keeps the finished bar.
    std::cout << line << '\r';
    if (i >= n) std::cout << '\n';
    // Loops call this once per item: flush a few times a second, and at the end.
    static std::chrono::steady_clock::time_point shown{};
    const auto now = std::chrono::steady_clock::now();
    if (i >= n || now - shown >= std::chrono::milliseconds(100)) {
        std::cout.flush();
        shown = now;
    }
}

int elename2idx(std::string& symbol) {
    std::string s = fixlen(symbol, 2);
    // Example: "cL" becomes "Cl", and "c" becomes "C " after padding; the search then runs over
    // ind2name entries 1 to nelesupp.
    if (s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
    if (s[1] >= 'A' && s[1] <= 'Z') s[1] = static_cast<char>(s[1] - 'A' + 'a');
    symbol = s;
    for (int k = 1; k <= nelesupp; ++k)
        if (ind2name[static_cast<std::size_t>(k)] == s) return k;
    return 0;
}

std::string upcase(std::string_view s) {
    std::string u(s);
    for (char& c : u) c = upcase(c);
    return u;
}

bool same_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (upcase(a[k]) != upcase(b[k])) return false;
    return true;
}

bool file_exists(std::string_view path) {
    std::string p(rtrim(path));
    if (p.empty()) return false;
    std::error_code ec;
    auto stt = std::filesystem::status(p, ec);
    // A directory, or any status error such as a missing parent folder, gives false instead of
    // throwing.
    return !ec && std::filesystem::exists(stt) && !std::filesystem::is_directory(stt);
}

}  // namespace varnok
