#!/usr/bin/env python3
"""Quality of the Hessian-derived force constants: normal-mode frequencies.

For each xtb fixture of tests/data/hessian/xtb (water, methanol, ethanol,
benzene: structure, hessian and xtb's vibrational spectrum of that Hessian)
and each force-constant method (varnok.ini k_method= 1..5), writes a mode-2
topology (UFF types, the .mol2 charges, every bond, angle and proper dihedral
from the Hessian, nrexcl 3 and so no pairs), then with double-precision
GROMACS: minimises (cg to Fmax < 1e-3 kJ/mol/nm, l-bfgs from there when cg
stops early; Verlet, plain cut-off of 1.5 nm in a 10 nm box, so every pair
beyond the exclusions is in range), computes the Hessian (integrator nm,
mdrun -mtx) and its frequencies (gmx nmeig), and compares the 3N-6 largest,
sorted, with xtb's non-zero ones. Prints the mean absolute error (cm^-1) per
molecule and method. When mdrun cannot start on this processor it is run
again under qemu-x86_64 -cpu max.

    bench/quality_nm.py path/to/varnok [--keep DIR] [--gmx gmx_d]
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
DATA = os.path.join(HERE, "..", "data")
XTB = os.path.join(HERE, "..", "tests", "data", "hessian", "xtb")
MOLECULES = ["water", "methanol", "ethanol", "benzene"]
METHODS = [1, 2, 3, 4, 5]

MDP = """integrator = {integrator}
emtol = 1e-3
nsteps = {nsteps}
cutoff-scheme = Verlet
pbc = xyz
coulombtype = cut-off
rcoulomb = 1.5
rvdw = 1.5
"""


class Failed(Exception):
    pass


def sh(cmd, cwd, what):
    r = subprocess.run(cmd, cwd=cwd, capture_output=True, text=True)
    if r.returncode != 0:
        raise Failed("%s failed (exit status %d):\n%s" % (what, r.returncode, (r.stdout + r.stderr)[-3000:]))
    return r.stdout + r.stderr


class Gmx:
    def __init__(self, exe):
        self.exe = shutil.which(exe) or exe
        self.qemu = False

    def run(self, args, cwd, what):
        return sh([self.exe] + args, cwd, what)

    def mdrun(self, args, cwd, what):
        cmd = [self.exe, "mdrun", "-nt", "1"] + args
        if not self.qemu:
            r = subprocess.run(cmd, cwd=cwd, capture_output=True, text=True)
            if r.returncode == 0:
                return r.stdout + r.stderr
            if not shutil.which("qemu-x86_64"):
                raise Failed("%s failed:\n%s" % (what, (r.stdout + r.stderr)[-3000:]))
            self.qemu = True
        return sh(["qemu-x86_64", "-cpu", "max"] + cmd, cwd, what + " (under qemu)")


def mol2_atoms(path):
    text = open(path).read()
    block = text.split("@<TRIPOS>ATOM")[1].split("@<TRIPOS>")[0]
    atoms = []
    for line in block.strip().splitlines():
        f = line.split()
        atoms.append((f[1], float(f[2]), float(f[3]), float(f[4]), f[5].split(".")[0]))
    return atoms


def write_pdb(path, atoms):
    lines = ["HETATM%5d %-4s MOL A   1    %8.3f%8.3f%8.3f  1.00  0.00          %2s" % (n + 1, a[0][:4], a[1], a[2], a[3], a[4])
             for n, a in enumerate(atoms)]
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\nEND\n")


def xtb_frequencies(path, nkeep):
    freqs = []
    inside = False
    for line in open(path, encoding="utf-8"):
        if line.startswith("$vibrational spectrum"):
            inside = True
        elif line.startswith("$end"):
            inside = False
        elif inside and not line.startswith("#") and line.strip():
            freqs.append(float(line.split()[-4]))
    freqs.sort(key=abs)
    return sorted(freqs[len(freqs) - nkeep:])


def xvg_values(path):
    vals = []
    for line in open(path):
        if line[:1] not in "#@" and line.strip():
            vals.append(float(line.split()[1]))
    return vals


def topology(exe, d, mol, k):
    with open(os.path.join(d, "varnok.ini")) as f:
        ini = re.sub(r"(?m)^k_method=.*$", "k_method= %d" % k, f.read())
    with open(os.path.join(d, "varnok.ini"), "w") as f:
        f.write(ini)
    answers = ["1", "1", "0", "2", "hessian", "mol.top", "mol.itp", "0"]
    r = subprocess.run([exe, mol + ".mol2"], cwd=d, input="\n".join(answers) + "\n", capture_output=True, text=True)
    if r.returncode != 0 or "Outputting finished!" not in r.stdout:
        raise Failed("varnok failed (exit status %d):\n%s" % (r.returncode, (r.stdout + r.stderr)[-3000:]))
    m = re.search(r", (\S+) method", open(os.path.join(d, "mol.itp")).read())
    return m.group(1) if m else "k_method %d" % k


def minimise(gmx, d):
    """cg to the tolerance, then l-bfgs from its result when cg stopped early; returns the final Fmax."""
    log = ""
    start = "conf.g96"
    for integrator in ("cg", "l-bfgs"):
        with open(os.path.join(d, "em.mdp"), "w") as f:
            f.write(MDP.format(integrator=integrator, nsteps=200000))
        # l-bfgs warns about the plain cut-off
        warn = ["-maxwarn", "1"] if integrator == "l-bfgs" else []
        gmx.run(["grompp", "-f", "em.mdp", "-c", start, "-p", "mol.top", "-o", "em.tpr"] + warn, d,
                "grompp (minimisation)")
        log = gmx.mdrun(["-s", "em.tpr", "-deffnm", "em", "-c", "em.g96"], d, "mdrun (minimisation)")
        if re.search(r"converged to Fmax < ", log):
            break
        start = "em.g96"
    m = re.search(r"Maximum force\s+=\s+(\S+)", log)
    return float(m.group(1)) if m else float("nan")


def normal_modes(gmx, d, natom):
    with open(os.path.join(d, "nm.mdp"), "w") as f:
        f.write(MDP.format(integrator="nm", nsteps=0))
    gmx.run(["grompp", "-f", "nm.mdp", "-c", "em.g96", "-p", "mol.top", "-o", "nm.tpr"], d, "grompp (normal modes)")
    gmx.mdrun(["-s", "nm.tpr", "-deffnm", "nm", "-mtx", "nm.mtx"], d, "mdrun (normal modes)")
    gmx.run(["nmeig", "-f", "nm.mtx", "-s", "nm.tpr", "-of", "eigenfreq.xvg", "-first", "1", "-last", str(3 * natom)],
            d, "nmeig")
    return sorted(xvg_values(os.path.join(d, "eigenfreq.xvg")))[6:]


def main():
    args = sys.argv[1:]
    if not args:
        sys.exit(__doc__)
    exe = os.path.abspath(args[0])
    keep = args[args.index("--keep") + 1] if "--keep" in args else None
    gmx = Gmx(args[args.index("--gmx") + 1] if "--gmx" in args else "gmx_d")
    root = keep or tempfile.mkdtemp(prefix="varnok-nm-")
    names = {}
    mae = {}
    notes = []
    for mol in MOLECULES:
        src = os.path.join(XTB, mol)
        atoms = mol2_atoms(os.path.join(src, mol + ".mol2"))
        nvib = 3 * len(atoms) - 6
        ref = xtb_frequencies(os.path.join(src, "xtb_frequencies.txt"), nvib)
        for k in METHODS:
            d = os.path.join(root, "%s-%d" % (mol, k))
            os.makedirs(d, exist_ok=True)
            for f in os.listdir(DATA):
                shutil.copy(os.path.join(DATA, f), d)
            for f in (mol + ".mol2", "hessian"):
                shutil.copy(os.path.join(src, f), d)
            try:
                names[k] = topology(exe, d, mol, k)
                write_pdb(os.path.join(d, "in.pdb"), atoms)
                gmx.run(["editconf", "-f", "in.pdb", "-o", "conf.g96", "-box", "10", "-c"], d, "editconf")
                fmax = minimise(gmx, d)
                if not fmax < 1e-3:
                    notes.append("%s, %s: minimisation stopped at Fmax %.2e kJ/mol/nm" % (mol, names[k], fmax))
                freqs = normal_modes(gmx, d, len(atoms))
                zeros = sum(1 for f in freqs if f <= 0)
                if zeros:
                    notes.append("%s, %s: %d vibrational eigenvalues not positive (written as 0)" % (mol, names[k], zeros))
                mae[mol, k] = sum(abs(a - b) for a, b in zip(freqs, ref)) / nvib
            except Failed as e:
                notes.append("%s, k_method %d: %s" % (mol, k, e))
                mae[mol, k] = None
    head = "%-10s" % "molecule" + "".join("%13s" % names.get(k, "k_method %d" % k) for k in METHODS)
    print("Mean absolute error of the normal-mode frequencies against xtb (cm^-1), mode-2 topologies")
    print(head)
    for mol in MOLECULES:
        print("%-10s" % mol + "".join("%13s" % ("%.1f" % mae[mol, k] if mae[mol, k] is not None else "failed")
                                      for k in METHODS))
    if gmx.qemu:
        print("mdrun was run under qemu-x86_64 -cpu max")
    for n in notes:
        print(n)
    if not keep:
        shutil.rmtree(root)
    sys.exit(0 if all(v is not None for v in mae.values()) else 1)


if __name__ == "__main__":
    main()
