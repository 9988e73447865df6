#!/usr/bin/env python3
"""Writes data/LJ_param.dat from public force-field files.

Sources (Debian bookworm packages; only this script needs them, not the build):
  GAFF 1.4   libopenbabel7  /usr/share/openbabel/3.1.1/gaff.dat
             LJ block after "MOD4 RE" (type, Rstar in Angstrom, epsilon in kcal/mol);
             descriptions from the atom-type block at the top of the file.
  UFF        libopenbabel7  /usr/share/openbabel/3.1.1/UFF.prm
             Rappe et al., J. Am. Chem. Soc. 114 (1992) 10024. Per element the first
             "param" type: Rstar = x_i / 2, epsilon = D_i; named UF_ plus the symbol.
  AMBER      gromacs-data   /usr/share/gromacs/top/amber99sb.ff/ffnonbonded.itp
             parm99 types (the lines before the water models), converted back:
             Rstar = sigma * 2^(1/6) / 2 * 10, epsilon = epsilon / 4.184;
             descriptions from atomtypes.atp of the same folder.

Usage: tools/gen_lj_param.py [output]   (default: data/LJ_param.dat next to tools/)
"""
import os
import re
import sys

GAFF = "/usr/share/openbabel/3.1.1/gaff.dat"
UFF = "/usr/share/openbabel/3.1.1/UFF.prm"
AMBER_NB = "/usr/share/gromacs/top/amber99sb.ff/ffnonbonded.itp"
AMBER_ATP = "/usr/share/gromacs/top/amber99sb.ff/atomtypes.atp"

ELEMENTS = (
    "H He Li Be B C N O F Ne Na Mg Al Si P S Cl Ar K Ca Sc Ti V Cr Mn Fe Co Ni Cu Zn "
    "Ga Ge As Se Br Kr Rb Sr Y Zr Nb Mo Tc Ru Rh Pd Ag Cd In Sn Sb Te I Xe Cs Ba La Ce "
    "Pr Nd Pm Sm Eu Gd Tb Dy Ho Er Tm Yb Lu Hf Ta W Re Os Ir Pt Au Hg Tl Pb Bi Po At Rn "
    "Fr Ra Ac Th Pa U Np Pu Am Cm Bk Cf Es Fm Md No Lr Rf Db Sg Bh Hs Mt Ds Rg Cn Nh Fl "
    "Mc Lv Ts Og"
).split()
# UFF.prm writes lawrencium with its old symbol.
OLD_SYMBOLS = {"Lw": "Lr"}


def gaff_entries():
    lines = open(GAFF, encoding="latin-1").read().splitlines()
    version = lines[0].split("add. info.")[0].strip()
    desc = {}
    for line in lines[1:]:
        if not line.strip():
            break
        m = re.match(r"(\S+)\s+\S+\s+\S+\s*(.*)$", line)
        if m:
            desc[m.group(1)] = " ".join(m.group(2).split())
    start = next(k for k, l in enumerate(lines) if l.startswith("MOD4"))
    out = []
    for line in lines[start + 1:]:
        if line.strip() == "END":
            break
        f = line.split()
        if len(f) < 3:
            continue
        out.append((f[0], float(f[1]), float(f[2]), "GAFF: " + desc.get(f[0], f[0])))
    return version, out


def uff_entries():
    seen = {}
    for line in open(UFF, encoding="latin-1"):
        f = line.split()
        if len(f) < 6 or f[0] != "param":
            continue
        m = re.match(r"[A-Z][a-z]?", f[1])
        sym = OLD_SYMBOLS.get(m.group(0), m.group(0)) if m else None
        if sym not in ELEMENTS or sym in seen:
            continue
        seen[sym] = (f[1], float(f[4]), float(f[5]))
    out = []
    for sym in ELEMENTS:
        if sym in seen:
            name, x, d = seen[sym]
            out.append(("UF_" + sym, x / 2.0, d, "UFF: element %s (parameters of type %s)" % (sym, name)))
    return out


def amber_entries():
    desc = {}
    for line in open(AMBER_ATP, encoding="latin-1"):
        if ";" in line:
            head, text = line.split(";", 1)
            if head.split():
                desc[head.split()[0]] = " ".join(text.split())
    out = []
    in_types = False
    for line in open(AMBER_NB, encoding="latin-1"):
        s = line.strip()
        if s.startswith("[ atomtypes ]"):
            in_types = True
            continue
        if not in_types or not s:
            continue
        if s.startswith(";"):
            if out:
                break   # water models and dummies follow
            continue
        f = s.split(";")[0].split()
        sigma, eps = float(f[5]), float(f[6])
        rstar = sigma * 2.0 ** (1.0 / 6.0) / 2.0 * 10.0
        out.append((f[0], rstar, eps / 4.184, "AMBER (parm99): " + desc.get(f[0], f[0])))
    return out


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "data", "LJ_param.dat")
    version, gaff = gaff_entries()
    uff = uff_entries()
    amber = amber_entries()
    rows = []
    rows.append("; LJ parameters of atom types: type, Rstar (half the distance of the LJ minimum, Angstrom),")
    rows.append("; well depth epsilon (kcal/mol), then after \";\" a description shown at the atom-type menu.")
    rows.append("; Only the first line of a type counts. Lines starting with \";\" are comments.")
    rows.append("; Made by tools/gen_lj_param.py from:")
    rows.append(";   GAFF: %s (%s)" % (version, GAFF))
    rows.append(";   UFF: Rappe et al., J. Am. Chem. Soc. 114 (1992) 10024, as in %s" % UFF)
    rows.append(";        Rstar = x_i/2, epsilon = D_i, first type of each element")
    rows.append(";   AMBER parm99 types: %s" % AMBER_NB)
    rows.append(";        Rstar = sigma*2^(1/6)/2 (Angstrom), epsilon = epsilon/4.184; descriptions from atomtypes.atp")
    for title, entries in (("GAFF 1.4", gaff), ("UFF", uff), ("AMBER parm99", amber)):
        rows.append(";")
        rows.append("; " + title)
        for name, rstar, eps, desc in entries:
            rows.append("%-10s %8.4f %8.4f   ;%s" % (name, rstar, eps, desc))
    with open(target, "w") as f:
        f.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main()
