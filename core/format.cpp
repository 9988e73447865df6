// Fortran-style formatted output and fixed-column input (see format.hpp).
#include "core/format.hpp"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

namespace varnok {
namespace {

// ---------------------------------------------------------------------------
// Parsed formats

enum class Op { Int, Fixed, Exp, Text, Skip, Literal, Slash, Colon, Scale, Group };

// One parsed item of a format. rep is its repeat count; for a Skip the count is moved into w and
// rep becomes 1, so nx skips n columns once. A Group keeps its own items in kids.
struct Node {
    Op op = Op::Literal;
    int rep = 1;
    int w = -1;          // field width; -1 for a bare a
    int d = 0;           // decimals
    int m = -1;          // minimum digits of iw.m
    int e = 0;           // exponent digits of ew.dee; 0 when not given
    int k = 0;           // kP scale factor
    char letter = 'E';   // exponent letter of e and d
    std::string text;    // quoted literal
    std::vector<Node> kids;
};

// revert is the index of the last top-level group, or 0 when there is none, so reversion restarts
// either at that group or at the start of the format.
struct Format {
    std::vector<Node> items;
    std::size_t revert = 0;      // reversion restarts at this top-level item
    bool revert_data = false;    // is there a data descriptor from there on?
};

// Searches groups recursively; literal, slash, colon, skip and scale items carry no data, so they
// do not count.
bool has_data(const std::vector<Node>& list, std::size_t from) {
    for (std::size_t i = from; i < list.size(); ++i) {
        const Node& n = list[i];
        if (n.op == Op::Int || n.op == Op::Fixed || n.op == Op::Exp || n.op == Op::Text) return true;
        if (n.op == Op::Group && has_data(n.kids, 0)) return true;
    }
    return false;
}

// Caps every number in a format text, so a long run of digits fails as too large instead of
// overflowing the parser's long.
constexpr int kMaxNumber = 100000;

class Parser {
public:
    explicit Parser(std::string_view spec) : s_(spec) {}

    // Example: "(a5, 2(i3,f8.2))" gives two top-level items, and the group at index 1 is the last
    // one, so revert is 1 and revert_data is true.
    Format parse() {
        Format f;
        skip_blanks();
        if (!take('(')) fail("it must start with \"(\"");
        f.items = list();
        skip_blanks();
        if (pos_ != s_.size()) fail("text after the closing parenthesis");
        for (std::size_t i = 0; i < f.items.size(); ++i)
            if (f.items[i].op == Op::Group) f.revert = i;
        f.revert_data = has_data(f.items, f.revert);
        return f;
    }

private:
    std::string_view s_;
    std::size_t pos_ = 0;

    [[noreturn]] void fail(const std::string& why) const {
        throw FormatError("Invalid line format \"" + std::string(s_) + "\" at character " +
                          std::to_string(pos_ + 1) + ": " + why);
    }
    void skip_blanks() {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t')) ++pos_;
    }
    // Skips blanks first and lowers the letter, so descriptors are read case-insensitively; '\0'
    // marks the end of the text and never matches a descriptor.
    char peek() {
        skip_blanks();
        return pos_ < s_.size() ? static_cast<char>(std::tolower(static_cast<unsigned char>(s_[pos_]))) : '\0';
    }
    bool take(char c) {
        if (peek() != c) return false;
        ++pos_;
        return true;
    }
    bool digit_next() { return std::isdigit(static_cast<unsigned char>(peek())) != 0; }
    // Digits are read straight from s_ with no blanks skipped inside, so "1 2" yields 1 and leaves
    // " 2" to the caller. The check after each digit fails the parse before v can exceed ten times
    // kMaxNumber plus nine.
    int number(const char* what) {
        if (!digit_next()) fail(std::string("expected ") + what);
        long v = 0;
        while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) {
            v = v * 10 + (s_[pos_] - '0');
            if (v > kMaxNumber) fail(std::string(what) + " too large");
            ++pos_;
        }
        return static_cast<int>(v);
    }

    // Items up to and including the closing parenthesis.
    std::vector<Node> list() {
        std::vector<Node> out;
        // after_comma rejects a comma at the start, two commas in a row and a comma before ")";
        // items may also follow each other with no comma between them, as in "(i3/i3)".
        bool after_comma = false;
        for (;;) {
            char c = peek();
            if (c == '\0') fail("missing \")\"");
            if (c == ')') {
                if (after_comma) fail("empty item before \")\"");
                ++pos_;
                return out;
            }
            if (c == ',') {
                if (out.empty() || after_comma) fail("empty item");
                ++pos_;
                after_comma = true;
                continue;
            }
            out.push_back(item());
            after_comma = false;
        }
    }

    // Literals, "/" and ":" are taken before any count. After that comes an optional sign and
    // count: followed by "p" they form a scale factor, the only place a sign is allowed; otherwise
    // the count repeats a group, a data descriptor or "/", or gives the blanks of "x".
    Node item() {
        Node n;
        char c = peek();
        if (c == '\'' || c == '"') {
            n.op = Op::Literal;
            n.text = literal(s_[pos_]);
            return n;
        }
        if (c == '/') {
            ++pos_;
            n.op = Op::Slash;
            return n;
        }
        if (c == ':') {
            ++pos_;
            n.op = Op::Colon;
            return n;
        }
        // count stays -1 when no digits follow, so rep stays 1.
        int count = -1;
        bool negative = false;
        if (c == '+' || c == '-') {
            negative = c == '-';
            ++pos_;
            if (!digit_next()) fail("expected a scale factor after the sign");
        }
        if (digit_next()) count = number("a count");
        c = peek();
        if (c == 'p') {
            if (count < 0) fail("a scale factor needs a number before \"p\"");
            ++pos_;
            n.op = Op::Scale;
            n.k = negative ? -count : count;
            return n;
        }
        if (negative) fail("a sign belongs only to a scale factor");
        if (count == 0) fail("a count must be positive");
        if (count > 0) n.rep = count;
        if (c == '(') {
            ++pos_;
            n.op = Op::Group;
            n.kids = list();
            return n;
        }
        if (c == '/') {
            ++pos_;
            n.op = Op::Slash;
            return n;
        }
        if (c == 'x') {
            ++pos_;
            n.op = Op::Skip;
            // A bare x has rep 1 and so skips one column.
            n.w = n.rep;
            n.rep = 1;
            return n;
        }
        if (c == '\0') fail("missing \")\"");
        // The descriptor letter is consumed here; the default case steps back so that the error
        // message points at that letter.
        ++pos_;
        switch (c) {
        case 'i':
            n.op = Op::Int;
            n.w = number("a field width");
            if (take('.')) n.m = number("a digit count");
            return n;
        case 'f':
            n.op = Op::Fixed;
            n.w = number("a field width");
            if (!take('.')) fail("expected \".\" and the decimals");
            n.d = number("the decimals");
            return n;
        case 'e':
        case 'd':
            // "es" and "en" get their own refusal instead of failing on a missing width after "e".
            if (peek() == 's' || peek() == 'n') fail("es and en editing are not supported");
            n.op = Op::Exp;
            n.letter = c == 'e' ? 'E' : 'D';
            n.w = number("a field width");
            if (!take('.')) fail("expected \".\" and the decimals");
            n.d = number("the decimals");
            // Only an e field takes an exponent width; after a d field an "e" is left to start the
            // next item.
            if (c == 'e' && peek() == 'e') {
                ++pos_;
                n.e = number("the exponent digits");
                if (n.e == 0) fail("the exponent needs at least one digit");
            }
            return n;
        case 'a':
            n.op = Op::Text;
            // A bare a keeps w at -1: on output it writes the whole text, and on input it takes
            // the rest of the line.
            if (digit_next()) {
                n.w = number("a field width");
                if (n.w == 0) fail("a0 is not a field");
            }
            return n;
        default:
            --pos_;
            fail(std::string("unknown edit descriptor \"") + s_[pos_] + "\"");
        }
    }

    // A doubled quote inside the text stands for one quote, so 'it''s' yields it's; the other
    // quote character is kept as it is.
    std::string literal(char quote) {
        ++pos_;
        std::string t;
        for (;;) {
            if (pos_ >= s_.size()) fail("unterminated quoted text");
            char ch = s_[pos_++];
            if (ch == quote) {
                if (pos_ < s_.size() && s_[pos_] == quote) {
                    t += quote;
                    ++pos_;
                    continue;
                }
                return t;
            }
            t += ch;
        }
    }
};

// Each format text is parsed once; entries are never removed, so references
// into the map stay valid.
const Format& get_format(std::string_view spec) {
    // The lock is released while parsing, so two threads may parse the same text at once. emplace
    // then keeps whichever entry went in first and returns it, and the other parse is discarded. A
    // parse that throws leaves the cache unchanged.
    static std::mutex mu;
    static std::unordered_map<std::string, Format> cache;
    std::string key(spec);
    {
        std::lock_guard<std::mutex> lock(mu);
        auto it = cache.find(key);
        if (it != cache.end()) return it->second;
    }
    Format f = Parser(spec).parse();
    std::lock_guard<std::mutex> lock(mu);
    return cache.emplace(std::move(key), std::move(f)).first->second;
}

// ---------------------------------------------------------------------------
// Walking a format: repeat counts, groups, item exhaustion and reversion are
// the same for output and input. Io supplies more(), used(), data(node),
// literal(text), slash(), skip(n), scale(k) and next_record().

enum class Flow { Go, Stop };

// Each item runs rep times. A data item or ":" ends the whole walk with Stop once the Io has
// nothing more to take, and a Slash ends it when slash() returns false; Stop propagates out of
// nested groups.
template <class Io>
Flow walk(const std::vector<Node>& list, std::size_t from, Io& io) {
    for (std::size_t i = from; i < list.size(); ++i) {
        const Node& n = list[i];
        for (int r = 0; r < n.rep; ++r) {
            switch (n.op) {
            case Op::Group:
                if (walk(n.kids, 0, io) == Flow::Stop) return Flow::Stop;
                break;
            case Op::Int:
            case Op::Fixed:
            case Op::Exp:
            case Op::Text:
                if (!io.more()) return Flow::Stop;
                io.data(n);
                break;
            case Op::Colon:
                if (!io.more()) return Flow::Stop;
                break;
            case Op::Literal:
                io.literal(n.text);
                break;
            case Op::Slash:
                if (!io.slash()) return Flow::Stop;
                break;
            case Op::Skip:
                io.skip(n.w);
                break;
            case Op::Scale:
                io.scale(n.k);
                break;
            }
        }
    }
    return Flow::Go;
}

// Walks the whole format, and while items remain, starts a new record and walks again from the
// revert point. Example: "(i3)" with the arguments 1 and 2 has no group, so the second pass starts
// at item 0 and the result is "  1\n  2".
template <class Io>
void run(const Format& f, Io& io) {
    std::size_t from = 0;
    for (;;) {
        std::size_t before = io.used();
        if (walk(f.items, from, io) == Flow::Stop) return;
        // Reversion that can take no item would repeat forever: the rest is dropped.
        if (!io.more() || !f.revert_data || io.used() == before) return;
        io.next_record();
        from = f.revert;
    }
}

// ---------------------------------------------------------------------------
// Output fields

std::string stars(int w) { return std::string(w > 0 ? static_cast<std::size_t>(w) : 1u, '*'); }

// Right-justifies body in w columns. A body longer than w becomes w asterisks, and a width of 0,
// as in f0.d or i0, writes the body at its own length.
void put_field(std::string& out, const std::string& body, int w) {
    if (w <= 0) {
        out += body;
    } else if (body.size() > static_cast<std::size_t>(w)) {
        out += stars(w);
    } else {
        out.append(static_cast<std::size_t>(w) - body.size(), ' ');
        out += body;
    }
}

// printf of one real with a precision, locale-free digits left to the caller.
std::string cprint(const char* f, int prec, double v) {
    char buf[128];
    // A result longer than the stack buffer is formatted a second time into a string of exactly
    // the size snprintf reported; the 1100-decimal %f of round_left always takes this second path.
    int n = std::snprintf(buf, sizeof buf, f, prec, v);
    if (n < static_cast<int>(sizeof buf)) return std::string(buf, static_cast<std::size_t>(n));
    std::string big(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(&big[0], big.size(), f, prec, v);
    big.resize(static_cast<std::size_t>(n));
    return big;
}

std::string digits_of(std::string_view s) {
    std::string d;
    for (char c : s)
        if (std::isdigit(static_cast<unsigned char>(c))) d += c;
    return d;
}

// NaN and infinities in a real field, as gfortran writes them.
std::string special(double x, int w) {
    std::string t;
    if (std::isnan(x)) {
        t = "NaN";
    } else if (x > 0) {
        t = w >= 8 ? "Infinity" : "Inf";
    } else {
        t = w >= 9 ? "-Infinity" : "-Inf";
    }
    std::string out;
    put_field(out, t, w);
    return out;
}

std::string format_int(long long v, int w, int m) {
    unsigned long long u = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    std::string s = std::to_string(u);
    if (m == 0 && v == 0) s.clear();
    if (m > 0 && s.size() < static_cast<std::size_t>(m)) s.insert(0, static_cast<std::size_t>(m) - s.size(), '0');
    if (v < 0) s.insert(0, 1, '-');
    std::string out;
    put_field(out, s, w);
    return out;
}

// Rounds ax (>= 0) to a multiple of 10**places (places > 0), ties to even on
// the exact binary value; returns the multiple's digits.
std::string round_left(double ax, int places) {
    // ax is printed with 1100 decimals, enough to show any double's exact value, and the integer
    // part is padded so that at least one digit is kept. Example: 250 with places 2 keeps "2" and
    // drops "50", exactly half with an even kept digit, so the result is "2"; 350 gives "4".
    std::string all = cprint("%.*f", 1100, ax);
    std::size_t dot = all.find_first_not_of("0123456789");
    std::string ip = all.substr(0, dot);
    std::string fp = dot == std::string::npos ? std::string() : digits_of(all.substr(dot));
    if (ip.size() <= static_cast<std::size_t>(places)) ip.insert(0, static_cast<std::size_t>(places) + 1 - ip.size(), '0');
    std::string kept = ip.substr(0, ip.size() - static_cast<std::size_t>(places));
    std::string tail = ip.substr(kept.size()) + fp;
    bool up = false;
    if (tail[0] > '5') {
        up = true;
    } else if (tail[0] == '5') {
        up = tail.find_first_not_of('0', 1) != std::string::npos || ((kept.back() - '0') % 2 == 1);
    }
    if (up) {
        int i = static_cast<int>(kept.size()) - 1;
        while (i >= 0 && kept[static_cast<std::size_t>(i)] == '9') kept[static_cast<std::size_t>(i--)] = '0';
        if (i < 0) kept.insert(0, 1, '1');
        else ++kept[static_cast<std::size_t>(i)];
    }
    return kept;
}

// kP multiplies the shown value by 10**k, so x is rounded to d + k decimals, and a negative total
// rounds left of the point through round_left. Example: f8.3 of -0.25 with k 0 gives the digits
// "0250" and an empty integer part, so the body is "-0.250" and the field "  -0.250".
std::string format_fixed(double x, int w, int d, int k) {
    if (!std::isfinite(x)) return special(x, w);
    // The sign comes from signbit, so -0.0, or a negative value that rounds to zero, keeps its
    // "-".
    bool neg = std::signbit(x);
    double ax = std::fabs(x);
    int places = d + k;   // decimals of x itself
    // digits of the scaled value x*10**k, which is digits * 10**-d
    std::string dig = places >= 0 ? digits_of(cprint("%.*f", places, ax)) : round_left(ax, -places);
    // Pads so that at least one integer digit precedes the d fraction digits: "5" with d 3 becomes
    // "0005".
    if (dig.size() <= static_cast<std::size_t>(d)) dig.insert(0, static_cast<std::size_t>(d) + 1 - dig.size(), '0');
    std::string ip = dig.substr(0, dig.size() - static_cast<std::size_t>(d));
    std::string frac = dig.substr(ip.size());
    std::size_t nz = ip.find_first_not_of('0');
    ip = nz == std::string::npos ? std::string() : ip.substr(nz);
    bool zero_int = ip.empty();
    std::string body = std::string(neg ? "-" : "") + (zero_int ? "0" : ip) + "." + frac;
    // the "0" before the point goes when it does not fit (always in f0.d)
    if (zero_int && d > 0 && (w == 0 || body.size() > static_cast<std::size_t>(w)))
        body.erase(neg ? 1 : 0, 1);
    std::string out;
    put_field(out, body, w);
    return out;
}

// no_letter: set when a three-digit exponent takes the place of the letter.
std::string format_exp(double x, int w, int d, int e, int k, char letter, bool& no_letter) {
    // Mantissa digits come from printf's %e at sig significant digits, and the printed exponent is
    // printf's exponent + 1 - k. Example: e12.4 of 1234.6 prints "1.235e+03", giving the digits
    // "1235" and exponent 4, so the field is "  0.1235E+04".
    if (!std::isfinite(x)) return special(x, w);
    // A scale factor outside these ranges leaves no digit to show, so the field is all asterisks;
    // for instance, k 0 needs d >= 1 and k 3 needs d >= 2.
    bool valid = k <= 0 ? d + k >= 1 : k < d + 2;
    if (!valid) return stars(w);
    int sig = k > 0 ? d + 1 : d + k;
    bool neg = std::signbit(x);
    double ax = std::fabs(x);
    std::string dig;
    long ex = 0;   // printed exponent
    if (ax == 0) {
        dig.assign(static_cast<std::size_t>(sig), '0');
    } else {
        std::string s = cprint("%.*e", sig - 1, ax);
        std::size_t epos = s.find_first_of("eE");
        dig = digits_of(s.substr(0, epos));
        long x10 = std::strtol(s.c_str() + epos + 1, nullptr, 10);
        ex = x10 + 1 - k;   // value = 0.ddd * 10**(x10+1)
    }
    std::string mant;
    bool lead = false;
    // With k > 0 the first k digits stand before the point; with k <= 0 the mantissa is "0.", then
    // -k zeros, then the digits.
    if (k > 0) {
        mant = dig.substr(0, static_cast<std::size_t>(k)) + "." + dig.substr(static_cast<std::size_t>(k));
    } else {
        mant = "0." + std::string(static_cast<std::size_t>(-k), '0') + dig;
        lead = true;
    }
    unsigned long a = static_cast<unsigned long>(ex < 0 ? -ex : ex);
    std::string ad = std::to_string(a);
    char sign = ex < 0 ? '-' : '+';
    std::string expo;
    // With Ee the exponent has exactly e digits, or else the field is asterisks. Without it, two
    // digits follow the letter; an exponent from 100 to 999 gives up the letter for a sign and
    // three digits, and a larger one cannot be shown. A width of 0 writes the exponent at its own
    // length.
    if (e > 0) {
        if (ad.size() > static_cast<std::size_t>(e)) return stars(w);
        expo = std::string(1, letter) + sign + std::string(static_cast<std::size_t>(e) - ad.size(), '0') + ad;
    } else if (w == 0) {
        expo = std::string(1, letter) + sign + ad;
    } else if (a <= 99) {
        expo = std::string(1, letter) + sign + (a < 10 ? "0" : "") + ad;
    } else if (a <= 999) {
        expo = std::string(1, sign) + ad;
        no_letter = true;
    } else {
        return stars(w);
    }
    std::string body = std::string(neg ? "-" : "") + mant + expo;
    // As in an f field, the leading "0" of a k <= 0 mantissa is dropped only when the field would
    // otherwise overflow.
    if (lead && w > 0 && body.size() > static_cast<std::size_t>(w)) body.erase(neg ? 1 : 0, 1);
    std::string out;
    put_field(out, body, w);
    return out;
}

// Output of an a field: a longer text keeps its first w characters and a shorter one is padded on
// the left, so this field never shows asterisks.
std::string format_text(const std::string& t, int w) {
    if (w < 0) return t;
    if (t.size() >= static_cast<std::size_t>(w)) return t.substr(0, static_cast<std::size_t>(w));
    return std::string(static_cast<std::size_t>(w) - t.size(), ' ') + t;
}

// Shortest text that reads back as the same double.
std::string real_text(double v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    for (int p = 1; p < 17; ++p) {
        std::string s = cprint("%.*g", p, v);
        if (std::strtod(s.c_str(), nullptr) == v) return s;
    }
    return cprint("%.*g", 17, v);
}

// A word's text in one pass: its first and last non-blank (npos when it has
// none), a blank between them, a character that breaks_word.
struct WordShape {
    std::size_t first = std::string_view::npos, last = std::string_view::npos;
    bool blank_inside = false, breaks = false;
};

// gap is set by a blank only after the first non-blank and becomes blank_inside when another
// non-blank follows, so leading and trailing blanks do not count: " ab " has no blank inside, "a
// b" has one.
WordShape shape_of(std::string_view t) {
    WordShape w;
    bool gap = false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (c == ' ' || c == '\t') {
            gap = w.first != std::string_view::npos;
            continue;
        }
        if (w.first == std::string_view::npos) w.first = i;
        w.blank_inside = w.blank_inside || gap;
        w.breaks = w.breaks || breaks_word(c);
        w.last = i;
    }
    return w;
}

// The Io of output. run drives it through the format, and each data call formats the next argument
// into out and records any fault with its span in the text and its argument index. The blanks of
// nx wait in pending_ until flush writes them before the next literal or field.
class Writer {
public:
    explicit Writer(const std::vector<FmtArg>& args) : args_(args) {}
    Formatted out;

    bool more() const { return next_ < args_.size(); }
    std::size_t used() const { return next_; }
    void scale(int k) { k_ = k; }
    void skip(int n) { pending_ += n; }
    bool slash() {
        newline();
        return true;
    }
    void next_record() { newline(); }
    void literal(const std::string& t) {
        flush();
        append(t);
    }
    // Mismatches do not throw: a text in an i, f or e field, or a real too large for i, comes out
    // as asterisks, and a number in an a field is written as its text.
    void data(const Node& n) {
        flush();
        const std::size_t index = next_;
        const FmtArg& a = args_[next_++];
        using K = FieldFault::Kind;
        const bool real = a.kind() == FmtArg::Kind::Real;
        const bool finite = !real || std::isfinite(a.as_real());
        std::string t;
        bool no_letter = false;
        switch (n.op) {
        case Op::Int:
            // A real in an i field is rounded half away from zero by llround, behind a bound that
            // keeps it within long long.
            if (a.kind() == FmtArg::Kind::Int)
                t = format_int(a.as_int(), n.w, n.m);
            else if (real && finite && std::fabs(a.as_real()) < 9.2e18)
                t = format_int(std::llround(a.as_real()), n.w, n.m);
            else
                t = stars(n.w);
            break;
        case Op::Fixed:
        case Op::Exp: {
            if (a.kind() == FmtArg::Kind::Text) {
                t = stars(n.w);
                break;
            }
            double v = a.kind() == FmtArg::Kind::Int ? static_cast<double>(a.as_int()) : a.as_real();
            t = n.op == Op::Fixed ? format_fixed(v, n.w, n.d, k_)
                                  : format_exp(v, n.w, n.d, n.e, k_, n.letter, no_letter);
            break;
        }
        default:
            if (a.kind() == FmtArg::Kind::Text) t = format_text(a.as_text(), n.w);
            else if (a.kind() == FmtArg::Kind::Int) t = format_text(std::to_string(a.as_int()), n.w);
            else t = format_text(real_text(a.as_real()), n.w);
            break;
        }
        const Field field{&n, &a, index, out.size(), t.size()};
        // A non-finite value is the first fault checked, whatever the descriptor; after that, an a
        // field holding a word argument is handed to put_word, which appends the text itself.
        if (!finite) {
            out.faults.push_back(fault(K::NotFinite, field));
        } else if (n.op == Op::Text) {
            if (a.is_word()) return put_word(t, field);
        } else if (!t.empty() && t[0] == '*') {
            // The faults of a number field, the worst one: a NaN or infinity,
            // asterisks, a lost exponent letter, a start joined to the text before.
            out.faults.push_back(fault(K::Stars, field));
        } else if (no_letter) {
            out.faults.push_back(fault(K::NoLetter, field));
        } else if (!t.empty() && !sets_apart(t[0])) {
            note_start(field);
        }
        append(t);
    }
    // Ends the text: a word left open at its end is its closing field.
    Formatted finish() {
        // items counts the arguments consumed, and operator+= uses it to shift the argument
        // indices of faults when texts are joined.
        out.items = next_;
        if (has_open_word_) {
            out.has_closing = true;
            out.closing = fault(FieldFault::Kind::Joined, open_word_);
        }
        return std::move(out);
    }

private:
    // A field about to be appended: what its fault is made of, should it fail.
    struct Field {
        const Node* node;
        const FmtArg* item;
        std::size_t index, begin, len;
    };

    const std::vector<FmtArg>& args_;
    std::size_t next_ = 0;
    int k_ = 0;
    int pending_ = 0;   // blanks of nx, written only when something follows on the line
    bool has_open_word_ = false;
    Field open_word_{};   // a word whose last character is not blank, until something follows it

    // Appends the word t, one item to a reader that splits the line at
    // blanks, and notes its fault.
    void put_word(const std::string& t, const Field& field) {
        using K = FieldFault::Kind;
        const WordShape w = shape_of(t);
        if (w.first == std::string::npos) {
            out.faults.push_back(fault(K::Empty, field));
        } else if (w.breaks) {
            out.faults.push_back(fault(K::Breaks, field));
        } else if (w.blank_inside) {
            out.faults.push_back(fault(K::Blank, field));
        } else if ((t[w.first] == '#' || t[w.first] == '[') && starts_line()) {
            out.faults.push_back(fault(K::Directive, field));
        } else {
            // Only a word with no leading blank can join the text before it.
            if (w.first == 0) note_start(field);
            append(t);
            // Ending in a non-blank, it joins whatever non-blank follows.
            has_open_word_ = w.last + 1 == t.size();
            if (has_open_word_) open_word_ = field;
            return;
        }
        append(t);
    }
    // Is the text appended next the first non-blank of its line?
    bool starts_line() const {
        // Looks back past blanks and tabs to the last character written; an empty text, or a
        // newline there, means the next text begins its line.
        const std::size_t at = out.find_last_not_of(" \t");
        return at == std::string::npos || out[at] == '\n';
    }
    // Appends t; a word left open before it joins t when t starts with a non-blank.
    void append(std::string_view t) {
        if (t.empty()) return;
        // The open word gets at most one Joined fault, because any non-empty append clears the
        // flag.
        if (has_open_word_ && !sets_apart(t[0])) out.faults.push_back(fault(FieldFault::Kind::Joined, open_word_));
        has_open_word_ = false;
        // The qualified call appends through std::string's own append.
        out.std::string::append(t);
    }
    // A field about to be appended starts with a non-blank: it joins the
    // text before it, or opens the text.
    void note_start(const Field& field) {
        if (out.empty()) {
            out.opening = fault(FieldFault::Kind::Joined, field);
            out.has_opening = true;
        } else if (!sets_apart(out.back())) {
            out.faults.push_back(fault(FieldFault::Kind::Joined, field));
        }
    }
    void flush() {
        if (pending_ > 0) {
            has_open_word_ = false;   // blanks set it apart
            out.std::string::append(static_cast<std::size_t>(pending_), ' ');
        }
        pending_ = 0;
    }
    // Pending blanks are dropped, not written, so a skip at the end of a line leaves no trailing
    // blanks; the newline goes through append, so an open word is judged against it like any other
    // text.
    void newline() {
        pending_ = 0;
        append("\n");
    }
    // The fault of a field.
    static FieldFault fault(FieldFault::Kind kind, const Field& field) {
        const Node& n = *field.node;
        const FmtArg& a = *field.item;
        FieldFault f;
        f.kind = kind;
        f.begin = field.begin;
        f.end = field.begin + field.len;
        f.index = field.index;
        f.desc = n.op == Op::Int     ? 'i'
                 : n.op == Op::Fixed ? 'f'
                 : n.op == Op::Exp   ? (n.letter == 'E' ? 'e' : 'd')
                                     : 'a';
        f.w = n.w;
        f.d = n.d;
        f.m = n.m;
        f.e = n.e;
        f.item = a.kind();
        f.real = a.as_real();
        f.integer = a.as_int();
        if (a.kind() == FmtArg::Kind::Text) f.text = a.as_text();
        f.word = a.is_word();
        if (f.word) {   // quoted without its padding
            const std::size_t first = f.text.find_first_not_of(" \t"), last = f.text.find_last_not_of(" \t");
            f.text = first == std::string::npos ? "" : f.text.substr(first, last + 1 - first);
        }
        return f;
    }
};

// ---------------------------------------------------------------------------
// Input fields

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Blanks, tabs and carriage returns anywhere in an input field are dropped, so "1 2" reads as 12.
std::string squeeze(std::string_view f) {
    std::string s;
    for (char c : f)
        if (!is_blank(c)) s += c;
    return s;
}

// Only trailing spaces are removed for a text target; tabs and leading blanks stay.
std::string rtrim_blanks(std::string_view f) {
    std::size_t n = f.size();
    while (n > 0 && f[n - 1] == ' ') --n;
    return std::string(f.substr(0, n));
}

enum class Parse { Ok, Bad, Range, TooLarge };   // TooLarge: a real beyond a double

// An all-blank field reads as 0. The limit allows one more in magnitude for a negative number, so
// -9223372036854775808 fits. Digits past the limit only set range and scanning continues, so a
// later non-digit still reports Bad rather than Range.
Parse parse_int(std::string_view field, long long& v) {
    std::string s = squeeze(field);
    v = 0;
    if (s.empty()) return Parse::Ok;
    std::size_t i = 0;
    bool neg = false;
    if (s[0] == '+' || s[0] == '-') {
        neg = s[0] == '-';
        ++i;
    }
    if (i == s.size()) return Parse::Bad;
    unsigned long long u = 0;
    const unsigned long long limit = neg ? 9223372036854775808ULL : 9223372036854775807ULL;
    bool range = false;
    for (; i < s.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return Parse::Bad;
        unsigned dgt = static_cast<unsigned>(s[i] - '0');
        // u > (limit - dgt) / 10 holds exactly when u * 10 + dgt would exceed limit, so the test
        // itself cannot overflow.
        if (u > (limit - dgt) / 10) range = true;
        else u = u * 10 + dgt;
    }
    if (range) return Parse::Range;
    v = neg ? static_cast<long long>(0ULL - u) : static_cast<long long>(u);
    return Parse::Ok;
}

bool all_digits(const std::string& s, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
    return true;
}

// A real field: [sign] digits [. digits] [exponent], blanks ignored, where the
// exponent is E, D, e or d with an optional sign, or a sign alone, then digits.
Parse parse_real(std::string_view field, int decimals, int scale, double& v) {
    std::string s = squeeze(field);
    v = 0.0;
    if (s.empty()) return Parse::Ok;
    std::size_t i = 0;
    bool neg = false;
    if (s[i] == '+' || s[i] == '-') neg = s[i++] == '-';
    std::size_t a = i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
    std::string mant = s.substr(a, i - a);
    bool point = false;
    std::size_t nfrac = 0;
    if (i < s.size() && s[i] == '.') {
        point = true;
        std::size_t b = ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
        nfrac = i - b;
        mant += s.substr(b, nfrac);
    }
    if (mant.empty()) return Parse::Bad;
    bool has_exp = false;
    long long ex = 0;
    if (i < s.size()) {
        char c = s[i];
        if (c == 'e' || c == 'E' || c == 'd' || c == 'D') {
            ++i;
            if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        } else if (c == '+' || c == '-') {
            ++i;
        } else {
            return Parse::Bad;
        }
        std::size_t b = i;
        if (b == s.size() || !all_digits(s, b, s.size())) return Parse::Bad;
        // The exponent is capped at a million while it is read, so a long run of digits cannot
        // overflow, and strtod then gives infinity or zero.
        for (std::size_t j = b; j < s.size(); ++j) ex = std::min(ex * 10 + (s[j] - '0'), 1000000LL);
        // s[b - 1] is the character just before the exponent digits; a "-" there, whether after a
        // letter or standing alone, makes the exponent negative.
        if (s[b - 1] == '-') ex = -ex;
        has_exp = true;
    }
    ex -= point ? static_cast<long long>(nfrac) : decimals;
    // The scale factor applies only when no exponent is given: "1.5" read with 2P gives 0.015.
    if (!has_exp) ex -= scale;
    std::size_t nz = mant.find_first_not_of('0');
    // An all-zero mantissa skips strtod and keeps its sign, so "-0.0" reads as negative zero.
    if (nz == std::string::npos) {
        v = neg ? -0.0 : 0.0;
        return Parse::Ok;
    }
    std::string text = (neg ? "-" : "") + mant.substr(nz) + "e" + std::to_string(ex);
    v = std::strtod(text.c_str(), nullptr);   // no point in the text: locale-free
    // Only an overflow is reported as TooLarge; an underflow quietly gives zero or a subnormal.
    return std::isinf(v) ? Parse::TooLarge : Parse::Ok;
}

std::string prefix(const std::string& what) { return what.empty() ? std::string() : what + ": "; }

// TooLarge quotes the field trimmed of blanks, while the other kinds quote it whole in double
// quotes; cols is empty for the single-field readers fixed_real and fixed_int.
[[noreturn]] void bad_field(const std::string& what, const char* kind, std::string_view field, Parse p,
                            const std::string& cols) {
    if (p == Parse::TooLarge) {
        const std::size_t a = field.find_first_not_of(" \t\r"), b = field.find_last_not_of(" \t\r");
        throw InputError(prefix(what) + "a number too large for a double (" + std::string(field.substr(a, b - a + 1)) +
                         ")" + cols);
    }
    std::string f = "\"" + std::string(field) + "\"";
    if (p == Parse::Range)
        throw InputError(prefix(what) + kind + " " + f + cols + " is out of range");
    throw InputError(prefix(what) + "invalid " + kind + " " + f + cols);
}

// The Io of input. It takes fields from one line left to right starting at pos_, stores each into
// its target, and throws FormatError for what a one-line read cannot do: a literal, a "/" while
// targets remain, or reversion.
class Reader {
public:
    Reader(std::string_view line, const std::vector<FreadTarget>& targets, const std::string& what)
        : line_(line), targets_(targets), what_(what) {}

    bool more() const { return next_ < targets_.size(); }
    std::size_t used() const { return next_; }
    void scale(int k) { k_ = k; }
    void skip(int n) { pos_ += static_cast<std::size_t>(n); }
    void literal(const std::string&) { throw FormatError("A quoted text cannot be read: " + what_); }
    bool slash() {
        if (more()) throw FormatError("The format of a fixed-column read must fit on one line: " + what_);
        return false;
    }
    void next_record() {
        throw FormatError("More targets than fields in the format of a fixed-column read: " + what_);
    }

    void data(const Node& n) {
        if (n.w == 0) throw FormatError("A field of width 0 cannot be read: " + what_);
        const FreadTarget& t = targets_[next_];
        std::size_t start = pos_;
        std::string_view f;
        // A bare a takes the rest of the line, and a field past the end of the line reads as
        // empty, which the parsers turn into 0 and a text target into an empty string.
        if (n.w < 0) {
            f = start < line_.size() ? line_.substr(start) : std::string_view();
            pos_ = std::max(pos_, line_.size());
        } else {
            f = start < line_.size() ? line_.substr(start, static_cast<std::size_t>(n.w)) : std::string_view();
            pos_ += static_cast<std::size_t>(n.w);
        }
        // Columns are 1-based and inclusive, so an i5 field starting at offset 10 is "columns
        // 11-15"; the max keeps a range from ending before it starts.
        std::string cols = " in columns " + std::to_string(start + 1) + "-" + std::to_string(std::max(pos_, start + 1));
        store(n, t, f, cols);
        ++next_;
    }

private:
    std::string_view line_;
    const std::vector<FreadTarget>& targets_;
    const std::string& what_;
    std::size_t next_ = 0;
    std::size_t pos_ = 0;
    int k_ = 0;

    // Converts by the target's kind, not the descriptor: a real target reads an i field as an
    // integer and an a field as a real with no implied decimals, while an integer target reads f
    // and e fields as reals that must be whole, then checks the range of int16_t or int.
    void store(const Node& n, const FreadTarget& t, std::string_view f, const std::string& cols) {
        using K = FreadTarget::Kind;
        if (t.kind() == K::Skip) return;
        if (t.kind() == K::Text) {
            *static_cast<std::string*>(t.ptr()) = rtrim_blanks(f);
            return;
        }
        if (t.kind() == K::Real) {
            double v = 0;
            if (n.op == Op::Int) {
                long long iv = 0;
                Parse p = parse_int(f, iv);
                if (p != Parse::Ok) bad_field(what_, "integer", f, p, cols);
                v = static_cast<double>(iv);
            } else {
                int dec = n.op == Op::Text ? 0 : n.d;
                Parse p = parse_real(f, dec, n.op == Op::Text ? 0 : k_, v);
                if (p != Parse::Ok) bad_field(what_, "real number", f, p, cols);
            }
            *static_cast<double*>(t.ptr()) = v;
            return;
        }
        long long iv = 0;
        if (n.op == Op::Int || n.op == Op::Text) {
            Parse p = parse_int(f, iv);
            if (p != Parse::Ok) bad_field(what_, "integer", f, p, cols);
        } else {
            double v = 0;
            Parse p = parse_real(f, n.d, k_, v);
            if (p != Parse::Ok) bad_field(what_, "real number", f, p, cols);
            if (v != std::floor(v)) bad_field(what_, "integer", f, Parse::Bad, cols);
            // Bounds the value before the cast to long long, with 9.2e18 staying below that type's
            // limit.
            if (std::fabs(v) > 9.2e18) bad_field(what_, "integer", f, Parse::Range, cols);
            iv = static_cast<long long>(v);
        }
        if (t.kind() == K::Int16) {
            if (iv < INT16_MIN || iv > INT16_MAX) bad_field(what_, "integer", f, Parse::Range, cols);
            *static_cast<std::int16_t*>(t.ptr()) = static_cast<std::int16_t>(iv);
        } else {
            if (iv < INT_MIN || iv > INT_MAX) bad_field(what_, "integer", f, Parse::Range, cols);
            *static_cast<int*>(t.ptr()) = static_cast<int>(iv);
        }
    }
};

}  // namespace

NumericField numeric_field(std::string_view spec) {
    const Format& f = get_format(spec);
    NumericField r;
    std::size_t i = 0;
    if (f.items.size() == 2 && f.items[0].op == Op::Scale) {
        r.k = f.items[0].k;
        i = 1;
    } else if (f.items.size() != 1) {
        return {};
    }
    const Node& n = f.items[i];
    if (n.rep != 1 || n.w <= 0) return {};
    switch (n.op) {
    case Op::Int:
        if (n.m >= 0) return {};
        r.kind = NumericField::Kind::Int;
        break;
    case Op::Fixed:
        r.kind = NumericField::Kind::Fixed;
        break;
    case Op::Exp:
        if (n.letter != 'E' || n.e != 0) return {};
        r.kind = NumericField::Kind::Exp;
        break;
    default:
        return {};
    }
    r.w = n.w;
    r.d = n.d;
    return r;
}

// Formats args through the cached parse of spec; the result carries both the text and the faults
// Writer recorded.
Formatted fmt_list(std::string_view spec, const std::vector<FmtArg>& args) {
    Writer w(args);
    run(get_format(spec), w);
    return w.finish();
}

// ---------------------------------------------------------------------------
// Formatted texts and the output-file check

std::string FieldFault::describe() const {
    // Rebuilds the descriptor from the stored letter and sizes, for example "f8.3", "i5.3" or
    // "e14.6e3"; a bare a shows as "a".
    std::string field(1, desc);
    if (w >= 0) field += std::to_string(w);
    if (desc == 'f' || desc == 'e' || desc == 'd') field += "." + std::to_string(d);
    if (desc == 'i' && m >= 0) field += "." + std::to_string(m);
    if (e > 0) field += "e" + std::to_string(e);
    if (word) {
        if (kind == Kind::Empty) return "an empty name (field " + field + ")";
        return "the name \"" + escaped(text) + "\" " + word_flaw() + " (field " + field + ")";
    }
    std::string number;
    if (item == FmtArg::Kind::Text) {
        number = "the text \"" + text + "\"";
    } else if (item == FmtArg::Kind::Int) {
        number = "the number " + std::to_string(integer);
    } else if (!std::isfinite(real)) {
        number = "the number " + real_text(real);
    } else {
        // A finite real is named with nine significant digits, not in full.
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.9g", real);
        number = std::string("the number ") + buf;
    }
    switch (kind) {
    case Kind::NotFinite:
        return number + " is not a finite number (field " + field + ")";
    case Kind::Joined:
        return number + " fills its field (" + field + ") and joins the text before it";
    case Kind::Stars:
    case Kind::NoLetter:
    case Kind::Empty:
    case Kind::Blank:
    case Kind::Breaks:
    case Kind::Directive:
        break;
    }
    return number + " does not fit its field (" + field + ")";
}

std::string FieldFault::word_flaw() const {
    switch (kind) {
    case Kind::Empty:
        return "is empty";
    case Kind::Blank:
        return "holds a blank";
    case Kind::Breaks:
        // Names the first character in the stored text that breaks_word accepts.
        switch (*std::find_if(text.begin(), text.end(), breaks_word)) {
        case '\n': return "holds a line end";
        case '\r': return "holds a carriage return";
        case '\v': return "holds a vertical tab";
        case '\f': return "holds a form feed";
        case ';': return "holds a semicolon";
        default: return "holds a NUL character";
        }
    case Kind::Directive:
        return "begins its line with \"" + text.substr(0, 1) + "\"";
    case Kind::NotFinite:
    case Kind::Stars:
    case Kind::NoLetter:
    case Kind::Joined:
        break;
    }
    return "touches the text next to it";
}

// True for the texts put_word accepts apart from its line-start check: at least one non-blank, no
// blank between non-blanks, and no breaking character.
bool one_word(std::string_view t) {
    const WordShape w = shape_of(t);
    return w.first != std::string_view::npos && !w.breaks && !w.blank_inside;
}

// Control characters and DEL become escapes, so a name prints on one line; a tab stays as it is,
// and bytes 0x80 and above pass through unchanged.
std::string escaped(std::string_view t) {
    std::string r;
    for (char c : t) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u != 0x7f) {
            r += c;
            continue;
        }
        switch (c) {
        case '\t': r += c; break;
        case '\n': r += "\\n"; break;
        case '\r': r += "\\r"; break;
        case '\v': r += "\\v"; break;
        case '\f': r += "\\f"; break;
        case '\0': r += "\\0"; break;
        default: {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", u);
            r += buf;
        }
        }
    }
    return r;
}

namespace {

// Moves a fault into the joined text: its span is offset by the length of the text before it, and
// its index by the items before it.
FieldFault shifted(FieldFault f, std::size_t by, std::size_t items) {
    f.begin += by;
    f.end += by;
    f.index += items;
    return f;
}

}  // namespace

// Appending b can turn pending faults into recorded ones: this text's open closing word faults
// when b starts with something sets_apart does not accept, and b's opening field faults when this
// text ends that way. An empty left side takes over b's opening instead. joins is computed before
// the append, because back() changes afterwards.
Formatted& Formatted::operator+=(const Formatted& b) {
    const std::size_t at = size();
    const bool joins = at > 0 && !sets_apart(back());
    if (!b.empty()) {
        if (has_closing && !sets_apart(b.front())) faults.push_back(closing);
        has_closing = b.has_closing;
        if (b.has_closing) closing = shifted(b.closing, at, items);
    }
    std::string::append(b);
    if (b.has_opening) {
        if (at == 0) {
            has_opening = true;
            opening = b.opening;
        } else if (joins) {
            faults.push_back(shifted(b.opening, at, items));
        }
    }
    for (const FieldFault& f : b.faults) faults.push_back(shifted(f, at, items));
    items += b.items;
    return *this;
}

Formatted operator+(Formatted a, const Formatted& b) {
    a += b;
    return a;
}
Formatted operator+(Formatted a, std::string b) {
    a += Formatted(std::move(b));
    return a;
}
Formatted operator+(Formatted a, const char* b) {
    a += Formatted(b);
    return a;
}
Formatted operator+(Formatted a, char b) {
    a += b;
    return a;
}
Formatted operator+(std::string a, const Formatted& b) {
    Formatted r(std::move(a));
    r += b;
    return r;
}
Formatted operator+(const char* a, const Formatted& b) { return std::string(a) + b; }
Formatted operator+(char a, const Formatted& b) { return std::string(1, a) + b; }

// Reads one line by the format into the targets from left to right; a bad field throws InputError,
// and a format that cannot be read throws FormatError.
void fread_list(std::string_view line, std::string_view spec, const std::vector<FreadTarget>& targets,
                const std::string& what) {
    Reader r(line, targets, what);
    run(get_format(spec), r);
}

// Only InputError becomes false; a FormatError still propagates, so a bad format is not mistaken
// for bad data. Targets stored before the failing field keep their new values.
bool fread_guarded_list(std::string_view line, std::string_view spec, const std::vector<FreadTarget>& targets) {
    try {
        fread_list(line, spec, targets, std::string());
    } catch (const InputError&) {
        return false;
    }
    return true;
}

// Reads one field with implied decimals and no scale factor; a blank field gives 0.
double fixed_real(std::string_view field, int decimals, const std::string& what) {
    double v = 0;
    Parse p = parse_real(field, decimals, 0, v);
    if (p != Parse::Ok) bad_field(what, "real number", field, p, "");
    return v;
}

long long fixed_int(std::string_view field, const std::string& what) {
    long long v = 0;
    Parse p = parse_int(field, v);
    if (p != Parse::Ok) bad_field(what, "integer", field, p, "");
    return v;
}

}  // namespace varnok
