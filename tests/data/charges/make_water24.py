#!/usr/bin/env python3
"""Writes water24.mol2: a 3 x 4 x 2 grid of 24 water molecules, 3.1 Angstrom apart.

The monomer is the optimised water of the shared test structures (xtb GFN2,
written by obabel 3.1.1 into water.pdb). Run from this folder:
    python3 make_water24.py
"""

monomer = [("O", "O.3", (0.958, 0.087, -0.023)),
           ("H", "H", (1.917, 0.100, -0.010)),
           ("H", "H", (0.656, 0.743, 0.608))]
spacing = 3.1

atoms, bonds = [], []
for i in range(3):
    for j in range(4):
        for k in range(2):
            shift = (spacing * i, spacing * j, spacing * k)
            first = len(atoms) + 1
            for name, tripos, pos in monomer:
                xyz = tuple(p + s for p, s in zip(pos, shift))
                atoms.append((name, tripos, xyz, (first - 1) // 3 + 1))
            bonds += [(first, first + 1), (first, first + 2)]

with open("water24.mol2", "w") as f:
    f.write("@<TRIPOS>MOLECULE\nwater24\n%d %d %d 0 0\nSMALL\nNO_CHARGES\n\n" % (len(atoms), len(bonds), len(atoms) // 3))
    f.write("@<TRIPOS>ATOM\n")
    for n, (name, tripos, (x, y, z), res) in enumerate(atoms, 1):
        f.write("%7d %-4s %10.4f %10.4f %10.4f %-5s %4d  HOH%d\n" % (n, name, x, y, z, tripos, res, res))
    f.write("@<TRIPOS>BOND\n")
    for n, (i, j) in enumerate(bonds, 1):
        f.write("%6d %5d %5d    1\n" % (n, i, j))
