// The program's own parallel loops, on plain threads: no OpenMP runtime, so
// no environment setting (OMP_STACKSIZE and the like) can change them.
#pragma once
#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace varnok {

// Processors of this machine; 0 when the system does not tell.
inline int processor_count() { return static_cast<int>(std::thread::hardware_concurrency()); }

// Calls body(i) for every i from first to last on up to nthreads threads (the
// calling one among them), handing out one iteration at a time to whichever
// thread is free. When threads cannot be started, fewer do the work. The first
// exception of a body is rethrown once all threads have stopped; iterations
// not yet begun are then left out.
template <class F>
void parallel_for(int first, int last, int nthreads, F&& body) {
    if (last < first) return;
    const long count = static_cast<long>(last) - first + 1;
    const int nt = static_cast<int>(std::min<long>(std::max(1, nthreads), count));
    if (nt == 1) {
        for (int i = first; i <= last; ++i) body(i);
        return;
    }
    std::atomic<long> next{first};
    std::atomic<bool> failed{false};
    std::exception_ptr error;
    std::mutex error_lock;
    auto work = [&] {
        try {
            for (long i = next++; i <= last && !failed; i = next++) body(static_cast<int>(i));
        } catch (...) {
            std::lock_guard<std::mutex> g(error_lock);
            if (!error) error = std::current_exception();
            failed = true;
        }
    };
    std::vector<std::thread> pool;
    pool.reserve(static_cast<std::size_t>(nt - 1));
    for (int t = 1; t < nt; ++t) {
        try {
            pool.emplace_back(work);
        } catch (const std::system_error&) {
            break;
        }
    }
    work();
    for (std::thread& t : pool) t.join();
    if (error) std::rethrow_exception(error);
}

}  // namespace varnok
