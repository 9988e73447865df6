#include "core/listread.hpp"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <system_error>

#include "core/errors.hpp"

namespace varnok {

namespace {

// Character classes of the scanner.
enum : unsigned char { kWord = 0, kBlank = 1, kComma = 2, kSlash = 3 };

struct CharTable {
    unsigned char cls[256] = {};
    CharTable() {
        cls[static_cast<unsigned char>(' ')] = kBlank;
        cls[static_cast<unsigned char>('\t')] = kBlank;
        cls[static_cast<unsigned char>('\r')] = kBlank;
        cls[static_cast<unsigned char>('\n')] = kBlank;
        cls[static_cast<unsigned char>(',')] = kComma;
        cls[static_cast<unsigned char>('/')] = kSlash;
    }
};
const CharTable kTable;

inline unsigned char cls(char c) { return kTable.cls[static_cast<unsigned char>(c)]; }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string shown_text(std::string_view text) {
    constexpr std::size_t kMax = 60;
    if (text.size() <= kMax) return "text \"" + std::string(text) + "\"";
    return "text \"" + std::string(text.substr(0, kMax)) + "...\"";
}

// Decimal exponent of the leading digit of a valid real text (D and Q
// exponents already written as E), for telling an overflow from an
// underflow. Only used on the rare out-of-range path.
long long decimal_magnitude(std::string_view t) {
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    long long int_digits = 0, frac_zeros = 0;
    bool nonzero = false, point = false;
    for (; i < t.size(); ++i) {
        char c = t[i];
        if (c == '.') {
            point = true;
        } else if (!is_digit(c)) {
            break;
        } else if (!point) {
            if (nonzero || c != '0') {
                nonzero = true;
                ++int_digits;
            }
        } else if (!nonzero) {
            if (c == '0') ++frac_zeros;
            else nonzero = true;
        }
    }
    long long exp = 0;
    if (i < t.size()) {
        ++i;  // the exponent letter
        bool neg = false;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
        for (; i < t.size() && is_digit(t[i]) && exp < 1000000; ++i) exp = exp * 10 + (t[i] - '0');
        if (neg) exp = -exp;
    }
    return (int_digits > 0 ? int_digits - 1 : -(frac_zeros + 1)) + exp;
}

enum class Parse { Ok, Bad, Range };

// A real too large for a double is a number, not a malformed item: a guarded
// reader passes it on as well.
struct TooLarge : InputError {
    using InputError::InputError;
};

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ || defined(_WIN32)
constexpr bool kLittleEndian = true;
#else
constexpr bool kLittleEndian = false;
#endif

// Eight digits at once: true when p holds eight more digits, whose value is
// added to m.
inline bool eight_digits(const char* p, const char* e, std::uint64_t& m) {
    if (!kLittleEndian || e - p < 8) return false;
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    if (((v + 0x4646464646464646ULL) | (v - 0x3030303030303030ULL)) & 0x8080808080808080ULL) return false;
    v -= 0x3030303030303030ULL;
    v = v * 10 + (v >> 8);
    v = (((v & 0x000000FF000000FFULL) * (100 + (1000000ULL << 32))) +
         (((v >> 16) & 0x000000FF000000FFULL) * (1 + (10000ULL << 32)))) >>
        32;
    m = m * 100000000ULL + static_cast<std::uint32_t>(v);
    return true;
}

// The common short real, read exactly: at most 19 digits whose value stays
// below 2^53 and a decimal exponent within 22, so that one multiplication or
// division by an exact power of ten rounds once. Returns the end of the
// number, or nullptr for anything else (left to the full reader below).
const char* fast_real(const char* p, const char* e, double& v) {
    static constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    bool neg = false;
    if (p != e && (*p == '-' || *p == '+')) neg = *p++ == '-';
    std::uint64_t m = 0;
    int digits = 0, scale = 0;
    // (m may wrap past 19 digits; such a number is refused below.)
    for (; p != e && is_digit(*p); ++p, ++digits) m = m * 10 + static_cast<unsigned>(*p - '0');
    if (p != e && *p == '.') {
        ++p;
        for (; eight_digits(p, e, m); p += 8, digits += 8, scale -= 8) {
        }
        for (; p != e && is_digit(*p); ++p, ++digits, --scale) m = m * 10 + static_cast<unsigned>(*p - '0');
    }
    if (digits == 0 || digits > 19) return nullptr;
    if (p != e && (*p == 'e' || *p == 'E' || *p == 'd' || *p == 'D' || *p == '+' || *p == '-')) {
        if (*p != '+' && *p != '-') ++p;
        bool eneg = false;
        if (p != e && (*p == '+' || *p == '-')) eneg = *p++ == '-';
        if (p == e || !is_digit(*p)) return nullptr;
        int x = 0;
        for (; p != e && is_digit(*p); ++p)
            if (x < 10000) x = x * 10 + (*p - '0');
        scale += eneg ? -x : x;
    }
    if (m > (std::uint64_t(1) << 53) || scale < -22 || scale > 22) return nullptr;
    double d = static_cast<double>(m);
    d = scale < 0 ? d / kPow10[-scale] : d * kPow10[scale];
    v = neg ? -d : d;
    return p;
}

// A Fortran real: [sign] digits [. digits] [exponent], the exponent written
// with E, D or Q and a signed integer, or as a bare signed integer
// ("1.0+3"); also Inf, Infinity and NaN.
Parse parse_real(std::string_view t, double& v) {
    const char* b = t.data();
    const char* e = b + t.size();
    if (b == e) return Parse::Bad;
    if (fast_real(b, e, v) == e) return Parse::Ok;
    if (*b == '+') {
        ++b;
        if (b == e || *b == '+' || *b == '-') return Parse::Bad;
    }
    // Rewrite D and Q exponents and bare exponent signs for from_chars.
    bool rewrite = false;
    for (const char* p = b; p != e; ++p) {
        char c = *p;
        if (c == 'd' || c == 'D' || c == 'q' || c == 'Q') {
            rewrite = true;
        } else if ((c == '+' || c == '-') && p != b) {
            char prev = p[-1];
            if (prev != 'e' && prev != 'E') rewrite = true;
        }
    }
    char small[64];
    std::string big;
    if (rewrite) {
        char* out = small;
        std::size_t need = 2 * static_cast<std::size_t>(e - b);
        if (need > sizeof small) {
            big.resize(need);
            out = &big[0];
        }
        char* o = out;
        for (const char* p = b; p != e; ++p) {
            char c = *p;
            if (c == 'd' || c == 'D' || c == 'q' || c == 'Q') {
                *o++ = 'e';
            } else if ((c == '+' || c == '-') && p != b && p[-1] != 'e' && p[-1] != 'E' && p[-1] != 'd' &&
                       p[-1] != 'D' && p[-1] != 'q' && p[-1] != 'Q') {
                *o++ = 'e';
                *o++ = c;
            } else {
                *o++ = c;
            }
        }
        b = out;
        e = o;
    }
    // from_chars takes "nan(...)" and hexadecimal-free decimal forms only.
    double r = 0;
    auto res = std::from_chars(b, e, r, std::chars_format::general);
    if (res.ptr != e) return Parse::Bad;
    if (res.ec == std::errc::result_out_of_range) {
        long long mag = decimal_magnitude(std::string_view(b, static_cast<std::size_t>(e - b)));
        if (mag > 0) return Parse::Range;
        r = (*b == '-') ? -0.0 : 0.0;  // underflow: zero, as Fortran reads it
    } else if (res.ec != std::errc()) {
        return Parse::Bad;
    }
    v = r;
    return Parse::Ok;
}

// A Fortran integer: [sign] digits.
Parse parse_int(std::string_view t, long long& v) {
    const char* b = t.data();
    const char* e = b + t.size();
    if (b != e && *b == '+') ++b;
    const char* d = (b != e && *b == '-') ? b + 1 : b;
    if (d == e) return Parse::Bad;
    for (const char* p = d; p != e; ++p)
        if (!is_digit(*p)) return Parse::Bad;
    long long r = 0;
    auto res = std::from_chars(b, e, r);
    if (res.ec == std::errc::result_out_of_range) return Parse::Range;
    if (res.ec != std::errc() || res.ptr != e) return Parse::Bad;
    v = r;
    return Parse::Ok;
}

}  // namespace

struct ListReader::Impl {
    enum class Kind { Value, Null, Slash, Eof };

    LineSource* src = nullptr;
    TextFile* file = nullptr;  // lines by view, without a copy
    std::unique_ptr<StringSource> own;
    bool string_mode = false;
    std::string what;

    std::string linebuf;
    std::string_view line;
    std::size_t pos = 0;
    bool after_value = false;  // a value was read and no comma has followed it

    // The item last scanned, and the copies of it still due ("r*v", "r*").
    std::string_view text;
    bool quoted = false;
    char quote = '\'';
    std::string qbuf;
    long long repeat = 0;
    Kind repeat_kind = Kind::Null;

    bool fetch() {
        if (file) {
            if (!file->next_view(line)) return false;
        } else {
            if (!src->next_line(linebuf)) return false;
            line = linebuf;
        }
        pos = 0;
        return true;
    }

    std::string where() const { return src->where(); }

    [[noreturn]] void fail(const std::string& kind, std::string_view item) const {
        throw InputError(kind + " \"" + std::string(item) + "\" while reading " + what + " (" + where() + ")");
    }
    [[noreturn]] void fail_eof() const {
        throw InputError("end of file while reading " + what + " (" + where() + ")");
    }
    // The item as written, for messages.
    std::string item_text() const {
        if (!quoted) return std::string(text);
        std::string s(1, quote);
        for (char c : text) {
            s += c;
            if (c == quote) s += c;
        }
        return s + quote;
    }

    template <class T>
    void get_int(T& v) const {
        long long r = 0;
        Parse p = quoted ? Parse::Bad : parse_int(text, r);
        if (p == Parse::Ok && (r < std::numeric_limits<T>::min() || r > std::numeric_limits<T>::max()))
            p = Parse::Range;
        if (p == Parse::Bad) fail("bad integer", item_text());
        if (p == Parse::Range) fail("integer out of range", item_text());
        v = static_cast<T>(r);
    }
    void get_real(double& v) const {
        double r = 0;
        Parse p = quoted ? Parse::Bad : parse_real(text, r);
        if (p == Parse::Bad) fail("bad real number", item_text());
        if (p == Parse::Range)
            throw TooLarge("a number too large for a double (" + std::string(text) + ") in " + what + " (" + where() +
                           ")");
        v = r;
    }

    // A plain real standing next in the current line, read in one pass (the
    // bulk of a Hessian file); false leaves everything to next().
    bool quick_real(double& v) {
        if (repeat > 0) return false;
        const std::size_t n = line.size();
        while (pos < n && cls(line[pos]) == kBlank) ++pos;
        if (pos == n) return false;
        const char* b = line.data() + pos;
        const char* e = line.data() + n;
        double r;
        const char* end = fast_real(b, e, r);
        if (!end || (end != e && cls(*end) == kWord)) return false;
        pos += static_cast<std::size_t>(end - b);
        after_value = true;
        v = r;
        return true;
    }

    // Scans the next item. Malformed repeat counts and quoted texts throw.
    Kind next() {
        if (repeat > 0) {
            --repeat;
            return repeat_kind;
        }
        for (;;) {
            const std::size_t n = line.size();
            while (pos < n && cls(line[pos]) == kBlank) ++pos;
            if (pos == n) {
                if (!fetch()) return Kind::Eof;
                continue;
            }
            unsigned char c = cls(line[pos]);
            if (c == kComma) {
                ++pos;
                if (!after_value) return Kind::Null;
                after_value = false;
                continue;
            }
            if (c == kSlash) {
                ++pos;
                return Kind::Slash;
            }
            break;
        }
        after_value = true;
        const std::size_t n = line.size();
        if (is_digit(line[pos])) {
            std::size_t q = pos;
            while (q < n && is_digit(line[q])) ++q;
            if (q < n && line[q] == '*') {
                std::size_t w = q + 1;
                while (w < n && cls(line[w]) == kWord) ++w;
                long long r = 0;
                auto res = std::from_chars(line.data() + pos, line.data() + q, r);
                if (res.ec != std::errc() || r <= 0) fail("bad repeat count", line.substr(pos, w - pos));
                pos = q + 1;
                if (pos == n || cls(line[pos]) != kWord) {
                    repeat = r - 1;
                    repeat_kind = Kind::Null;
                    return Kind::Null;
                }
                if (!value()) return Kind::Eof;
                repeat = r - 1;
                repeat_kind = Kind::Value;
                return Kind::Value;
            }
        }
        if (!value()) return Kind::Eof;
        return Kind::Value;
    }

    // A word or a quoted text starting at pos; false at an end of file inside
    // a quoted text.
    bool value() {
        const std::size_t n = line.size();
        char c = line[pos];
        if (c != '\'' && c != '"') {
            std::size_t e = pos;
            while (e < n && cls(line[e]) == kWord) ++e;
            text = line.substr(pos, e - pos);
            quoted = false;
            pos = e;
            return true;
        }
        quote = c;
        quoted = true;
        qbuf.clear();
        ++pos;
        for (;;) {
            std::size_t k = line.find(quote, pos);
            if (k == std::string_view::npos) {
                // In a file a quoted text goes on to the next line; one text
                // ends where the text ends.
                qbuf.append(line.substr(pos));
                pos = line.size();
                if (string_mode) break;
                if (!fetch()) return false;
                continue;
            }
            qbuf.append(line.substr(pos, k - pos));
            pos = k + 1;
            if (pos < line.size() && line[pos] == quote) {
                qbuf += quote;
                ++pos;
                continue;
            }
            break;
        }
        text = qbuf;
        if (pos < line.size() && cls(line[pos]) == kWord) {
            std::size_t e = pos;
            while (e < line.size() && cls(line[e]) == kWord) ++e;
            fail("bad quoted text", item_text() + std::string(line.substr(pos, e - pos)));
        }
        return true;
    }
};

ListReader::ListReader(LineSource& src, std::string what, Mode mode) : impl_(std::make_unique<Impl>()) {
    impl_->src = &src;
    impl_->file = dynamic_cast<TextFile*>(&src);
    impl_->what = std::move(what);
    guarded_ = mode == Mode::Guarded;
}

ListReader::ListReader(std::string_view text, std::string what, Mode mode)
    : ListReader(text, std::move(what), shown_text(text), mode) {}

ListReader::ListReader(std::string_view text, std::string what, std::string where, Mode mode)
    : impl_(std::make_unique<Impl>()) {
    impl_->own = std::make_unique<StringSource>(text, std::move(where));
    impl_->src = impl_->own.get();
    impl_->string_mode = true;
    impl_->what = std::move(what);
    guarded_ = mode == Mode::Guarded;
}

ListReader::~ListReader() = default;

template <class Store>
ListReader& ListReader::read(Store store) {
    if (!ok_ || ended_) return *this;
    try {
        switch (impl_->next()) {
        case Impl::Kind::Value: store(*impl_); break;
        case Impl::Kind::Null: break;
        case Impl::Kind::Slash: ended_ = true; break;
        case Impl::Kind::Eof: impl_->fail_eof();
        }
    } catch (const TooLarge&) {
        throw;
    } catch (const InputError&) {
        if (!guarded_) throw;
        ok_ = false;
    }
    return *this;
}


ListReader& ListReader::operator>>(int& v) {
    return read([&v](Impl& im) { im.get_int(v); });
}
ListReader& ListReader::operator>>(long long& v) {
    return read([&v](Impl& im) { im.get_int(v); });
}
ListReader& ListReader::operator>>(std::int16_t& v) {
    return read([&v](Impl& im) { im.get_int(v); });
}

ListReader& ListReader::operator>>(double& v) {
    if (ok_ && !ended_ && impl_->quick_real(v)) return *this;
    return read([&v](Impl& im) { im.get_real(v); });
}

ListReader& ListReader::operator>>(std::string& v) {
    return read([&v](Impl& im) { v.assign(im.text.data(), im.text.size()); });
}

ListReader& ListReader::skip(int n) {
    for (int i = 0; i < n && ok_ && !ended_; ++i) read([](Impl&) {});
    return *this;
}

int count_items(std::string_view text) {
    ListReader::Impl im;
    StringSource s(text, shown_text(text));
    im.src = &s;
    im.string_mode = true;
    long long n = 0;
    try {
        for (;;) {
            auto k = im.next();
            if (k == ListReader::Impl::Kind::Slash || k == ListReader::Impl::Kind::Eof) break;
            // n stays below INT_MAX, so neither the test nor the sum can overflow
            // (a repeat count may be near 2^63).
            if (im.repeat >= INT_MAX - 1 - n) return INT_MAX;
            n += 1 + im.repeat;
            im.repeat = 0;
        }
    } catch (const InputError&) {
        // a malformed item ends the count
    }
    return static_cast<int>(n);
}

}  // namespace varnok
