#!/usr/bin/env python3
"""Writes data/bonded_param.dat from a public force-field file.

Source (Debian bookworm package; only this script needs it, not the build):
  GAFF 1.4   libopenbabel7  /usr/share/openbabel/3.1.1/gaff.dat
             After the title line and the atom-type block come the line of
             hydrophilic types, then blocks separated by blank lines: bonds
             (T1-T2 K r0), angles (T1-T2-T3 K theta0), proper dihedrals
             (T1-T2-T3-T4 IDIVF PK PHASE PN, a negative PN continuing the entry
             on the next line) and improper dihedrals (T1-T2-T3-T4 PK PHASE PN,
             centre third). Type names are padded to 2 characters ("X " is the
             wildcard); the padding is stripped. The numbers are copied as
             written; the remarks after them are dropped.

Usage: tools/gen_bonded_param.py [output]   (default: data/bonded_param.dat next to tools/)
"""
import os
import re
import subprocess
import sys

GAFF = "/usr/share/openbabel/3.1.1/gaff.dat"
PACKAGE = "libopenbabel7"

NAME = r"[A-Za-z0-9 ][A-Za-z0-9 ]"
# Names of a bond, angle and dihedral line: 2, 3 or 4 padded names joined by "-".
NAMES = {n: re.compile("-".join([NAME] * n)) for n in (2, 3, 4)}


def package_version():
    try:
        r = subprocess.run(["dpkg-query", "-W", "-f=${Version}", PACKAGE], capture_output=True, text=True)
        return r.stdout.strip() or "unknown"
    except OSError:
        return "unknown"


def blocks(lines):
    """The blank-line separated blocks of the file after its title line."""
    out, cur = [], []
    for line in lines[1:]:
        if line.strip():
            cur.append(line.rstrip())
        elif cur:
            out.append(cur)
            cur = []
    if cur:
        out.append(cur)
    return out


def split_line(line, nnames, nnumbers):
    """Type names (padding stripped) and the first nnumbers number texts."""
    width = 3 * nnames - 1
    head = line[:width]
    if not NAMES[nnames].fullmatch(head):
        sys.exit("unexpected type names in %s: %r" % (GAFF, line))
    names = [n.strip() for n in head.split("-")]
    if any(not n for n in names):
        sys.exit("empty type name in %s: %r" % (GAFF, line))
    words = line[width:].split()
    if len(words) < nnumbers:
        sys.exit("too few numbers in %s: %r" % (GAFF, line))
    nums = words[:nnumbers]
    for w in nums:
        float(w)   # each must be a number
    return names, nums


def read_gaff():
    lines = open(GAFF, encoding="latin-1").read().splitlines()
    title = lines[0].split("add. info.")[0].strip()
    b = blocks(lines)
    # b[0]: atom types; b[1][0]: hydrophilic types, then the bonds in the same block.
    hydrophilic = b[1][0]
    if NAMES[2].match(hydrophilic):
        sys.exit("expected the hydrophilic type line in %s" % GAFF)
    bonds = [split_line(l, 2, 2) for l in b[1][1:]]
    angles = [split_line(l, 3, 2) for l in b[2]]
    dihedrals = [split_line(l, 4, 4) for l in b[3]]
    impropers = [split_line(l, 4, 3) for l in b[4]]
    for names, nums in dihedrals:
        if "." in nums[0]:
            sys.exit("IDIVF with a decimal point in %s: %s" % (GAFF, nums))
    return title, bonds, angles, dihedrals, impropers


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "data", "bonded_param.dat")
    title, bonds, angles, dihedrals, impropers = read_gaff()
    nentries = sum(1 for _, nums in dihedrals if int(float(nums[3])) > 0)
    if dihedrals and int(float(dihedrals[-1][1][3])) <= 0:
        nentries += 1

    rows = []
    rows.append("; Prebuilt bonded parameters, keyed by atom types. Lines starting with \";\" are comments;")
    rows.append("; every section ends at a blank line. Type names are joined by \"-\"; X is a wildcard at the")
    rows.append("; ends of a dihedral and in the first two places of an improper dihedral.")
    rows.append("; Made by tools/gen_bonded_param.py from:")
    rows.append(";   GAFF: %s" % title)
    rows.append(";   file %s of the Debian package %s %s" % (GAFF, PACKAGE, package_version()))
    rows.append(";   %d bonds, %d angles, %d dihedral lines (%d entries), %d impropers; remarks left out"
                % (len(bonds), len(angles), len(dihedrals), nentries, len(impropers)))
    rows.append("; Units:")
    rows.append(";   bonds      T1-T2 K r0: K in kcal/mol/A^2 (half the harmonic constant), r0 in A")
    rows.append(";   angles     T1-T2-T3 K theta0: K in kcal/mol/rad^2 (half), theta0 in degrees")
    rows.append(";   dihedrals  T1-T2-T3-T4 IDIVF PK PHASE PN: barrier PK/IDIVF in kcal/mol, phase in degrees;")
    rows.append(";              a PN of 0 or less continues the entry on the next line")
    rows.append(";   harmonic dihedrals  T1-T2-T3-T4 K phi0: K in kcal/mol/rad^2 (half), phi0 in degrees")
    rows.append(";   impropers  T1-T2-T3-T4 PK PHASE PN (T3 the centre): PK in kcal/mol, phase in degrees")
    rows.append("")

    def section(label, entries, widths):
        rows.append(label)
        for names, nums in entries:
            line = "%-12s" % "-".join(names)
            for w, n in zip(widths, nums):
                line += " %*s" % (w, n)
            rows.append(line)
        rows.append("")

    section("$BOND", bonds, (8, 8))
    section("$ANGLE", angles, (8, 9))
    section("$DIHEDRAL", dihedrals, (3, 8, 8, 6))
    section("$HARM_DIH", [], ())
    section("$IMPROPER", impropers, (8, 8, 6))
    for r in rows[rows.index("$BOND"):]:
        if r.startswith(";") or "$" in r[1:]:
            sys.exit("a data line holds \"$\": %r" % r)
    with open(target, "w") as f:
        f.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main()
