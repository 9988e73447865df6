// An output text file that is created anew and checked when closed.
#pragma once
#include <fstream>
#include <string>

namespace varnok {

class OutFile {
public:
    // Throws OutputError when the file cannot be created.
    explicit OutFile(const std::string& path);
    ~OutFile();
    std::ostream& s() { return f_; }
    // Flushes and closes; throws OutputError when anything failed.
    void close();
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::ofstream f_;
    bool closed_ = false;
};

}  // namespace varnok
