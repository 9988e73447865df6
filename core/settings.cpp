/*
 * Reads varnok.ini into the run's state, each setting from the line that loclabel finds for its
 * key. find_option cuts the value text out of that line. numeric_option parses it with ListReader
 * and throws InputError, naming the file and line, for a value that is missing or null.
 * command_option keeps a command's default when its value is blank. loadini reads the keys in a
 * fixed order and caps the thread count; peek_nthreads reads only that count and turns any failure
 * into an empty result.
 */
#include "core/settings.hpp"

#include <exception>
#include <type_traits>

#include "core/console.hpp"
#include "core/data_number.hpp"
#include "core/errors.hpp"
#include "core/listread.hpp"
#include "core/parallel.hpp"
#include "core/state.hpp"
#include "core/text.hpp"

namespace varnok {

namespace {

const char* const ininame = "varnok.ini";

struct OptionValue {
    std::string text;       // blank when the key is absent or its value empty
    std::string where;      // file and line of the key's line
};

OptionValue find_option(TextFile& f, const std::string& key) {
    OptionValue v;
    // Until the key is found, the place given is the file itself, so a missing key is still
    // reported with a place.
    v.where = std::string("file ") + ininame;
    if (!loclabel(f, key)) return v;
    std::string line;
    f.next_line(line);
    v.where = f.where();
    // Only the first 200 characters count: an "=" or "//" beyond them is not seen.
    if (line.size() > 200) line.resize(200);
    std::size_t eq = line.find('=');
    std::size_t cmt = line.find("//");
    if (eq == std::string::npos) return v;
    std::size_t end = cmt == std::string::npos ? line.size() : cmt;
    // A "//" before or right after the "=" leaves the value blank. For "nthreads=4 // use 4", eq
    // is 8 and cmt is 11, so the text is "4 ", which is trimmed to "4".
    if (end <= eq + 1) return v;
    v.text = std::string(trim(std::string_view(line).substr(eq + 1, end - eq - 1)));
    return v;
}

template <class T>
T numeric_option(TextFile& f, const std::string& key) {
    OptionValue v = find_option(f, key);
    std::string what = "the setting \"" + key + "\" of " + ininame;
    if (v.text.empty()) throw InputError(what + ": the key or its value is missing (" + v.where + ")");
    // A first item that is null ("," or "r*") or a "/" would leave the setting unset.
    std::string first;
    // The text is read twice: first as a word, to prove the first item holds something, then by a
    // fresh reader as T.
    ListReader(v.text, what + " (" + v.where + ")") >> first;
    if (first.empty()) throw InputError(what + ": the value \"" + v.text + "\" holds no number (" + v.where + ")");
    T x{};
    ListReader(v.text, what + " (" + v.where + ")") >> x;
    // Floating-point settings must also be finite; finite_number is given the key and its place
    // for the message.
    if constexpr (std::is_floating_point_v<T>) finite_number(x, what, v.where);
    return x;
}

// A command value: the whole text, one pair of surrounding quotes removed.
void command_option(TextFile& f, const std::string& key, std::string& cmd) {
    std::string t = find_option(f, key).text;
    // Only matching quotes are removed: 'cmd' loses them, but a value opened with ' and closed
    // with " keeps both. The inside is trimmed again.
    if (t.size() >= 2 && (t.front() == '"' || t.front() == '\'') && t.back() == t.front())
        t = std::string(trim(t.substr(1, t.size() - 2)));
    // A blank value leaves cmd as it was, which is the default held in Settings.
    if (!t.empty()) cmd = t;
}

// The thread count a "nthreads=" value gives: at least 1, at most the processors.
int usable_threads(int asked) {
    const int nproc = processor_count();
    if (asked < 1) return 1;
    // For example, 0 or -2 gives 1, and 64 on an 8-processor machine gives 8. When processor_count
    // returns 0, the asked count stands.
    return nproc > 0 && asked > nproc ? nproc : asked;
}

}  // namespace

std::string get_option_str(TextFile& f, const std::string& key) { return find_option(f, key).text; }

void loadini() {
    if (!file_exists(ininame)) {
        fatal_stop({" Error: Unable to find varnok.ini file in current folder", " Press ENTER button to exit"});
    }
    TextFile f(ininame);
    Settings& s = st().set;
    // The first key that is missing or malformed throws, so the keys after it keep their earlier
    // values.
    const int asked = numeric_option<int>(f, "nthreads=");
    s.nthreads = usable_threads(asked);
    // Only the processor cap makes the count smaller than asked. A count below 1 is raised to 1
    // without a note.
    if (s.nthreads < asked) {
        say(" Note: \"nthreads=\" in varnok.ini asks for " + std::to_string(asked) + " threads, more than the " +
            std::to_string(s.nthreads) + " processors of this machine; " + std::to_string(s.nthreads) +
            " threads will be used");
    }
    s.iskipgendih = numeric_option<int>(f, "iskipgendih=");
    s.ioutatminfo = numeric_option<int>(f, "ioutatminfo=");
    // Any value other than 1 counts as 0.
    if (s.ioutatminfo != 1) s.ioutatminfo = 0;
    s.ichggeom = numeric_option<int>(f, "ichggeom=");
    int km = numeric_option<int>(f, "k_method=");
    // The range is checked before the value is stored, so a bad k_method leaves the state's method
    // unchanged.
    if (km < 1 || km > 5)
        throw InputError("the setting \"k_method=\" of varnok.ini must be 1 to 5, not " + std::to_string(km));
    st().k_method = km;
    s.bondcrit = numeric_option<double>(f, "bondcrit=");
    command_option(f, "Orbisk_cmd=", s.orbisk_cmd);
    command_option(f, "OpenBabel_cmd=", s.openbabel_cmd);
}

std::optional<int> peek_nthreads() {
    try {
        if (!file_exists(ininame)) return std::nullopt;
        TextFile f(ininame);
        // The parse is the same as loadini's, but any std::exception here becomes an empty result,
        // leaving the report to loadini.
        return usable_threads(numeric_option<int>(f, "nthreads="));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace varnok
