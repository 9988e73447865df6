// xtb "hessian" files: "$hessian", then the full 3N x 3N matrix in free
// format, column by column.
#include <charconv>
#include <cstring>

#include "core/console.hpp"
#include "core/listread.hpp"
#include "core/state.hpp"
#include "core/text.hpp"
#include "hessian/loadhess.hpp"

namespace varnok {

namespace {

enum class Scan { More, End, TooMany };

// Values of one line into d[k...]. Plain lines (blank-separated numbers) are
// parsed directly; any other line goes through the free-format reader. End:
// a non-number item or a "/" ended the data.
class XtbScanner {
public:
    XtbScanner(double* d, std::size_t total) : d_(d), total_(total) {}
    std::size_t count() const { return k_; }

    Scan line(std::string_view s, const TextFile& f) {
        const std::size_t k0 = k_;
        if (s.find_first_not_of(" \t\r0123456789.+-eE") == std::string_view::npos && fast(s)) return Scan::More;
        k_ = k0;
        return listread(s, f.where());
    }

private:
    bool fast(std::string_view s) {
        const char* p = s.data();
        const char* e = p + s.size();
        while (true) {
            while (p < e && (*p == ' ' || *p == '\t' || *p == '\r')) ++p;
            if (p == e) return true;
            const char* q = p;
            while (q < e && *q != ' ' && *q != '\t' && *q != '\r') ++q;
            const char* b = (*p == '+' && q - p > 1 && p[1] != '-' && p[1] != '+') ? p + 1 : p;
            double v = 0;
            const auto res = std::from_chars(b, q, v, std::chars_format::general);
            if (res.ec != std::errc() || res.ptr != q) return false;
            if (k_ >= total_) return false;   // the free-format path decides
            d_[k_++] = v;
            p = q;
        }
    }

    Scan listread(std::string_view s, const std::string& where) {
        const int nitem = count_items(s);
        ListReader r(s, "Hessian values in " + where, ListReader::Mode::Guarded);
        for (int i = 0; i < nitem; ++i) {
            double v = 0;
            r >> v;
            if (!r.ok() || r.ended()) return Scan::End;
            if (k_ >= total_) return Scan::TooMany;
            d_[k_++] = v;
        }
        return Scan::More;
    }

    double* d_;
    std::size_t total_;
    std::size_t k_ = 0;
};

}  // namespace

bool loadxtbhess(const std::string& path) {
    State& s = st();
    TextFile f(path);
    if (!loclabel(f, "$hessian")) return false;
    f.skip_lines(1, "\"$hessian\" in file " + path);
    const int n3 = 3 * s.ncenter();
    const std::size_t total = static_cast<std::size_t>(n3) * static_cast<std::size_t>(n3);
    Matrix h(n3, n3);
    XtbScanner sc(h.data(), total);
    std::string_view line;
    Scan st_ = Scan::More;
    while (st_ == Scan::More && f.next_view(line)) st_ = sc.line(line, f);
    if (st_ == Scan::TooMany || sc.count() != total) {
        say(" Note: \"$hessian\" in this file is not followed by the " + std::to_string(total) +
            " values of a Hessian of the loaded structure");
        return false;
    }
    s.hess = std::move(h);
    say(" Loading xtb hessian file finished!");
    return true;
}

}  // namespace varnok
