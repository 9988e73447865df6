#include "core/textfile.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/errors.hpp"
#include "core/filekind.hpp"
#include "tests/support/run_program.hpp"

using namespace varnok;

namespace {

std::vector<std::string> all_lines(TextFile& f) {
    std::vector<std::string> v;
    std::string line;
    while (f.next_line(line)) v.push_back(line);
    return v;
}

TEST(TextFile, SplitsLinesAndDropsCarriageReturns) {
    using V = std::vector<std::string>;
    struct Row {
        std::string text;
        V lines;
    };
    const Row rows[] = {
        {"", V{}},
        {"\n", V{""}},
        {"a", V{"a"}},
        {"a\n", V{"a"}},
        {"a\r\nb\n\nc", V{"a", "b", "", "c"}},
        {"a\r\n\r\n", V{"a", ""}},
        {"a\rb\r\r\n", V{"a\rb\r"}},  // only the one "\r" before the line end goes
        {"\t x \n\n\n", V{"\t x ", "", ""}},
        {std::string("n\0ul\n", 5), V{std::string("n\0ul", 4)}},
    };
    test::Workdir dir(false);
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::PrintToString(r.text));
        TextFile f(dir.write("f" + std::to_string(++n), r.text));
        EXPECT_EQ(r.lines.size(), f.line_count());
        EXPECT_EQ(r.lines, all_lines(f));
        EXPECT_TRUE(f.eof());
    }
}

TEST(TextFile, PositionRewindBackspaceSeekAndWhere) {
    test::Workdir dir(false);
    std::string path = dir.write("x.mol2", "one\ntwo\nthree\n");
    TextFile f(path);
    EXPECT_EQ("file " + path, f.where());
    EXPECT_EQ(0u, f.lineno());
    EXPECT_EQ(1u, f.next_lineno());
    std::string_view v;
    ASSERT_TRUE(f.next_view(v));
    EXPECT_EQ("one", v);
    std::string s;
    ASSERT_TRUE(f.next_line(s));
    EXPECT_EQ("two", s);
    EXPECT_EQ("file " + path + ", line 2", f.where());
    EXPECT_EQ(2u, f.lineno());
    f.backspace();
    ASSERT_TRUE(f.next_line(s));
    EXPECT_EQ("two", s);
    f.seek_line(3);
    ASSERT_TRUE(f.next_line(s));
    EXPECT_EQ("three", s);
    EXPECT_FALSE(f.next_line(s));
    EXPECT_FALSE(f.next_view(v));
    f.seek_line(0);  // taken as the first line
    EXPECT_EQ(1u, f.next_lineno());
    f.rewind();
    f.backspace();  // at the start: stays there
    ASSERT_TRUE(f.next_line(s));
    EXPECT_EQ("one", s);
    EXPECT_EQ("x.mol2", f.path().substr(f.path().size() - 6));
}

TEST(TextFile, SkipLinesPastTheEndIsAnInputError) {
    test::Workdir dir(false);
    std::string path = dir.write("h.dat", "a\nb\n");
    TextFile f(path);
    f.skip_lines(2, "the header");
    EXPECT_TRUE(f.eof());
    f.skip_lines(0, "nothing");
    f.rewind();
    try {
        f.skip_lines(3, "the header");
        FAIL() << "no error";
    } catch (const InputError& e) {
        EXPECT_EQ("end of file while reading the header (file " + path + ", line 2)", std::string(e.what()));
    }
}

TEST(TextFile, MissingFileIsAnInputError) {
    test::Workdir dir(false);
    std::string path = dir.path() + "/none.dat";
    try {
        TextFile f(path);
        FAIL() << "no error";
    } catch (const InputError& e) {
        EXPECT_EQ("Unable to open file " + path, std::string(e.what()));
    }
    EXPECT_THROW(TextFile f(dir.path()), InputError);  // a folder cannot be read
}

// A device or FIFO would be read without end (or block the open): refused
// before opening, naming the path; a link to a regular file is read.
TEST(TextFile, OnlyRegularFilesAreRead) {
    test::Workdir dir(false);
    const std::string fifo = dir.path() + "/fifo", folder = dir.path() + "/folder", zero = dir.path() + "/zero";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(folder);
    std::filesystem::create_symlink("/dev/zero", zero);
    const std::pair<std::string, std::string> cases[] = {
        {"/dev/zero", "/dev/zero is a device, not a regular file"},
        {zero, zero + " is a device, not a regular file"},
        {fifo, fifo + " is a FIFO, not a regular file"},
        {folder, folder + " is a folder, not a regular file"},
    };
    for (const auto& [path, message] : cases) {
        EXPECT_EQ(path_kind(path), PathKind::Special) << path;
        EXPECT_EQ(not_regular(path), message);
        try {
            TextFile f(path);
            ADD_FAILURE() << "no error for " << path;
        } catch (const InputError& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
    }
    const std::string text = dir.write("t.txt", "a\nb\n");
    std::filesystem::create_symlink(text, dir.path() + "/link");
    EXPECT_EQ(path_kind(dir.path() + "/link"), PathKind::Regular);
    TextFile f(dir.path() + "/link");
    EXPECT_EQ(f.line_count(), 2u);
    EXPECT_EQ(path_kind(dir.path() + "/none"), PathKind::Missing);
    EXPECT_EQ(path_kind(""), PathKind::Missing);
}

TEST(TextFile, CopiesAndMovesKeepTheirLines) {
    test::Workdir dir(false);
    // Short enough for the text to sit inside the string object itself.
    std::string path = dir.write("s.txt", "ab\ncd\n");
    auto f = std::make_unique<TextFile>(path);
    std::string s;
    f->next_line(s);
    TextFile copy = *f;
    TextFile moved = std::move(*f);
    f.reset();
    ASSERT_TRUE(copy.next_line(s));
    EXPECT_EQ("cd", s);
    std::string_view v;
    ASSERT_TRUE(moved.next_view(v));
    EXPECT_EQ("cd", v);
}

TEST(StringSource, GivesItsTextOnceAsOneLine) {
    StringSource src("1 2 3", "the typed answer");
    std::string line;
    ASSERT_TRUE(src.next_line(line));
    EXPECT_EQ("1 2 3", line);
    EXPECT_FALSE(src.next_line(line));
    EXPECT_EQ("the typed answer", src.where());
}

}  // namespace
