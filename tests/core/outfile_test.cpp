#include "core/outfile.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/errors.hpp"
#include "tests/support/run_program.hpp"

namespace varnok {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
    std::ifstream f(p);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

TEST(OutFile, ReplacesAnExistingFile) {
    test::Workdir w(false);
    std::string p = w.write("out.txt", "old text that is longer\n");
    OutFile f(p);
    f.s() << "new\n";
    f.close();
    EXPECT_EQ(slurp(p), "new\n");
}

TEST(OutFile, PathsThatCannotBeCreatedOrWrittenAreOutputErrors) {
    test::Workdir w(false);
    fs::create_directories(fs::path(w.path()) / "adir");
    EXPECT_THROW(OutFile((fs::path(w.path()) / "adir").string()), OutputError);
    EXPECT_THROW(OutFile((fs::path(w.path()) / "no" / "such" / "x.txt").string()), OutputError);
    if (fs::exists("/dev/full")) {
        OutFile f("/dev/full");   // opens, but every write fails
        f.s() << std::string(100000, 'x') << '\n';
        EXPECT_THROW(f.close(), OutputError);
    }
}

}  // namespace
}  // namespace varnok
