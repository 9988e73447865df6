// The free-format (list-directed) reader used for every typed number and every
// free-format data-file line.
//
// One ListReader is one read statement:
//   ListReader(file, "atom count of the .mol2 file") >> natom >> nbond;
// Items are separated by blanks or one comma; "/" ends the statement and the
// targets not yet read keep their values; "r*v" is r copies of v, "r*" r null
// items; an empty item between two commas is null and leaves its target
// unchanged; a word ends at a blank, comma or slash unless quoted ('...' or
// "...", a doubled quote inside stands for one); an integer item must not hold
// a decimal point; reals accept E, D or Q exponents (or a bare signed one, as
// in "1.0+3"), integers without a point, and Inf, Infinity and NaN; a real too
// large for a double is an error ("a number too large for a double (1e999) in
// <what> (<where>)"), in a guarded reader too, and one too small reads as zero.
// In stream mode (a LineSource) a statement that needs more items than the line
// holds goes on to the next line, and the rest of the last line read is skipped
// when the statement ends. In string mode the text is the only line.
// An end of input or a malformed item throws InputError naming "what" and the
// source position; a guarded reader instead stops at the first failure and
// reports it through ok(). A reader that reads no item takes no line.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/textfile.hpp"

namespace varnok {

class ListReader {
public:
    enum class Mode { Plain, Guarded };

    ListReader(LineSource& src, std::string what, Mode mode = Mode::Plain);
    // String mode; messages name the place as text "..." (the text itself) or
    // as "where" (such as "file x.dat, line 4").
    ListReader(std::string_view text, std::string what, Mode mode = Mode::Plain);
    ListReader(std::string_view text, std::string what, std::string where, Mode mode = Mode::Plain);
    ~ListReader();
    ListReader(const ListReader&) = delete;
    ListReader& operator=(const ListReader&) = delete;

    ListReader& operator>>(int& v);
    ListReader& operator>>(long long& v);
    ListReader& operator>>(std::int16_t& v);
    ListReader& operator>>(double& v);
    ListReader& operator>>(std::string& v);   // a word or a quoted text
    ListReader& skip(int n = 1);              // reads n items and drops them

    // Guarded mode: false once a read has failed (the failing target and all
    // later ones are left unchanged); a real too large for a double throws.
    bool ok() const { return ok_; }
    // True once a "/" has ended the statement.
    bool ended() const { return ended_; }

private:
    struct Impl;
    template <class Store>
    ListReader& read(Store store);
    friend int count_items(std::string_view text);

    std::unique_ptr<Impl> impl_;
    bool guarded_ = false;
    bool ok_ = true;
    bool ended_ = false;
};

// Counts the free-format items of a text: quoted texts are one item, r*v counts
// r items, an empty item between two commas counts. Stops at a slash.
int count_items(std::string_view text);

}  // namespace varnok
