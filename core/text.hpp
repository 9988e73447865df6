// Console and text helpers: index lists, label search, file stems, quote marks,
// file deletion, progress bar, element symbols, and fixed-length text fields.
#pragma once
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "core/textfile.hpp"
#include "core/vec1.hpp"

namespace varnok {

// Text without trailing blanks / without leading and trailing blanks.
std::string_view rtrim(std::string_view s);
std::string_view trim(std::string_view s);
// s cut or blank-padded to exactly n characters (a fixed-length text field).
std::string fixlen(std::string_view s, std::size_t n);
// Left-justified: leading blanks moved behind the text.
std::string adjustl(std::string_view s);

// Finds the first line holding label from the start (rewind) or from the
// current line; lines starting with ";" are skipped (they still count against
// maxlines); at most maxlines lines are read (0 or less: none). On success the
// file stands so that the next read returns that line.
constexpr long loclabel_nolimit = std::numeric_limits<long>::max();
bool loclabel(TextFile& f, std::string_view label, bool rewind = true, long maxlines = loclabel_nolimit);

// Atom index list such as "2,3,7-15,20". Returns the indices in text order.
// A malformed list is an input error; a list denoting more than maxcount
// indices (when maxcount >= 0) is an input error too.
std::vector<int> str2arr(std::string_view text, long long maxcount = -1);
// Number of indices the text denotes (64-bit, never allocates).
long long str2arr_count(std::string_view text);
// The indices of the list in text order, leaving out those above maxindex
// (they name no atom), so the list never outgrows the atoms it can name;
// str2arr_count still counts them.
std::vector<int> str2arr_upto(std::string_view text, int maxindex);

// The atoms named by an index list typed at a menu: indices outside 1 to the
// atom count are dropped with one " Warning:" line, and a list selecting more
// than ten million indices is ignored with a warning.
std::vector<int> selected_atoms(std::string_view text);

// Number of free-format items in a text.
int numdatastr(std::string_view text);

// File stem of a path (last "." of the whole path, then last "/" or "\").
std::string path2filename(std::string_view path);

// Removes a quote mark in the first column and one at the last non-blank
// position, then left-justifies.
std::string remove_quotemark(std::string_view path);

// Prints " Deleting " and the names, then removes each file (missing files are
// not reported).
void delfile(const std::vector<std::string>& names);

// Console progress bar, overwritten by the next call.
void showprog(long long i, long long n);

// Element index of a two-character symbol (0 when none), normalising the symbol
// in place (first letter upper case, second lower case).
int elename2idx(std::string& symbol);

// ASCII letters and case: the texts of the files are compared without locale.
inline bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline char upcase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
std::string upcase(std::string_view s);
bool same_nocase(std::string_view a, std::string_view b);
// Does path name an existing file (trailing blanks ignored)?
bool file_exists(std::string_view path);

}  // namespace varnok
