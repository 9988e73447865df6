#!/usr/bin/env python3
"""Start-up benchmark of bond perception at scale.

Writes a periodic water box of 100,000 atoms (33,333 waters and one sodium ion,
100 Angstrom cube) as .pdb, runs the program on it up to the main menu (answer
0 there) under /usr/bin/time -v, and prints the wall time and peak memory.

    bench/structure_waterbox.py path/to/varnok [--keep DIR]

Target: under 2 seconds and under 1 GB.
"""
import math
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data")


def rotation(rng):
    # random rotation matrix from a unit quaternion
    q = [rng.gauss(0, 1) for _ in range(4)]
    n = math.sqrt(sum(x * x for x in q))
    a, b, c, d = (x / n for x in q)
    return [[a*a+b*b-c*c-d*d, 2*(b*c-a*d), 2*(b*d+a*c)],
            [2*(b*c+a*d), a*a-b*b+c*c-d*d, 2*(c*d-a*b)],
            [2*(b*d-a*c), 2*(c*d+a*b), a*a-b*b-c*c+d*d]]


def write_box(path, nwater=33333, box=100.0, seed=1):
    rng = random.Random(seed)
    per = math.ceil(nwater ** (1.0 / 3.0))
    step = box / per
    ang = math.radians(104.5)
    local = [(0.0, 0.0, 0.0), (0.9572, 0.0, 0.0), (0.9572 * math.cos(ang), 0.9572 * math.sin(ang), 0.0)]
    lines = ["CRYST1%9.3f%9.3f%9.3f%7.2f%7.2f%7.2f P 1           1" % (box, box, box, 90, 90, 90)]
    serial = 0

    def atom(name, res, resnum, x, y, z, elem):
        nonlocal serial
        serial += 1
        lines.append("ATOM  %5d %-4s %3s A%4d    %8.3f%8.3f%8.3f  1.00  0.00          %2s"
                     % (serial % 100000, name, res, resnum % 10000, x, y, z, elem))

    k = 0
    for i in range(per):
        for j in range(per):
            for l in range(per):
                if k == nwater:
                    break
                k += 1
                o = [(i + 0.5) * step, (j + 0.5) * step, (l + 0.5) * step]
                r = rotation(rng)
                for name, p, e in zip((" OW", " HW1", " HW2"), local, (" O", " H", " H")):
                    x = [o[m] + sum(r[m][n] * p[n] for n in range(3)) for m in range(3)]
                    atom(name, "SOL", k, x[0], x[1], x[2], e)
    # the ion takes the last free lattice site, away from every water
    na = [(per - 0.5) * step] * 3
    atom("NA", " NA", k + 1, na[0], na[1], na[2], "NA")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\nEND\n")
    return serial


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    exe = os.path.abspath(sys.argv[1])
    keep = sys.argv[3] if len(sys.argv) > 3 and sys.argv[2] == "--keep" else None
    work = keep or tempfile.mkdtemp(prefix="varnok-bench-")
    os.makedirs(work, exist_ok=True)
    for f in os.listdir(DATA):
        shutil.copy(os.path.join(DATA, f), work)
    natom = write_box(os.path.join(work, "waterbox.pdb"))
    r = subprocess.run(["/usr/bin/time", "-v", exe, "waterbox.pdb"], cwd=work, input="0\n",
                       capture_output=True, text=True)
    out, err = r.stdout, r.stderr
    wall = re.search(r"Elapsed \(wall clock\) time.*: (\S+)", err).group(1)
    rss_kb = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", err).group(1))
    parts = [float(x) for x in wall.split(":")]
    secs = sum(p * 60 ** (len(parts) - 1 - n) for n, p in enumerate(parts))
    bonds = re.search(r" Number of bonds:\s+(\d+)", out)
    angles = re.search(r" Number of angles:\s+(\d+)", out)
    print("atoms:          %d" % natom)
    print("exit status:    %d" % r.returncode)
    print("bonds, angles:  %s, %s" % (bonds.group(1) if bonds else "?", angles.group(1) if angles else "?"))
    print("wall time:      %.2f s (target < 2 s)" % secs)
    print("peak memory:    %.0f MB (target < 1024 MB)" % (rss_kb / 1024.0))
    if not keep:
        shutil.rmtree(work)
    # two O-H bonds and one angle per water, nothing else
    ok = r.returncode == 0 and secs < 2.0 and rss_kb < 1024 * 1024
    if not (bonds and angles and int(bonds.group(1)) == 66666 and int(angles.group(1)) == 33333):
        print("unexpected bond or angle count")
        ok = False
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
