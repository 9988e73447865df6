/*
 * Tests how loadini reads varnok.ini: comments, first-match keys, number parsing, the thread cap,
 * command values and error text. Each case builds an IniFolder, which makes a fresh folder, enters
 * it and resets the shared state from st(), so settings from one case cannot carry into the next.
 * loadini then reads varnok.ini from the current folder, and the test checks st(). Where the code
 * prints or waits for input, std::cout and std::cin are swapped for string streams and restored
 * before the checks.
 */
#include "core/settings.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

#include "core/errors.hpp"
#include "core/parallel.hpp"
#include "core/state.hpp"

namespace varnok {
namespace {

namespace fs = std::filesystem;

// Runs loadini in a scratch folder holding the given varnok.ini text.
class IniFolder {
public:
    IniFolder() {
        // The process id plus a per-process counter gives every instance its own folder, even when
        // several are made in one test.
        dir_ = fs::temp_directory_path() / ("varnok-ini-" + std::to_string(::getpid()) + "-" + std::to_string(n_++));
        fs::create_directories(dir_);
        old_ = fs::current_path();
        fs::current_path(dir_);
        // reset_state runs after the folder change, so each case starts from cleared settings
        // before loadini fills them.
        reset_state();
    }
    ~IniFolder() {
        // The old folder is restored before the scratch folder is removed, so the process never
        // stays inside a deleted folder.
        fs::current_path(old_);
        fs::remove_all(dir_);
    }
    // Each call truncates and rewrites varnok.ini, so one IniFolder can serve several texts in a
    // row.
    void write(const std::string& text) { std::ofstream("varnok.ini") << text; }

private:
    static inline int n_ = 0;
    fs::path dir_, old_;
};

// The four keys every case needs besides nthreads and k_method, so a case lists only the lines it
// tests.
const std::string base =
    "iskipgendih= 0\nioutatminfo= 0\nichggeom= 0\nbondcrit= 1.15\n";

TEST(Settings, KeysValuesAndComments) {
    struct Case {
        std::string lines;
        int nthreads;
        int k_method;
    };
    const Case cases[] = {
        {"nthreads= 4 // use four threads\nk_method= 2\n", 4, 2},
        {"; nthreads= 8\nnthreads= 2\nk_method= 1\n", 2, 1},
        {" ; nthreads= 8\nnthreads= 2\nk_method= 1\n", 8, 1},   // a blank before ";" is no comment
        {"nthreads=3\nk_method= 3\nk_method= 4\n", 3, 3},        // the first line wins
        {"x=1 nthreads=4\nk_method= 5\n", 1, 5},                  // value after the first "="
        {"nthreads= 0\nk_method= 2\n", 1, 2},                     // below 1 is taken as 1
        {"nthreads= -3, 7\nk_method=2//x\n", 1, 2},
    };
    for (const auto& c : cases) {
        IniFolder d;
        d.write(c.lines + base);
        loadini();
        const int nproc = processor_count();
        // The expected count is capped at the processor count when that count is known; for
        // example, 4 threads asked on a 2-processor machine give 2.
        EXPECT_EQ(st().set.nthreads, nproc > 0 ? std::min(c.nthreads, nproc) : c.nthreads) << c.lines;
        EXPECT_EQ(st().k_method, c.k_method) << c.lines;
        EXPECT_DOUBLE_EQ(st().set.bondcrit, 1.15);
    }
}

TEST(Settings, MissingOrMalformedNumbersAreInputErrors) {
    const std::string cases[] = {
        "nthreads= 4\n",                                   // k_method missing
        "NTHREADS=4\nk_method= 2\n",                       // keys are case-sensitive
        "nthreads= 4\n// k_method= 3\n",                   // "//" before "=": empty value
        "nthreads= 4.5\nk_method= 2\n",                    // an integer holds no "."
        "nthreads= four\nk_method= 2\n",
        "nthreads= 4\nk_method= 6\n",                      // no such method
        "nthreads= 4\nk_method= 0\n",
        "nthreads=\nk_method= 2\n",
        "nthreads= ,4\nk_method= 2\n",                    // a null first item sets nothing
        "nthreads= 4\nk_method= /\n",                     // nor does a slash
        "nthreads= 2*\nk_method= 2\n",
    };
    for (const auto& c : cases) {
        IniFolder d;
        d.write(c + base);
        EXPECT_THROW(loadini(), InputError) << c;
    }
    // One folder serves every bondcrit value because write replaces the whole file and each
    // loadini call throws.
    IniFolder d;
    for (const char* bc : {"x", "/", ", 1.2"}) {
        d.write(std::string("nthreads= 4\nk_method= 2\niskipgendih= 0\nioutatminfo= 0\nichggeom= 0\nbondcrit= ") + bc +
                "\n");
        EXPECT_THROW(loadini(), InputError) << bc;
    }
}

TEST(Settings, InputErrorNamesTheKeyAndItsLine) {
    IniFolder d;
    d.write("nthreads= 4\nk_method= 2\niskipgendih= 0\nioutatminfo= 0\n; comment\nichggeom= 0\nbondcrit= 1.x5\n");
    try {
        loadini();
        FAIL() << "no input error";
    } catch (const InputError& e) {
        std::string msg = e.what();
        EXPECT_NE(msg.find("\"bondcrit=\""), std::string::npos) << msg;
        EXPECT_NE(msg.find("varnok.ini, line 7"), std::string::npos) << msg;
    }
}

// bondcrit= scales every bond window: NaN would bond nothing, Infinity everything.
TEST(Settings, RealSettingThatIsNotFiniteIsAnInputError) {
    for (const auto& [value, shown] : {std::pair<const char*, const char*>{"nan", "NaN"},
                                       {"inf", "Infinity"}, {"-Infinity", "-Infinity"}}) {
        IniFolder d;
        d.write(std::string("nthreads= 1\nk_method= 2\niskipgendih= 0\nioutatminfo= 0\nichggeom= 0\nbondcrit= ") + value +
                "\n");
        try {
            loadini();
            ADD_FAILURE() << "no input error for " << value;
        } catch (const InputError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("a number that is not finite (") + shown +
                                                 ") in the setting \"bondcrit=\" of varnok.ini (file varnok.ini, line 6)");
        }
    }
}

TEST(Settings, ListingSwitchOtherThanOneIsConsole) {
    IniFolder d;
    d.write("nthreads= 1\nk_method= 2\niskipgendih= 0\nioutatminfo= 2\nichggeom= 0\nbondcrit= 1.2\n");
    loadini();
    // ioutatminfo= 2 is stored as 0, the console setting, as is any value other than 1.
    EXPECT_EQ(st().set.ioutatminfo, 0);
}

TEST(Settings, CommandValues) {
    struct Case {
        std::string line;
        std::string want;
    };
    const Case cases[] = {
        {"OpenBabel_cmd=\n", "obabel"},
        {"OpenBabel_cmd= /usr/bin/obabel\n", "/usr/bin/obabel"},
        {"OpenBabel_cmd= \"/usr/bin/obabel\"\n", "/usr/bin/obabel"},
        {"OpenBabel_cmd= tools/obabel   // local copy\n", "tools/obabel"},
        {"OpenBabel_cmd= 'my tools/obabel'\n", "my tools/obabel"},
        {"OpenBabel_cmd= C://tools\n", "C:"},
    };
    for (const auto& c : cases) {
        IniFolder d;
        // The command line comes after base, so a key is still found when it is not among the
        // first lines.
        d.write("nthreads= 1\nk_method= 2\n" + base + c.line);
        loadini();
        EXPECT_EQ(st().set.openbabel_cmd, c.want) << c.line;
        // orbisk_cmd is never set in these texts, so it keeps its default value.
        EXPECT_EQ(st().set.orbisk_cmd, "Orbisk");
    }
}

// More threads than processors: the processor count, with a note.
TEST(Settings, ThreadCountCappedAtTheProcessorCount) {
    const int nproc = processor_count();
    if (nproc <= 0) GTEST_SKIP() << "the processor count is unknown here";
    const std::string note = " Note: \"nthreads=\" in varnok.ini asks for 2000000000 threads, more than the " +
                             std::to_string(nproc) + " processors of this machine; " + std::to_string(nproc) +
                             " threads will be used\n";
    // The processor count itself is accepted without a note; only a request above it prints one.
    for (const std::string& value : {std::string("2000000000"), std::to_string(nproc)}) {
        IniFolder d;
        d.write("nthreads= " + value + "\nk_method= 2\n" + base);
        std::ostringstream cap;
        auto* old = std::cout.rdbuf(cap.rdbuf());
        loadini();
        // std::cout is restored before the checks, so gtest failure output still reaches the
        // console.
        std::cout.rdbuf(old);
        EXPECT_EQ(st().set.nthreads, nproc) << value;
        EXPECT_EQ(cap.str(), value == "2000000000" ? note : "") << value;
    }
}

// The read-ahead of the thread count before start-up: what loadini sets, or
// nothing where loadini would report; never a word or a console read.
TEST(Settings, ThreadCountReadAheadIsSilent) {
    const int nproc = processor_count();
    auto capped = [nproc](int n) { return nproc > 0 ? std::min(n, nproc) : n; };
    struct Case {
        const char* text;   // nullptr: no varnok.ini
        std::optional<int> want;
    };
    // Most texts have no k_method and no base keys, yet the read-ahead still returns a count; only
    // nthreads= matters to it.
    const Case cases[] = {
        {"nthreads= 4 // use four threads\nk_method= 2\n", capped(4)},
        {"; nthreads= 8\nnthreads= 1\n", 1},
        {"nthreads= 0\n", 1},
        {"nthreads= 2000000000\n", capped(2000000000)},
        {"nthreads= four\n", std::nullopt},
        {"nthreads= 4.5\n", std::nullopt},
        {"nthreads=\n", std::nullopt},
        {"NTHREADS=4\n", std::nullopt},
        {nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        IniFolder d;
        if (c.text) d.write(c.text);
        std::ostringstream cap;
        // A stream that is never read stands in for std::cin; tellg staying at 0 shows that
        // peek_nthreads asked nothing.
        std::istringstream in("untouched\n");
        auto* old = std::cout.rdbuf(cap.rdbuf());
        auto* oldin = std::cin.rdbuf(in.rdbuf());
        const std::optional<int> got = peek_nthreads();
        std::cout.rdbuf(old);
        std::cin.rdbuf(oldin);
        const std::string what = c.text ? c.text : "no file";
        EXPECT_EQ(got, c.want) << what;
        EXPECT_EQ(cap.str(), "") << what;
        EXPECT_EQ(in.tellg(), 0) << what;
    }
}

TEST(Settings, MissingFileIsAFatalStop) {
    IniFolder d;
    std::ostringstream cap;
    auto* old = std::cout.rdbuf(cap.rdbuf());
    // The single newline answers the Press ENTER prompt, so loadini can throw FatalStop instead of
    // waiting for input.
    std::istringstream in("\n");
    auto* oldin = std::cin.rdbuf(in.rdbuf());
    EXPECT_THROW(loadini(), FatalStop);
    std::cout.rdbuf(old);
    std::cin.rdbuf(oldin);
    EXPECT_EQ(cap.str(), " Error: Unable to find varnok.ini file in current folder\n Press ENTER button to exit\n");
}

}  // namespace
}  // namespace varnok
