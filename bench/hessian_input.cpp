// Hessian input, B matrix and internal-coordinate Hessian on a 1001-atom
// alkane (C333H668) with a synthetic Hessian written in xtb layout: load time
// against `wc -l` on the same file, formb time, and formhessric time and peak
// memory with 1 and with all threads. Run by hand: build-X/bench/bench_hessin
// [carbons [load]] (default 333; "load" stops after the load timing).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "bench/alkane.hpp"
#include "core/state.hpp"
#include "core/units.hpp"
#include "hessian/bmatrix.hpp"
#include "hessian/hessric.hpp"
#include "hessian/loadhess.hpp"
#include "structure/connectivity.hpp"
#include "structure/terms.hpp"

// This is the OpenBLAS C entry, declared here so each pass can set the library's thread count.
extern "C" void openblas_set_num_threads(int);

using namespace varnok;
using namespace varnok::bench;

namespace {

using clk = std::chrono::steady_clock;
// Wall seconds elapsed since t0.
double since(clk::time_point t0) { return std::chrono::duration<double>(clk::now() - t0).count(); }



// A symmetric matrix in the xtb layout: "$hessian", then five values a line.
void write_xtb_file(const std::string& path, int n) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    std::fputs("$hessian\n", f);
    // k counts values over the whole matrix, so a line ends after every fifth value regardless of
    // row ends.
    long k = 0;
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) {
            // Values depend only on min and max, so the matrix is symmetric. std::abs(a - b) / 3
            // is integer division: offsets 0 to 2 divide by 1 and offsets 3 to 5 divide by 2.
            const int a = std::min(i, j), b = std::max(i, j);
            const double v = (a == b) ? 0.5 : 0.01 * std::sin(0.37 * a + 0.11 * b) / (1 + std::abs(a - b) / 3);
            std::fprintf(f, "%15.10f", v);
            if (++k % 5 == 0) std::fputc('\n', f);
        }
    // This closes a last line that holds fewer than five values.
    if (k % 5) std::fputc('\n', f);
    std::fclose(f);
}

template <class F>
double best_of(int reps, F f) {
    // Starting at 1e300, the first run always replaces it.
    double best = 1e300;
    for (int r = 0; r < reps; ++r) {
        const auto t0 = clk::now();
        f();
        best = std::min(best, since(t0));
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const int nc = argc > 1 ? std::atoi(argv[1]) : 333;
    // hardware_concurrency may report 0, so the count is at least 1.
    const int allthreads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    build_alkane(nc);
    const int n = st().ncenter();
    std::cout << "atoms " << n << ", bonds " << st().nbond() << ", angles " << st().nangle() << ", dihedrals "
              << st().ndih() << ", internal coordinates " << st().nric() << "\n";

    const std::string path = "/tmp/varnok_bench_hessian";
    // There is one row per Cartesian coordinate: 333 carbons give 1001 atoms and 3003 rows, which
    // is 9018009 values.
    write_xtb_file(path, 3 * n);
    // Opened at its end, the stream's tellg gives the file size in bytes.
    std::ifstream sz(path, std::ios::ate | std::ios::binary);
    std::cout << "xtb file " << sz.tellg() / 1048576.0 << " MB\n";

    std::ostringstream sink;
    // Console output of the timed calls goes into sink until old is put back, so only the timing
    // lines are shown.
    std::streambuf* old = std::cout.rdbuf(sink.rdbuf());
    const double t_wc = best_of(3, [&] {
        // One line count of the same file gives the cost of a single plain read, the yardstick for
        // the load times.
        if (std::system(("wc -l " + path + " > /dev/null").c_str()) != 0) std::abort();
    });
    double t_load[2] = {0, 0};
    for (int pass = 0; pass < 2; ++pass) {
        // Pass 0 loads with one thread and pass 1 with all of them.
        st().set.nthreads = pass == 0 ? 1 : allthreads;
        t_load[pass] = best_of(3, [&] {
            // The Hessian is emptied so each repetition loads into a cleared matrix.
            st().hess.clear();
            if (!loadxtbhess(path)) std::abort();
        });
    }
    std::cout.rdbuf(old);
    std::cout << "wc -l " << t_wc << " s; load with 1 thread " << t_load[0] << " s (" << t_load[0] / t_wc
              << " x wc), with " << allthreads << " threads " << t_load[1] << " s (" << t_load[1] / t_wc << " x wc)\n";

    if (argc > 2 && std::string(argv[2]) == "load") return 0;   // load only (profiling)
    for (int nt : {1, allthreads}) {
        // BLAS threads are matched to the pass's thread count.
        openblas_set_num_threads(nt);
        // Both results are cleared so formb and formhessric start from nothing in each pass.
        st().bmat.clear();
        st().hessric.clear();
        std::cout.rdbuf(sink.rdbuf());
        const double t_b = best_of(3, [] { formb(); });
        // The B matrix is cleared again so formhessric does not find one left by the formb
        // timings.
        st().bmat.clear();
        const long before = status_kb("VmRSS:");
        // The peak mark is reset after the baseline is read, so VmHWM then gives the peak during
        // formhessric alone. The rise is that peak minus the baseline.
        reset_peak();
        const auto t0 = clk::now();
        formhessric();
        const double t_ric = since(t0);
        const long peak = status_kb("VmHWM:");
        std::cout.rdbuf(old);
        std::cout << "threads " << nt << ": formb " << t_b << " s, formhessric " << t_ric << " s, peak RSS "
                  << peak / 1024.0 << " MB (rise " << (peak - before) / 1024.0 << " MB over " << before / 1024.0
                  << " MB)\n";
    }
    // The temporary file is deleted at the end of a full run.
    std::remove(path.c_str());
    return 0;
}
