// Runs the built program in a fresh scratch folder with scripted answers on
// standard input, for the end-to-end tests.
#pragma once
#include <sys/types.h>

#include <string>
#include <thread>
#include <vector>

namespace varnok::test {

struct RunResult {
    int status = -1;          // exit status; -1 when a signal ended the program
    int signal = 0;           // the signal that ended the program; 0 when it exited
    std::string out;          // standard output
    std::string err;          // standard error
    std::string dir;          // the working folder (kept for inspection of files)
};

// How a started program begins.
struct StartOptions {
    long file_limit = -1;        // writes to regular files fail past this many bytes (RLIMIT_FSIZE); -1: no limit
    std::vector<int> ignored;    // signals the program starts with ignored, as under nohup
};

// A program that goes on while the test acts on it. Its output is gathered
// as it comes; a run not waited for is killed.
class Running {
public:
    Running(pid_t pid, int outfd, int errfd, std::string dir);
    ~Running();
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
    pid_t pid() const { return pid_; }
    RunResult wait();

private:
    pid_t pid_;
    RunResult r_;
    std::thread reader_;
    bool waited_ = false;
};

class Workdir {
public:
    // A new empty folder below the build's temporary area; the shipped data
    // files (varnok.ini, LJ_param.dat, ...) are copied into it unless data is false.
    explicit Workdir(bool data = true);
    ~Workdir();
    const std::string& path() const { return dir_; }
    // Copies a file from tests/data (relative path) into the folder, under its own name or newname.
    std::string copy_test_file(const std::string& rel, const std::string& newname = "") const;
    // Writes a file in the folder.
    std::string write(const std::string& name, const std::string& text) const;
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;
    // Replaces or adds the line "key= value" of varnok.ini.
    void set_ini(const std::string& key, const std::string& value) const;
    // Runs the program with the answers (joined by line ends) on standard input.
    RunResult run(const std::vector<std::string>& answers, const std::vector<std::string>& args = {},
                  const std::vector<std::string>& env = {}) const;
    // As run, but writes to regular files fail past file_limit bytes, as on a
    // disk that fills (RLIMIT_FSIZE with SIGXFSZ ignored). Standard output and
    // error go through pipes and so are not limited.
    RunResult run_with_file_limit(const std::vector<std::string>& answers, long file_limit,
                                  const std::vector<std::string>& args = {}) const;
    // Starts the program with the answers on standard input and returns at once.
    Running start(const std::vector<std::string>& answers, const std::vector<std::string>& args = {},
                  const StartOptions& options = {}) const;

private:
    std::string dir_;
};

// Path of a file below tests/data.
std::string test_data(const std::string& rel);
// The lines of a text.
std::vector<std::string> lines_of(const std::string& text);
// Does the text hold this exact line?
bool has_line(const std::string& text, const std::string& line);
// Is a program on the PATH?
bool have_program(const std::string& name);

}  // namespace varnok::test
