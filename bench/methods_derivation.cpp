// All-term derivation into param.txt (main-menu choice 6) on long alkane
// chains with a synthetic Hessian built from bond and angle B rows: wall time
// and the rise of peak resident memory during the derivation, after the
// Hessian is in place. Run by hand: build-X/bench/bench_methods.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "bench/alkane.hpp"
#include "core/output/outputs.hpp"
#include "core/state.hpp"
#include "core/units.hpp"
#include "hessian/bmatrix.hpp"
#include "hessian/hessric.hpp"
#include "hessian/reports.hpp"
#include "structure/connectivity.hpp"
#include "structure/terms.hpp"

using namespace varnok;
using namespace varnok::bench;

namespace {



// H = sum over bonds of 0.35 b^T b + sum over angles of 0.12 s^T s, plus a
// small diagonal, filled only on the terms' own atoms.
void synthetic_hessian() {
    State& s = st();
    const int n = 3 * s.ncenter();
    s.hess = Matrix(n, n);
    for (int i = 1; i <= n; ++i) s.hess(i, i) = 1e-3;
    auto add = [&](double k, const std::vector<int>& at, const std::vector<Vec3>& g) {
        for (std::size_t p = 0; p < at.size(); ++p)
            for (std::size_t q = 0; q < at.size(); ++q)
                for (int u = 0; u < 3; ++u)
                    for (int v = 0; v < 3; ++v)
                        s.hess(3 * (at[p] - 1) + u + 1, 3 * (at[q] - 1) + v + 1) += k * g[p][u] * g[q][v];
    };
    for (const auto& b : s.bond) add(0.35, {b[0], b[1]}, {bmat_bond(b[0], b[1], b[0]), bmat_bond(b[0], b[1], b[1])});
    for (const auto& g : s.angle)
        add(0.12, {g[0], g[1], g[2]},
            {bmat_ang(g[0], g[1], g[2], g[0]), bmat_ang(g[0], g[1], g[2], g[1]), bmat_ang(g[0], g[1], g[2], g[2])});
    s.hess_loaded = true;
}

void BM_AllTerms(benchmark::State& bs) {
    const int method = static_cast<int>(bs.range(0));
    const int nc = static_cast<int>(bs.range(1));
    build_alkane(nc);
    synthetic_hessian();
    st().k_method = method;
    std::ostringstream sink;
    std::streambuf* old = std::cout.rdbuf(sink.rdbuf());   // progress lines of formhessric
    double t_ric = 0, t_table = 0;
    long rise_kb = 0;
    for (auto _ : bs) {
        const long before = status_kb("VmRSS:");
        reset_peak();
        const auto t0 = std::chrono::steady_clock::now();
        if (method == 4) formhessric();
        const auto t1 = std::chrono::steady_clock::now();
        write_file("/tmp/varnok_bench_param.txt", [](OutText& o) { genparm_all(o); });
        const auto t2 = std::chrono::steady_clock::now();
        t_ric = std::chrono::duration<double>(t1 - t0).count();
        t_table = std::chrono::duration<double>(t2 - t1).count();
        rise_kb = status_kb("VmHWM:") - before;
    }
    std::cout.rdbuf(old);
    bs.counters["atoms"] = st().ncenter();
    bs.counters["terms"] = st().nbond() + st().nangle() + st().ndih();
    bs.counters["hessric_s"] = t_ric;
    bs.counters["table_s"] = t_table;
    bs.counters["peak_rise_MB"] = rise_kb / 1024.0;
    bs.counters["hess_MB"] = 8.0 * st().hess.rows() * st().hess.cols() / 1048576.0;
}

// 299 and 1001 atoms; mSeminario (2) and DRIH (4).
BENCHMARK(BM_AllTerms)
    ->ArgNames({"method", "carbons"})
    ->Args({2, 99})
    ->Args({2, 333})
    ->Args({4, 99})
    ->Args({4, 333})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
