// The thread pool of the linear-algebra library (OpenBLAS).
#pragma once

namespace varnok {

// OpenBLAS starts its worker threads when the program loads, as many as
// OPENBLAS_NUM_THREADS says at that moment (one per processor without it),
// and a smaller count set later leaves the others alive and spinning. When
// the variable does not hold the "nthreads=" of varnok.ini, the program is
// started again in place (same arguments, same console) with it set; call it
// first in main, before anything is printed or read. It returns when no new
// start is needed, when the new start fails, or when the running image is not
// the program's own file (under valgrind or the dynamic loader started by
// hand): the run goes on as it is, the count being set later as it is read.
// In the new start the variable is given back its earlier value, so the
// outside programs of the run see the environment as the user set it.
void match_blas_threads(char** argv);

}  // namespace varnok
