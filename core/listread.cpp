#include "core/listread.hpp"

#include <charconv>
#include <climits>
#include <cmath>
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

// A Fortran real: [sign] digits [. digits] [exponent], the exponent written
// with E, D or Q and a signed integer, or as a bare signed integer
// ("1.0+3"); also Inf, Infinity and NaN.
Parse parse_real(std::string_view t, double& v) {
    const char* b = t.data();
    const char* e = b + t.size();
    if (b == e) return Parse::Bad;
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
        if (p == Parse::Range) fail("real number out of range", item_text());
        v = r;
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
            n += 1 + im.repeat;
            im.repeat = 0;
            if (n >= INT_MAX) return INT_MAX;
        }
    } catch (const InputError&) {
        // a malformed item ends the count
    }
    return static_cast<int>(n);
}

}  // namespace varnok
