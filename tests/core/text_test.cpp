#include "core/text.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "core/errors.hpp"
#include "core/state.hpp"

namespace varnok {
namespace {

TEST(Str2arr, IndexLists) {
    struct Case {
        const char* text;
        std::vector<int> want;
    };
    const Case cases[] = {
        {"2,3,7-15,20", {2, 3, 7, 8, 9, 10, 11, 12, 13, 14, 15, 20}},
        {"1,2,", {1, 2}},
        {"9-7", {}},
        {"3 4", {3}},
        {"2 - 5", {2}},
        {"", {}},
        {"   ", {}},
        {" 5 , 6", {5, 6}},
        {"4,4", {4, 4}},
        {"3--1", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(str2arr(c.text), c.want) << c.text;
        EXPECT_EQ(str2arr_count(c.text), static_cast<long long>(c.want.size())) << c.text;
    }
}

TEST(Str2arr, MalformedListsAreInputErrors) {
    for (const char* t : {"1,,2", ",1", "-5", "5-", "a", "1.5", "2-x", " , "}) {
        EXPECT_THROW(str2arr(t), InputError) << t;
        EXPECT_THROW(str2arr_count(t), InputError) << t;
    }
}

TEST(Str2arr, HugeRangeIsRefusedWithoutAllocating) {
    EXPECT_EQ(str2arr_count("1-2000000000,1-2000000000"), 4000000000LL);
    EXPECT_THROW(str2arr("1-2000000000", 100), InputError);
    EXPECT_EQ(str2arr("1-100", 100).size(), 100u);
}

// Lists far beyond a 9-atom structure: the count covers every index, the list
// keeps only those that can name an atom, in text order.
TEST(Str2arr, HostileListsAreCountedWholeAndStoredUpToTheAtoms) {
    std::string many;
    for (int k = 0; k < 150; ++k) many += "1-2000000000,";
    std::vector<int> many_want;
    for (int k = 0; k < 150; ++k)
        for (int i = 1; i <= 9; ++i) many_want.push_back(i);
    struct Case {
        std::string text;
        long long count;
        std::vector<int> want;
    };
    const Case cases[] = {
        {"1-1000000000", 1000000000LL, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"1-2147483647", 2147483647LL, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"1-2000000000,1-2000000000", 4000000000LL, {1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"8-1000000,3", 999994LL, {8, 9, 3}},
        {"10-2000000000,2", 1999999992LL, {2}},
        {"0-3,2147483647", 5LL, {0, 1, 2, 3}},
        {"1000000000-1", 0LL, {}},
        {"2000000000-1999999999,4", 1LL, {4}},
        {"2,3,7-15,20", 12LL, {2, 3, 7, 8, 9}},
        {many, 300000000000LL, many_want},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(str2arr_count(c.text), c.count) << c.text;
        EXPECT_EQ(str2arr_upto(c.text, 9), c.want) << c.text;
    }
}

TEST(Str2arr, ListsWithinTheAtomsAreStoredWhole) {
    for (const char* t : {"2,3,7-15,20", "1,2,", "9-7", "3 4", "0,4,4,1-20", "20-20"}) {
        EXPECT_EQ(str2arr_upto(t, 20), str2arr(t)) << t;
    }
    EXPECT_THROW(str2arr_upto("1-,5", 9), InputError);
}

// Menu selections on 9 atoms: indices beyond the atoms are skipped with one
// warning that counts them and shows the first ten.
TEST(SelectedAtoms, SkippedIndicesAreCountedWithoutListingThem) {
    reset_state();
    st().a.resize(9);
    struct Case {
        const char* text;
        std::vector<int> atoms;
        const char* warning;   // "" for none
    };
    const Case cases[] = {
        {"1,99,0", {1}, " Warning: 2 index(es) outside 1 to 9 skipped: 99,0"},
        {"8-25", {8, 9}, " Warning: 16 index(es) outside 1 to 9 skipped: 10,11,12,13,14,15,16,17,18,19,..."},
        {"0-3,9-12", {1, 2, 3, 9}, " Warning: 4 index(es) outside 1 to 9 skipped: 0,10,11,12"},
        {"1-10000000", {1, 2, 3, 4, 5, 6, 7, 8, 9},
         " Warning: 9999991 index(es) outside 1 to 9 skipped: 10,11,12,13,14,15,16,17,18,19,..."},
        {"1-10000001", {},
         " Warning: The index list selects more than 10000000 atoms and is ignored, the system has 9 atoms"},
        {"9-1,2-2", {2}, ""},
    };
    for (const auto& c : cases) {
        std::ostringstream cap;
        auto* old = std::cout.rdbuf(cap.rdbuf());
        const auto atoms = selected_atoms(c.text);
        std::cout.rdbuf(old);
        EXPECT_EQ(atoms, c.atoms) << c.text;
        EXPECT_EQ(cap.str(), *c.warning ? std::string(c.warning) + "\n" : std::string()) << c.text;
    }
    reset_state();
}

TEST(Path2filename, Stems) {
    EXPECT_EQ(path2filename("C:\\work\\mol.pdb"), "mol");
    EXPECT_EQ(path2filename("/home/u/ben.zene/mol"), "ben");
    EXPECT_EQ(path2filename("mol"), "mol");
    EXPECT_EQ(path2filename(".mol2"), "");
    EXPECT_EQ(path2filename("/x/y/mol.mol2   "), "mol");
}

TEST(RemoveQuotemark, Paths) {
    EXPECT_EQ(remove_quotemark("\"D:\\my files\\x.mol2\""), "D:\\my files\\x.mol2");
    EXPECT_EQ(remove_quotemark("'a b.pdb'"), "a b.pdb");
    EXPECT_EQ(remove_quotemark("  \"x.mol2\""), "\"x.mol2");
    EXPECT_EQ(remove_quotemark(""), "");
    EXPECT_EQ(remove_quotemark("plain.pdb"), "plain.pdb");
}

TEST(Elename2idx, SymbolsAreNormalised) {
    struct Case {
        const char* in;
        int idx;
        const char* normalised;
    };
    const Case cases[] = {{"cl", 17, "Cl"}, {"o ", 8, "O "}, {"Xx", 0, "Xx"}, {"??", 121, "??"},
                          {"CL", 17, "Cl"}, {"h", 1, "H "},  {"Bq", 0, "Bq"}, {"og", 118, "Og"}};
    for (const auto& c : cases) {
        std::string s = c.in;
        EXPECT_EQ(elename2idx(s), c.idx) << c.in;
        EXPECT_EQ(s, c.normalised) << c.in;
    }
}

class TempFile {
public:
    explicit TempFile(const std::string& text) {
        path_ = std::filesystem::temp_directory_path() / ("varnok-text-" + std::to_string(::getpid()) + "-" +
                                                          std::to_string(counter_++));
        std::ofstream(path_) << text;
    }
    ~TempFile() { std::filesystem::remove(path_); }
    std::string path() const { return path_.string(); }

private:
    static inline int counter_ = 0;
    std::filesystem::path path_;
};

TEST(Loclabel, FindsLabelSkipsCommentsAndHonoursLineLimit) {
    std::string text;
    for (int k = 1; k <= 500; ++k) text += "line " + std::to_string(k) + "\n";
    text += "; LABEL in a comment\nthe LABEL line\nafter\n";
    TempFile tf(text);
    TextFile f(tf.path());
    EXPECT_FALSE(loclabel(f, "LABEL", true, 500));
    EXPECT_FALSE(loclabel(f, "LABEL", true, 501));   // line 501 is a comment
    ASSERT_TRUE(loclabel(f, "LABEL"));
    std::string line;
    ASSERT_TRUE(f.next_line(line));
    EXPECT_EQ(line, "the LABEL line");
    // From the current position the label lies behind: not found.
    EXPECT_FALSE(loclabel(f, "LABEL", false));
    EXPECT_FALSE(loclabel(f, "LABEL", true, 0));
    // A limit of 0 or less reads no line; a limit of 1 reads the first.
    EXPECT_FALSE(loclabel(f, "line 1", true, -1));
    EXPECT_TRUE(loclabel(f, "line 1", true, 1));
}

TEST(Showprog, DrawsBarPercentageAndSpinner) {
    std::ostringstream cap;
    auto* old = std::cout.rdbuf(cap.rdbuf());
    for (int k = 0; k < 5; ++k) showprog(25, 100);
    std::cout.rdbuf(old);
    std::string s = cap.str();
    std::string bar = " Progress: [" + std::string(12, '#') + std::string(38, '-') + "]   25.00 %     ";
    std::vector<std::string> lines;
    std::stringstream ss(s);
    std::string l;
    while (std::getline(ss, l, '\r')) lines.push_back(l);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], bar + "-");
    EXPECT_EQ(lines[1], bar + "\\");
    EXPECT_EQ(lines[2], bar + "|");
    EXPECT_EQ(lines[3], bar + "/");
    EXPECT_EQ(lines[4], lines[0]);
    EXPECT_EQ(lines[0].size(), 79u);
}

TEST(Delfile, RemovesExactlyTheNamedFiles) {
    auto dir = std::filesystem::temp_directory_path() / ("varnok-del-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "my mol.chg") << "x";
    std::ofstream(dir / "my") << "x";
    std::ofstream(dir / "mol.chg") << "x";
    std::ofstream(dir / "a$(touch pwned).txt") << "x";
    std::ostringstream cap;
    auto* old = std::cout.rdbuf(cap.rdbuf());
    delfile({(dir / "my mol.chg").string(), (dir / "a$(touch pwned).txt").string(), (dir / "absent").string()});
    std::cout.rdbuf(old);
    EXPECT_EQ(cap.str().rfind(" Deleting ", 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(dir / "my mol.chg"));
    EXPECT_FALSE(std::filesystem::exists(dir / "a$(touch pwned).txt"));
    EXPECT_TRUE(std::filesystem::exists(dir / "my"));
    EXPECT_TRUE(std::filesystem::exists(dir / "mol.chg"));
    EXPECT_FALSE(std::filesystem::exists("pwned"));
    std::filesystem::remove_all(dir);
}

TEST(Fixlen, PadsAndCuts) {
    EXPECT_EQ(fixlen("C1", 5), "C1   ");
    EXPECT_EQ(fixlen("ABCDEFG", 5), "ABCDE");
    EXPECT_EQ(rtrim("ab  "), "ab");
    EXPECT_EQ(trim("  ab  "), "ab");
}

}  // namespace
}  // namespace varnok
