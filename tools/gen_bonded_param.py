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

The program takes the last matching dihedral or improper entry, so these are
written from the most general to the most specific: more wildcards first,
GAFF's order kept among entries with as many. The script refuses to write a
file in which a later, more general entry matches every type combination of
an earlier one.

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


# Places where "X" is a wildcard: the ends of a dihedral, the first two of an improper.
WILD = {"dih": (0, 3), "imp": (0, 1)}


def nwild(names, kind):
    return sum(1 for p in WILD[kind] if names[p] == "X")


def outer_needed(names):
    """The outer types an improper entry asks for, as a sorted list (a multiset):
    its fourth name and its first two unless they are X. The three outer atoms
    match in any order, so an entry matches when they hold these types."""
    return sorted([n for n in names[:2] if n != "X"] + [names[3]])


def covers(general, specific, kind):
    """Does the entry general match every type combination that specific matches,
    by the program's matching rules?"""
    if kind == "dih":
        # forward or reversed; X at an end matches any type, any other name only itself
        def fits(g):
            return all(g[p] == specific[p] or (p in WILD["dih"] and g[p] == "X") for p in range(4))
        return fits(general) or fits(general[::-1])
    # same centre, and what general asks for is part of what specific asks for
    if general[2] != specific[2]:
        return False
    need = outer_needed(specific)
    for n in outer_needed(general):
        if n not in need:
            return False
        need.remove(n)
    return True


def check_shadows(names, kind):
    """Stops when an entry is shadowed: a later, more general entry matches
    every type combination it matches, so the last-match lookup never uses it."""
    for i, e in enumerate(names):
        for f in names[i + 1:]:
            if nwild(f, kind) > nwild(e, kind) and covers(f, e, kind):
                sys.exit("%s entry %s is shadowed by the later, more general %s"
                         % (kind, "-".join(e), "-".join(f)))


def dihedral_entries(lines):
    """The dihedral lines grouped into entries (a PN of 0 or less continues the entry)."""
    out, cur = [], []
    for line in lines:
        cur.append(line)
        if int(float(line[1][3])) > 0:
            out.append(cur)
            cur = []
    if cur:
        out.append(cur)
    return out


def general_first(entries, names_of, kind):
    """Stable sort: more wildcards first, the given order kept among equals."""
    ordered = sorted(entries, key=lambda e: -nwild(names_of(e), kind))
    check_shadows([names_of(e) for e in ordered], kind)
    return ordered


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "data", "bonded_param.dat")
    title, bonds, angles, dihedrals, impropers = read_gaff()
    # The names of an entry's last line are the entry's names, as the program reads them.
    groups = general_first(dihedral_entries(dihedrals), lambda g: g[-1][0], "dih")
    nentries = len(groups)
    dihedrals = [line for g in groups for line in g]
    impropers = general_first(impropers, lambda e: e[0], "imp")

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
    rows.append("; The last matching dihedral or improper entry is used: they stand from the most general")
    rows.append("; (most X) to the most specific; keep an added specific entry after the general ones.")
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
