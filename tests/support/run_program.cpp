/*
 * Test helpers that run the program in a unique scratch folder. Workdir creates the folder,
 * optionally with the data files, writes and reads files and edits varnok.ini. run goes through
 * the shell with output redirected to files. start forks and execs with pipes, and a reader thread
 * in Running drains them until wait reaps the child. Line helpers split captured text.
 */
#include "tests/support/run_program.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace varnok::test {

namespace {
// Reads the whole file in binary, yielding an empty string when nothing can be read.
std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}
// POSIX single-quoting: each quote becomes '\'' (close, escaped quote, reopen), so it's becomes
// 'it'\''s'.
std::string quote(const std::string& s) {
    std::string r = "'";
    for (char c : s) {
        if (c == '\'') r += "'\\''";
        else r += c;
    }
    return r + "'";
}
}  // namespace

std::string test_data(const std::string& rel) { return std::string(VARNOK_TEST_DATA) + "/" + rel; }

Workdir::Workdir(bool data) {
    // The process id and the counter make each template prefix distinct, and mkdtemp fills in the
    // Xs.
    static std::atomic<int> counter{0};
    fs::path base = fs::temp_directory_path() / "varnok-tests";
    fs::create_directories(base);
    std::string tmpl = (base / ("run-" + std::to_string(getpid()) + "-" + std::to_string(counter++) + "-XXXXXX")).string();
    // mkdtemp rewrites the Xs in place, so it needs a writable, NUL-terminated buffer.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("cannot create scratch folder");
    dir_ = buf.data();
    if (data) {
        // Only regular files at the top level of the data folder are copied.
        for (const auto& e : fs::directory_iterator(VARNOK_DATA_DIR)) {
            if (e.is_regular_file()) fs::copy_file(e.path(), fs::path(dir_) / e.path().filename());
        }
    }
}

Workdir::~Workdir() {
    // Setting VARNOK_KEEP_TEST_DIRS keeps the folder for inspection. The error_code overload keeps
    // the destructor from throwing.
    if (!std::getenv("VARNOK_KEEP_TEST_DIRS")) {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
}

std::string Workdir::copy_test_file(const std::string& rel, const std::string& newname) const {
    fs::path src = test_data(rel);
    // An empty newname keeps the source file's name. A newname with subfolders gets those folders
    // created.
    fs::path dst = fs::path(dir_) / (newname.empty() ? src.filename().string() : newname);
    fs::create_directories(dst.parent_path());
    fs::copy_file(src, dst, fs::copy_options::overwrite_existing);
    return dst.string();
}

std::string Workdir::write(const std::string& name, const std::string& text) const {
    fs::path p = fs::path(dir_) / name;
    fs::create_directories(p.parent_path());
    std::ofstream f(p, std::ios::binary);
    f << text;
    return p.string();
}

std::string Workdir::read(const std::string& name) const { return slurp((fs::path(dir_) / name).string()); }

bool Workdir::exists(const std::string& name) const { return fs::exists(fs::path(dir_) / name); }

// Replaces the first line that starts exactly with "key=" and not with ';', or adds the setting as
// a new first line when none matches.
void Workdir::set_ini(const std::string& key, const std::string& value) const {
    std::string ini = read("varnok.ini");
    std::istringstream in(ini);
    std::string line, outtext;
    bool done = false;
    while (std::getline(in, line)) {
        if (!done && !line.empty() && line[0] != ';' && line.rfind(key + "=", 0) == 0) {
            line = key + "= " + value;
            done = true;
        }
        outtext += line + "\n";
    }
    if (!done) outtext = key + "= " + value + "\n" + outtext;
    write("varnok.ini", outtext);
}

RunResult Workdir::run(const std::vector<std::string>& answers, const std::vector<std::string>& args,
                       const std::vector<std::string>& env) const {
    std::string input;
    for (const auto& a : answers) input += a + "\n";
    write(".stdin", input);
    // Each answer becomes one line of .stdin. env entries go in unquoted as shell assignments
    // before the command.
    std::string cmd = "cd " + quote(dir_) + " && ";
    for (const auto& e : env) cmd += e + " ";
    cmd += quote(VARNOK_EXE);
    for (const auto& a : args) cmd += " " + quote(a);
    cmd += " < .stdin > .stdout 2> .stderr";
    RunResult r;
    int rc = std::system(cmd.c_str());
    // The status is -1 when the shell did not exit normally.
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.out = read(".stdout");
    r.err = read(".stderr");
    r.dir = dir_;
    return r;
}

RunResult Workdir::run_with_file_limit(const std::vector<std::string>& answers, long file_limit,
                                      const std::vector<std::string>& args) const {
    StartOptions o;
    o.file_limit = file_limit;
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
    // child.
    o.ignored = {SIGXFSZ};
    return start(answers, args, o).wait();
}

Running Workdir::start(const std::vector<std::string>& answers, const std::vector<std::string>& args,
                       const StartOptions& options) const {
    std::string input;
    for (const auto& a : answers) input += a + "\n";
    write(".stdin", input);
    // Everything the child needs is built before the fork.
    const std::string exe = VARNOK_EXE, in = dir_ + "/.stdin";
    std::vector<std::string> argstr{exe};
    argstr.insert(argstr.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argstr) argv.push_back(a.data());
    argv.push_back(nullptr);
    const rlimit lim{static_cast<rlim_t>(options.file_limit), static_cast<rlim_t>(options.file_limit)};
    const rlimit nocore{0, 0};
    int outp[2], errp[2];
    if (pipe(outp) != 0 || pipe(errp) != 0) throw std::runtime_error("cannot create pipes");
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("cannot fork");
    if (pid == 0) {
        const int fd = open(in.c_str(), O_RDONLY);
        // Any setup failure in the child exits with 127, the same code as a failed execv.
        if (fd < 0 || chdir(dir_.c_str()) != 0 || dup2(fd, 0) < 0 || dup2(outp[1], 1) < 0 || dup2(errp[1], 2) < 0)
            _exit(127);
        close(outp[0]);
        close(errp[0]);
        for (int sig : options.ignored) signal(sig, SIG_IGN);
        setrlimit(RLIMIT_CORE, &nocore);
        // A negative file_limit leaves the file size limit unchanged.
        if (options.file_limit >= 0 && setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(127);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    // Closing the write ends lets the reader see end of file once the child's copies close.
    close(outp[1]);
    close(errp[1]);
    return Running(pid, outp[0], errp[0], dir_);
}

Running::Running(pid_t pid, int outfd, int errfd, std::string dir) : pid_(pid) {
    r_.dir = std::move(dir);
    // Draining both pipes together keeps either one from filling up and blocking the child. The
    // thread captures this, so the object must stay where it is until the thread is joined.
    reader_ = std::thread([this, outfd, errfd] {
        pollfd fds[2] = {{outfd, POLLIN, 0}, {errfd, POLLIN, 0}};
        std::string* sink[2] = {&r_.out, &r_.err};
        int open_pipes = 2;
        char buf[4096];
        while (open_pipes > 0) {
            if (poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            for (int k = 0; k < 2; ++k) {
                if (fds[k].fd < 0 || fds[k].revents == 0) continue;
                // A read of zero bytes or an error closes that pipe and stops polling it.
                const ssize_t n = ::read(fds[k].fd, buf, sizeof buf);
                if (n > 0) {
                    sink[k]->append(buf, static_cast<std::size_t>(n));
                } else {
                    close(fds[k].fd);
                    fds[k].fd = -1;
                    --open_pipes;
                }
            }
        }
        // Closes any pipe still open after poll fails.
        for (const auto& f : fds)
            if (f.fd >= 0) close(f.fd);
    });
}

Running::~Running() {
    if (!waited_) {
        // Killing and then waiting reaps the child and joins the reader before the thread object
        // is destroyed.
        kill(pid_, SIGKILL);
        wait();
    }
}

RunResult Running::wait() {
    if (waited_) return r_;
    waited_ = true;
    int rc = 0;
    // waitpid is retried when a signal interrupts it.
    while (waitpid(pid_, &rc, 0) < 0 && errno == EINTR) {
    }
    // Joining first makes out and err complete before the result is returned.
    reader_.join();
    r_.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r_.signal = WIFSIGNALED(rc) ? WTERMSIG(rc) : 0;
    return r_;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> v;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Strips the carriage return of CRLF line endings. A last line without a newline is still
        // included.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        v.push_back(line);
    }
    return v;
}

bool has_line(const std::string& text, const std::string& line) {
    for (const auto& l : lines_of(text))
        if (l == line) return true;
    return false;
}

bool have_program(const std::string& name) {
    // True when the shell's command -v finds the name.
    std::string cmd = "command -v " + quote(name) + " > /dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

}  // namespace varnok::test
