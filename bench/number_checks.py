#!/usr/bin/env python3
"""Whole-run time of two builds on a small molecule, paired and interleaved.

Runs each program on aspirin (bench/aspirin.mol2, 21 atoms, GAFF types from a
types file) with the answers of a mode-4 topology request: the run loads
bonded_param.dat and LJ_param.dat with the checks of their numbers, then writes
the .top and .itp. The two builds run in turns (the first of each pair
alternates) so that the machine's other load falls on both alike, with
OPENBLAS_NUM_THREADS set to the nthreads of varnok.ini so that no run restarts.
Prints the median wall time of each build and their ratio.

    bench/number_checks.py path/to/baseline/varnok path/to/varnok [--runs N] [--keep DIR]

Target: the second build at most 1.10 times the first (ratio of the medians).
Exit status 1 when the target is missed or a run fails.
"""
import argparse
import os
import re
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data")
TYPES = ["c3", "c", "o", "os", "ca", "ca", "ca", "ca", "ca", "ca", "c", "o", "oh",
         "hc", "hc", "hc", "ha", "ha", "ha", "ha", "ho"]
ANSWERS = ["1", "-2", "types.txt", "0", "4", "aspirin.top", "aspirin.itp", "0"]
TARGET = 1.10


def folder(root, name):
    d = os.path.join(root, name)
    os.makedirs(d, exist_ok=True)
    for f in os.listdir(DATA):
        shutil.copy(os.path.join(DATA, f), d)
    shutil.copy(os.path.join(HERE, "aspirin.mol2"), d)
    with open(os.path.join(d, "types.txt"), "w") as f:
        f.write("\n".join(TYPES) + "\n")
    with open(os.path.join(d, "answers.txt"), "w") as f:
        f.write("\n".join(ANSWERS) + "\n")
    return d


def nthreads(d):
    with open(os.path.join(d, "varnok.ini")) as f:
        m = re.search(r"(?m)^nthreads=\s*(\d+)", f.read())
    return m.group(1) if m else "1"


def run(exe, d):
    """One whole run in folder d; returns its wall and CPU (user + system) seconds,
    or None when it fails."""
    env = dict(os.environ, OPENBLAS_NUM_THREADS=nthreads(d))
    with open(os.path.join(d, "answers.txt")) as fin, open(os.path.join(d, "out.txt"), "w") as fout:
        r0 = resource.getrusage(resource.RUSAGE_CHILDREN)
        t0 = time.monotonic()
        status = subprocess.call([exe, "aspirin.mol2"], cwd=d, stdin=fin, stdout=fout,
                                 stderr=subprocess.DEVNULL, env=env)
        wall = time.monotonic() - t0
        r1 = resource.getrusage(resource.RUSAGE_CHILDREN)
    with open(os.path.join(d, "out.txt")) as f:
        done = "Outputting finished!" in f.read()
    cpu = r1.ru_utime - r0.ru_utime + r1.ru_stime - r0.ru_stime
    return (wall, cpu) if status == 0 and done else None


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("baseline", help="the program to compare against")
    ap.add_argument("program", help="the program measured")
    ap.add_argument("--runs", type=int, default=20, help="runs of each program (default 20)")
    ap.add_argument("--keep", metavar="DIR", help="keep the work folders in DIR")
    a = ap.parse_args()
    exes = [os.path.abspath(a.baseline), os.path.abspath(a.program)]
    root = a.keep or tempfile.mkdtemp(prefix="varnok-numbench-")
    dirs = [folder(root, "baseline"), folder(root, "program")]
    for exe, d in zip(exes, dirs):   # a first run of each, not counted, warms the file cache
        if run(exe, d) is None:
            sys.exit("%s: the run failed (see %s)" % (exe, os.path.join(d, "out.txt")))
    walls, cpus = [[], []], [[], []]
    for i in range(a.runs):
        for k in ((0, 1) if i % 2 == 0 else (1, 0)):
            t = run(exes[k], dirs[k])
            if t is None:
                sys.exit("%s: the run failed (see %s)" % (exes[k], os.path.join(dirs[k], "out.txt")))
            walls[k].append(t[0])
            cpus[k].append(t[1])
    wall = [statistics.median(t) for t in walls]
    cpu = [statistics.median(t) for t in cpus]
    ratio = wall[1] / wall[0]
    pair = statistics.median(b / a_ for a_, b in zip(walls[0], walls[1]))
    print("aspirin, mode 4, whole run, %d paired runs, OPENBLAS_NUM_THREADS=%s" % (a.runs, nthreads(dirs[0])))
    print("%-10s %12s %12s  %s" % ("build", "median wall", "median cpu", "program"))
    print("%-10s %12.4f %12.4f  %s" % ("baseline", wall[0], cpu[0], exes[0]))
    print("%-10s %12.4f %12.4f  %s" % ("program", wall[1], cpu[1], exes[1]))
    print("wall: ratio of the medians %.3f (median of the pair ratios %.3f), at most %.2f: %s"
          % (ratio, pair, TARGET, "ok" if ratio <= TARGET else "MISSED"))
    print("cpu: ratio of the medians %.3f" % (cpu[1] / cpu[0]))
    print("load: one-minute load average %.2f on %d processors" % (os.getloadavg()[0], os.cpu_count()))
    if not a.keep:
        shutil.rmtree(root)
    sys.exit(0 if ratio <= TARGET else 1)


if __name__ == "__main__":
    main()
