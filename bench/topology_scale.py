#!/usr/bin/env python3
"""Scale benchmark of the topology writer: whole runs to the written .top/.itp.

Builds three inputs in temporary folders, runs the program on each with the
answers of a topology request (main menu 1, atom types, bonded-parameter
mode, Hessian path for mode 2, .top and .itp paths), measures the wall time
and the peak memory of the run (/usr/bin/time) and prints a table.

  water      100,000-atom periodic water box of structure_waterbox.py, UFF
             types (atom-type menu choice 1), mode 4 (all terms guessed)
  pe         periodic polyethylene, 100 chains of 68 CH2 through the cell
             (20,400 atoms, 61,200 dihedrals), GAFF types c3/hc from a types
             file, mode 4 (library lookups found for every term)
  alkane     C333H668 (1001 atoms, the alkane of bench_hessin) with its
             synthetic Hessian in xtb layout, mode 2 (mSeminario, k_method 2);
             the Hessian step is timed inside the run from the console prompts

    bench/topology_scale.py path/to/varnok [--keep DIR]

Targets: water and pe at most 3 s and 1 GB each; alkane at most twice the time
of loading its Hessian. Exit status 1 when a target is missed or a run fails.
"""
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data")
sys.dont_write_bytecode = True
sys.path.insert(0, HERE)
import structure_waterbox  # noqa: E402

DCC, DCH = 1.54, 1.09                      # Angstrom
HALF = math.radians(109.47 / 2)
HTILT = math.radians(54.75)


def unit(v):
    n = math.sqrt(sum(x * x for x in v))
    return [x / n for x in v]


def cpos(k):
    return [k * DCC * math.sin(HALF), (k % 2) * DCC * math.cos(HALF), 0.0]


def hydrogens(k):
    # the two hydrogens of carbon k of the zigzag, and the directions to its carbon neighbours
    p = cpos(k)
    e1 = unit([a - b for a, b in zip(cpos(k - 1), p)])
    e2 = unit([a - b for a, b in zip(cpos(k + 1), p)])
    u = unit([-(a + b) for a, b in zip(e1, e2)])
    hs = []
    for sgn in (1.0, -1.0):
        d = [math.cos(HTILT) * u[0], math.cos(HTILT) * u[1], math.cos(HTILT) * u[2] + sgn * math.sin(HTILT)]
        hs.append([p[m] + DCH * d[m] for m in range(3)])
    return p, e1, e2, hs


def pdb_atom(serial, name, x, elem):
    return ("ATOM  %5d %-4s MOL A   1    %8.3f%8.3f%8.3f  1.00  0.00          %2s"
            % (serial % 100000, name, x[0], x[1], x[2], elem))


def write_alkane(path, nc):
    """Zigzag CnH2n+2 in the atom order of bench/alkane.cpp: carbons, then the hydrogens of each carbon."""
    atoms = [("C", cpos(k)) for k in range(nc)]
    for k in range(nc):
        p, e1, e2, hs = hydrogens(k)
        atoms += [("H", h) for h in hs]
        if k == 0:
            atoms.append(("H", [p[m] + DCH * e1[m] for m in range(3)]))
        if k == nc - 1:
            atoms.append(("H", [p[m] + DCH * e2[m] for m in range(3)]))
    lines = [pdb_atom(n + 1, e, x, e) for n, (e, x) in enumerate(atoms)]
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\nEND\n")
    return len(atoms)


def write_polyethylene(path, types_path, nchain=10, nc=68, spacing=5.0):
    """nchain x nchain chains along x, each of nc CH2 bonded through the periodic cell."""
    a = nc * DCC * math.sin(HALF)
    b = c = nchain * spacing
    lines = ["CRYST1%9.3f%9.3f%9.3f%7.2f%7.2f%7.2f P 1           1" % (a, b, c, 90, 90, 90)]
    types = []
    serial = 0
    for iy in range(nchain):
        for iz in range(nchain):
            off = [0.25, (iy + 0.3) * spacing, (iz + 0.5) * spacing]
            for k in range(nc):
                p, _, _, hs = hydrogens(k)
                for e, x, t in [("C", p, "c3")] + [("H", h, "hc") for h in hs]:
                    serial += 1
                    lines.append(pdb_atom(serial, e, [x[m] + off[m] for m in range(3)], e))
                    types.append(t)
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\nEND\n")
    with open(types_path, "w") as f:
        f.write("\n".join(types) + "\n")
    return serial


def write_xtb_hessian(path, n):
    """The synthetic symmetric matrix of bench_hessin in xtb layout: "$hessian", five values a line."""
    with open(path, "w") as f:
        f.write("$hessian\n")
        buf = []
        for j in range(1, n + 1):
            row = []
            for i in range(1, n + 1):
                lo, hi = (i, j) if i < j else (j, i)
                row.append(0.5 if lo == hi else 0.01 * math.sin(0.37 * lo + 0.11 * hi) / (1 + (hi - lo) // 3))
            buf.extend("%15.10f" % v for v in row)
            while len(buf) >= 5:
                f.write("".join(buf[:5]) + "\n")
                del buf[:5]
        if buf:
            f.write("".join(buf) + "\n")


def run(exe, cwd, args, answers, marks=()):
    """Runs the program with the answers; returns status, output, wall s, peak MB and the
    times (from start) at which the output first held each of the marks."""
    # the peak memory comes from /usr/bin/time: the resource usage of a child of this
    # script would also count the memory of the forked interpreter
    tfile = os.path.join(cwd, "time.txt")
    t0 = time.monotonic()
    p = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", tfile, exe] + args, cwd=cwd, stdin=subprocess.PIPE,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    chunks, errs, seen = [], [], {}

    def reader():
        text = ""
        while True:
            b = os.read(p.stdout.fileno(), 1 << 16)
            if not b:
                break
            now = time.monotonic() - t0
            text += b.decode(errors="replace")
            for m in marks:
                if m not in seen and m in text[-len(b) - len(m):]:
                    seen[m] = now
        chunks.append(text)

    def ereader():
        errs.append(p.stderr.read().decode(errors="replace"))

    th = [threading.Thread(target=reader), threading.Thread(target=ereader)]
    for t in th:
        t.start()
    p.stdin.write(("\n".join(answers) + "\n").encode())
    p.stdin.close()
    p.wait()
    wall = time.monotonic() - t0
    for t in th:
        t.join()
    with open(tfile) as f:
        rss_kb = int(f.read().split()[-1])
    return p.returncode, "".join(chunks), errs[0], wall, rss_kb / 1024.0, seen


def count_lines(itp, head):
    """Term lines of the section with this heading (up to the next empty line)."""
    n, inside = 0, False
    for line in itp.splitlines():
        if inside:
            if not line.strip():
                break
            if not line.startswith(";"):
                n += 1
        elif line == head:
            inside = True
    return n


def console_count(out, what):
    m = re.search(r" Number of %s:\s+(\d+)" % what, out)
    return int(m.group(1)) if m else 0


HESS_PROMPT = "directly press ENTER button to load it"
TOP_PROMPT = " Input the path of the outputted main topology file"


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    exe = os.path.abspath(sys.argv[1])
    keep = sys.argv[3] if len(sys.argv) > 3 and sys.argv[2] == "--keep" else None
    root = keep or tempfile.mkdtemp(prefix="varnok-topbench-")
    rows, notes, ok = [], [], True

    def folder(name):
        d = os.path.join(root, name)
        os.makedirs(d, exist_ok=True)
        for f in os.listdir(DATA):
            shutil.copy(os.path.join(DATA, f), d)
        return d

    def check(name, d, r, expect):
        nonlocal ok
        status, out, err, wall, mb, seen = r
        itp = open(os.path.join(d, name + ".itp")).read() if os.path.exists(os.path.join(d, name + ".itp")) else ""
        nb, na, nd = (console_count(out, w) for w in ("bonds", "angles", "dihedrals"))
        written = (count_lines(itp, "[ bonds ]"), count_lines(itp, "[ angles ]"))
        pairs = count_lines(itp, "[ pairs ] ; Yielded based on rotatable dihedrals")
        good = status == 0 and "Outputting finished!" in out and written == (nb, na) and (nb, na, nd) == expect
        if not good:
            ok = False
            notes.append("%s: exit status %d, bonds/angles/dihedrals %d/%d/%d (expected %d/%d/%d), "
                         "written bonds/angles %d/%d\n%s" % (name, status, nb, na, nd, *expect, *written, err[-2000:]))
        notes.append("%s: %d bonds, %d angles, %d dihedrals, %d pairs written" % (name, nb, na, nd, pairs))
        return nb + na + nd

    # 1. water box, mode 4, UFF types
    d = folder("water")
    natom = structure_waterbox.write_box(os.path.join(d, "waterbox.pdb"))
    r = run(exe, d, ["waterbox.pdb"], ["1", "1", "0", "4", "water.top", "water.itp", "0"])
    terms = check("water", d, r, (2 * (natom // 3), natom // 3, 0))
    met = r[3] <= 3.0 and r[4] <= 1024
    ok &= met
    rows.append(("water box, mode 4, UFF", natom, terms, r[3], r[4], "3 s, 1024 MB", met))

    # 2. periodic polyethylene, mode 4, GAFF types from a file
    d = folder("pe")
    natom = write_polyethylene(os.path.join(d, "pe.pdb"), os.path.join(d, "types.txt"))
    r = run(exe, d, ["pe.pdb"], ["1", "-2", "types.txt", "0", "4", "pe.top", "pe.itp", "0"])
    nch = natom // 3
    terms = check("pe", d, r, (natom, 6 * nch, 9 * nch))
    if "No missing bond types" not in r[1] or "No missing dihedral types" not in r[1]:
        notes.append("pe: some terms were not found in the library")
    met = r[3] <= 3.0 and r[4] <= 1024
    ok &= met
    rows.append(("polyethylene, mode 4, GAFF", natom, terms, r[3], r[4], "3 s, 1024 MB", met))

    # 3. C333H668 with a synthetic Hessian, mode 2 (mSeminario)
    d = folder("alkane")
    nc = 333
    natom = write_alkane(os.path.join(d, "alkane.pdb"), nc)
    write_xtb_hessian(os.path.join(d, "hessian"), 3 * natom)
    with open(os.path.join(d, "varnok.ini")) as f:
        ini = re.sub(r"(?m)^k_method=.*$", "k_method= 2", f.read())
    with open(os.path.join(d, "varnok.ini"), "w") as f:
        f.write(ini)
    r = run(exe, d, ["alkane.pdb"], ["1", "1", "0", "2", "hessian", "alkane.top", "alkane.itp", "0"],
            marks=(HESS_PROMPT, TOP_PROMPT))
    terms = check("alkane", d, r, (natom - 1, 2 * natom - 4, 9 * (nc - 1)))
    seen = r[5]
    if HESS_PROMPT in seen and TOP_PROMPT in seen:
        load = seen[TOP_PROMPT] - seen[HESS_PROMPT]
        met = r[3] <= 2 * load
        limit = "2 x load %.2f s" % load
        notes.append("alkane: start-up and typing %.2f s, Hessian load %.2f s, writing and exit %.2f s"
                     % (seen[HESS_PROMPT], load, r[3] - seen[TOP_PROMPT]))
    else:
        met, limit = False, "2 x load ?"
        notes.append("alkane: the Hessian or path prompt was not seen")
    ok &= met
    rows.append(("C333H668, mode 2, mSeminario", natom, terms, r[3], r[4], limit, met))

    print("%-30s %7s %7s %7s %8s  %-18s %s" % ("case", "atoms", "terms", "wall s", "peak MB", "limit", ""))
    for name, natom, terms, wall, mb, limit, met in rows:
        print("%-30s %7d %7d %7.2f %8.0f  %-18s %s" % (name, natom, terms, wall, mb, limit, "ok" if met else "MISSED"))
    print("terms: bonds + angles + proper dihedrals")
    for n in notes:
        print(n)
    if not keep:
        shutil.rmtree(root)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
