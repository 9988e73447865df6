#!/usr/bin/env python3
"""CPU time against wall time of whole runs, by the thread count of varnok.ini.

Runs the program with the answers of a topology request and prints, for each
run, the wall time and the user and system CPU time of the process (and the
children it waited for), with the load average of the machine before it.

  water      10,000-atom periodic water box (3333 waters and one ion, the
             builder of structure_waterbox.py), UFF types, mode 4, nthreads 1
  drih       C333H668 (1001 atoms) with its synthetic Hessian in xtb layout
             (the builders of topology_scale.py), mode 2 with DRIH (k_method 4),
             at nthreads 1 and at nthreads 8

    bench/threads_cpu.py path/to/varnok [--keep DIR]

Targets: water CPU time (user + system) at most 1.5 times its wall time; DRIH
at nthreads 8 at least twice as fast (wall time) as at nthreads 1. The machine's
other load changes the figures: run it on a quiet machine. Exit status 1 when a
target is missed or a run fails.
"""
import os
import re
import shutil
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data")
sys.dont_write_bytecode = True
sys.path.insert(0, HERE)
import structure_waterbox  # noqa: E402
import topology_scale  # noqa: E402


def set_ini(d, key, value):
    path = os.path.join(d, "varnok.ini")
    with open(path) as f:
        ini = re.sub(r"(?m)^%s=.*$" % re.escape(key), "%s= %s" % (key, value), f.read())
    with open(path, "w") as f:
        f.write(ini)


def run(exe, cwd, args, answers):
    """Runs the program with the answers on standard input; returns status, output,
    wall, user and system seconds. The environment's OPENBLAS_NUM_THREADS is removed."""
    with open(os.path.join(cwd, "answers.txt"), "w") as f:
        f.write("\n".join(answers) + "\n")
    env = dict(os.environ)
    env.pop("OPENBLAS_NUM_THREADS", None)
    with open(os.path.join(cwd, "answers.txt")) as fin, open(os.path.join(cwd, "out.txt"), "w") as fout, \
            open(os.path.join(cwd, "err.txt"), "w") as ferr:
        t0 = time.monotonic()
        pid = os.fork()
        if pid == 0:
            try:
                os.chdir(cwd)
                os.dup2(fin.fileno(), 0)
                os.dup2(fout.fileno(), 1)
                os.dup2(ferr.fileno(), 2)
                os.execve(exe, [exe] + args, env)
            finally:
                os._exit(127)
        _, status, ru = os.wait4(pid, 0)
        wall = time.monotonic() - t0
    with open(os.path.join(cwd, "out.txt")) as f:
        out = f.read()
    return os.waitstatus_to_exitcode(status), out, wall, ru.ru_utime, ru.ru_stime


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    exe = os.path.abspath(sys.argv[1])
    keep = sys.argv[3] if len(sys.argv) > 3 and sys.argv[2] == "--keep" else None
    root = keep or tempfile.mkdtemp(prefix="varnok-threadbench-")
    rows, ok = [], True

    def folder(name):
        d = os.path.join(root, name)
        os.makedirs(d, exist_ok=True)
        for f in os.listdir(DATA):
            shutil.copy(os.path.join(DATA, f), d)
        return d

    def measure(label, natom, d, args, answers):
        nonlocal ok
        load = os.getloadavg()[0]
        status, out, wall, user, sys_ = run(exe, d, args, answers)
        good = status == 0 and "Outputting finished!" in out
        if not good:
            ok = False
            print("%s: exit status %d, no finished topology" % (label, status))
        rows.append((label, natom, wall, user, sys_, load))
        return wall, user + sys_

    # 1. water box, mode 4, nthreads 1
    d = folder("water")
    natom = structure_waterbox.write_box(os.path.join(d, "waterbox.pdb"), nwater=3333, box=46.4)
    set_ini(d, "nthreads", 1)
    wall, cpu = measure("water box, mode 4, nthreads 1", natom, d, ["waterbox.pdb"],
                        ["1", "1", "0", "4", "water.top", "water.itp", "0"])
    water_met = cpu <= 1.5 * wall
    ok &= water_met

    # 2. C333H668, mode 2, DRIH, nthreads 1 and 8 (one Hessian file for both)
    d = folder("alkane")
    nc = 333
    natom = topology_scale.write_alkane(os.path.join(d, "alkane.pdb"), nc)
    topology_scale.write_xtb_hessian(os.path.join(d, "hessian"), 3 * natom)
    set_ini(d, "k_method", 4)
    walls = {}
    for nt in (1, 8):
        set_ini(d, "nthreads", nt)
        walls[nt], _ = measure("C333H668, mode 2, DRIH, nthreads %d" % nt, natom, d, ["alkane.pdb"],
                               ["1", "1", "0", "2", "hessian", "alkane.top", "alkane.itp", "0"])
    speedup = walls[1] / walls[8] if walls[8] > 0 else 0.0
    drih_met = speedup >= 2.0
    ok &= drih_met

    print("%-36s %6s %8s %8s %8s %9s %6s" % ("case", "atoms", "wall s", "user s", "sys s", "cpu/wall", "load"))
    for label, natom, wall, user, sys_, load in rows:
        print("%-36s %6d %8.2f %8.2f %8.2f %9.2f %6.2f" % (label, natom, wall, user, sys_,
                                                          (user + sys_) / wall if wall > 0 else 0.0, load))
    print("water: CPU / wall at most 1.5: %s" % ("ok" if water_met else "MISSED"))
    print("DRIH: nthreads 8 %.2f times as fast as nthreads 1, at least 2: %s"
          % (speedup, "ok" if drih_met else "MISSED"))
    print("load: one-minute load average before each run, on %d processors" % os.cpu_count())
    if not keep:
        shutil.rmtree(root)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
