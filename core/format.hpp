// Fortran-style formatted lines: one formatter for every line layout the program
// writes, and the fixed-column reader that reads fields by the same notation.
//
//   out << fmt("(i6,a,3f8.3,\"  \",f8.5)", i, sym, x, y, z, q) << '\n';
//
// Edit descriptors: iN, fW.D, eW.D, eW.DeE, dW.D, kP scale (1p), aN, bare a,
// nx, quoted literals ("..." or '...'), "/" (a line break, written as '\n'),
// repeat counts on descriptors and groups (3f8.3, 5(1pe16.8)). Numbers that do
// not fit their field fill it with asterisks. When the items run out, output
// stops before the next data descriptor; when descriptors run out with items
// left, a new line starts and the format reverts to its last top-level group
// (or to the whole format when it has none), as Fortran does. The returned text
// has no final line end. Also accepted: i0 and f0.d (the shortest field),
// iw.m (at least m digits) and ":" (stop here when no items are left). The
// scale factor set by kP holds for the rest of the format, reversion included.
//
// Items of another kind than their descriptor are converted: an integer given
// to f, e or d is written as a real; a real given to i is rounded to the
// nearest integer (NaN, infinities and values beyond 64 bits give asterisks);
// a number given to a is written as its shortest text ("12", "0.1"); a text
// given to a numeric descriptor fills the field with asterisks.
//
// The result notes the faults of its fields (FieldFault): asterisks, NaN or an
// infinity, an e or d field without its exponent letter, a field of i, f, e or
// d that starts with a non-blank right after a non-blank character of its line,
// and a name (an item given as word()) that is empty, holds a blank or a
// character at which a reader of GROMACS files ends a word or its line, begins
// its line with a directive sign or touches the text on either side. Whether a fault matters is the output text's rule
// (core/output/out_text.hpp): the console takes every text as it stands.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.hpp"

namespace varnok {

// A malformed format text: a fault of the calling code, not of the input.
struct FormatError : VarnokError {
    using VarnokError::VarnokError;
};

// A text item that a reader takes as one word: an atom name or type in a line
// read split at blanks. It must not be empty, hold a blank, a line end, another
// white space, ";" or NUL, begin its line with "#" or "[", or touch its
// neighbours.
struct Word {
    std::string text;
};
inline Word word(std::string text) { return Word{std::move(text)}; }

// Does c keep two fields of a line apart for a reader that splits at blanks?
constexpr bool sets_apart(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// A character besides the blank and the tab at which a reader of GROMACS files
// ends a word or its line: a line end ("\n", "\r"), the other white space
// ("\v", "\f"), the comment sign ";" or NUL.
constexpr bool breaks_word(char c) { return c == ';' || c == '\0' || (c >= '\n' && c <= '\r'); }

// Is t, its leading and trailing blanks aside, one word: not empty, without a
// blank or a character that breaks_word?
bool one_word(std::string_view t);

// One output item: an integer, a real or a text.
class FmtArg {
public:
    enum class Kind { Int, Real, Text };
    FmtArg(int v) : kind_(Kind::Int), i_(v) {}
    FmtArg(long v) : kind_(Kind::Int), i_(v) {}
    FmtArg(long long v) : kind_(Kind::Int), i_(v) {}
    FmtArg(unsigned v) : kind_(Kind::Int), i_(static_cast<long long>(v)) {}
    FmtArg(unsigned long v) : kind_(Kind::Int), i_(static_cast<long long>(v)) {}
    FmtArg(unsigned long long v) : kind_(Kind::Int), i_(static_cast<long long>(v)) {}
    FmtArg(short v) : kind_(Kind::Int), i_(v) {}
    FmtArg(double v) : kind_(Kind::Real), r_(v) {}
    FmtArg(float v) : kind_(Kind::Real), r_(v) {}
    FmtArg(const char* v) : kind_(Kind::Text), s_(v) {}
    FmtArg(std::string v) : kind_(Kind::Text), s_(std::move(v)) {}
    FmtArg(std::string_view v) : kind_(Kind::Text), s_(v) {}
    FmtArg(Word v) : kind_(Kind::Text), s_(std::move(v.text)), word_(true) {}

    Kind kind() const { return kind_; }
    long long as_int() const { return i_; }
    double as_real() const { return r_; }
    const std::string& as_text() const { return s_; }
    bool is_word() const { return word_; }

private:
    Kind kind_;
    long long i_ = 0;
    double r_ = 0.0;
    std::string s_;
    bool word_ = false;
};

// A field of a formatted text that a file cannot take as written.
struct FieldFault {
    enum class Kind : unsigned char {
        NotFinite,     // NaN or an infinity (i, f, e, d or a)
        Stars,         // asterisks: the item does not fit the field
        NoLetter,      // an e or d field that lost its exponent letter ("9.374667+100")
        Joined,        // a number that starts, or a word that starts or ends, next to a non-blank of the line
        Empty,         // a word that is empty or blank
        Blank,         // a word that holds a blank
        Breaks,        // a word that holds a line end, a vertical tab, a form feed, ";" or NUL
        Directive,     // a word that begins its line with "#" or "["
    };
    Kind kind = Kind::Stars;
    std::size_t begin = 0, end = 0;   // the field's text
    std::size_t index = 0;            // the item's place among the items of its line, from 0
    // The descriptor: 'i', 'f', 'e', 'd' or 'a', width (-1 bare a), decimals,
    // minimum digits of iw.m (-1 none), exponent digits (0 none).
    char desc = 'f';
    int w = 0, d = 0, m = -1, e = 0;
    // The item.
    FmtArg::Kind item = FmtArg::Kind::Real;
    double real = 0;
    long long integer = 0;
    std::string text;
    bool word = false;

    // "the number 9.37466702e+100 does not fit its field (e14.6)"
    std::string describe() const;
    // What is wrong with a word, after its quoted text: "holds a blank",
    // "holds a semicolon", "begins with \"#\"", "touches the text next to it".
    std::string word_flaw() const;

};

// A formatted text with the faults of its fields, in text order; used as a
// string it is that text (as a std::string it has no faults). opening is set
// when the text starts with a number or word field whose first character is
// not blank, closing when it ends with a word whose last character is not:
// put next to a non-blank character, such a field is Joined. Texts are joined
// by + and +=, which keep every fault in place and count the items on.
struct Formatted : std::string {
    std::vector<FieldFault> faults;
    bool has_opening = false, has_closing = false;
    FieldFault opening, closing;
    std::size_t items = 0;   // the items formatted into it

    Formatted() = default;
    explicit Formatted(std::string t) : std::string(std::move(t)) {}

    // Appends b, whose faults move along.
    Formatted& operator+=(const Formatted& b);
    Formatted& operator+=(const std::string& b) { return *this += Formatted(b); }
    Formatted& operator+=(const char* b) { return *this += Formatted(b); }
    Formatted& operator+=(char b) { return *this += Formatted(std::string(1, b)); }
};

Formatted operator+(Formatted a, const Formatted& b);
Formatted operator+(Formatted a, std::string b);
Formatted operator+(Formatted a, const char* b);
Formatted operator+(Formatted a, char b);
Formatted operator+(std::string a, const Formatted& b);
Formatted operator+(const char* a, const Formatted& b);
Formatted operator+(char a, const Formatted& b);

// t with its control characters other than the tab as C escapes ("\v", "\0",
// "\x1b"), for messages.
std::string escaped(std::string_view t);

// Formats the items by the format text (parentheses included).
Formatted fmt_list(std::string_view spec, const std::vector<FmtArg>& args);

template <class... A>
Formatted fmt(std::string_view spec, const A&... args) {
    return fmt_list(spec, std::vector<FmtArg>{FmtArg(args)...});
}

// The one numeric field of a format that holds nothing else, such as "(f8.3)",
// "(i3)" or "(1p,e14.6)": its kind, width, decimals and scale factor. Kind None
// for any other format (more items, a repeat count, iw.m, an exponent width, d
// editing). Throws FormatError on a malformed format.
struct NumericField {
    enum class Kind { None, Int, Fixed, Exp };
    Kind kind = Kind::None;
    int w = 0, d = 0, k = 0;
};
NumericField numeric_field(std::string_view spec);

// One target of a fixed-column read.
class FreadTarget {
public:
    enum class Kind { Int, Int16, Real, Text, Skip };
    FreadTarget(int& v) : kind_(Kind::Int), p_(&v) {}
    FreadTarget(std::int16_t& v) : kind_(Kind::Int16), p_(&v) {}
    FreadTarget(double& v) : kind_(Kind::Real), p_(&v) {}
    FreadTarget(std::string& v) : kind_(Kind::Text), p_(&v) {}
    Kind kind() const { return kind_; }
    void* ptr() const { return p_; }

private:
    Kind kind_;
    void* p_;
};

// Reads a line by a format, Fortran fixed-column style: blanks inside a numeric
// field are ignored, an all-blank field reads as 0, a written decimal point
// overrides the format's decimals (otherwise D digits are implied), exponents
// may be written with E or D in either case; aN takes N columns as they stand
// (trailing blanks removed); nx skips columns; a line shorter than the format
// counts as padded with blanks. A field that is not a valid number throws
// InputError with "what" (for example "file x.pdb, line 12") in the message;
// fread_guarded returns false instead and leaves the remaining targets alone.
// A numeric field needs at least one digit before its exponent (a lone sign or
// point is refused), and a real too large for a double is refused. kP scales a
// real field that has no exponent by 10**-k. A bare a reads the rest of the
// line. The descriptor decides how a field is read and the target how it is
// kept: an i field read into a double is converted, an f/e/d field read into
// an integer must hold a whole number in range, a numeric field read into a
// string keeps its text, an a field read into a number is read as that number.
// The format describes one line: a "/" or a reversion that would need another
// line while targets remain, or a quoted text, is a FormatError.
void fread_list(std::string_view line, std::string_view spec, const std::vector<FreadTarget>& targets,
                const std::string& what);
bool fread_guarded_list(std::string_view line, std::string_view spec, const std::vector<FreadTarget>& targets);

template <class... T>
void fread(std::string_view line, std::string_view spec, const std::string& what, T&... targets) {
    fread_list(line, spec, std::vector<FreadTarget>{FreadTarget(targets)...}, what);
}
template <class... T>
bool fread_guarded(std::string_view line, std::string_view spec, T&... targets) {
    return fread_guarded_list(line, spec, std::vector<FreadTarget>{FreadTarget(targets)...});
}

// A single fixed-column real or integer field (the field text as it stands).
// Throw InputError naming "what" when the field is not a number.
double fixed_real(std::string_view field, int decimals, const std::string& what);
long long fixed_int(std::string_view field, const std::string& what);

}  // namespace varnok
