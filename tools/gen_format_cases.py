#!/usr/bin/env python3
"""Builds tests/data/format/cases.txt: formatted output and fixed-column input
cases with the results gfortran gives for them.

The Fortran program is written to tools/format_cases.f90, compiled in a
temporary folder and run; its output becomes the table. Run it again after
changing the case lists below:  python3 tools/gen_format_cases.py

Table lines (fields separated by tabs):
  out <format> <item>...     items: i:<int>, r:<real>, t:[<text>]
  in  <format> [<line>] <kinds> [mend]   kinds: i int32, h int16, r real, t text
followed by the expected records, each written as |<record>|. An input case
expects one record per target (i <value>, h <value>, r <hex bits>, t [<text>])
or the single record |error|. "mend" marks a field that gfortran accepts but
the reader refuses on purpose (no digits, not a number, or too large).
"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
F90 = os.path.join(HERE, "format_cases.f90")
TABLE = os.path.join(ROOT, "tests", "data", "format", "cases.txt")

I64MIN = "-9223372036854775808"

# (format, items); items are ints, floats given as text ("r:0.125"), or texts ("t:abc")
OUT = [
    # integers
    ("(i5)", ["i:42"]), ("(i5)", ["i:-42"]), ("(i3)", ["i:1234"]), ("(i3)", ["i:-12"]),
    ("(i3)", ["i:-123"]), ("(i1)", ["i:0"]), ("(i1)", ["i:-1"]), ("(i0)", ["i:-123"]),
    ("(i0)", ["i:0"]), ("(i5.3)", ["i:7"]), ("(i5.3)", ["i:-7"]), ("(i4.3)", ["i:-12"]),
    ("(i4.4)", ["i:-12"]), ("(i5.0)", ["i:0"]), ("(i5.0)", ["i:3"]), ("(i6)", ["i:1000000"]),
    ("(i20)", ["i:" + I64MIN]), ("(i12)", ["i:" + I64MIN]),
    # fixed point: rounding of the exact binary value, ties to even
    ("(f5.2)", ["r:0.125"]), ("(f5.2)", ["r:0.375"]), ("(f5.2)", ["r:-0.125"]),
    ("(f5.2)", ["r:1.005"]), ("(f5.2)", ["r:2.675"]), ("(f3.0)", ["r:2.5"]),
    ("(f3.0)", ["r:3.5"]), ("(f3.0)", ["r:-2.5"]), ("(f3.0)", ["r:0.5"]),
    ("(f6.1)", ["r:0.05"]), ("(f6.1)", ["r:0.15"]), ("(f6.1)", ["r:0.25"]),
    # leading zero dropped when the field is one short
    ("(f4.3)", ["r:0.5"]), ("(f5.3)", ["r:-0.5"]), ("(f4.3)", ["r:-0.5"]), ("(f3.3)", ["r:0.5"]),
    ("(f2.0)", ["r:0.4"]), ("(f1.0)", ["r:0.4"]), ("(f2.0)", ["r:-0.4"]),
    ("(f3.1)", ["r:0.04"]), ("(f3.1)", ["r:-0.04"]), ("(f2.1)", ["r:0.04"]),
    ("(f3.1)", ["r:0.96"]), ("(f3.1)", ["r:9.96"]), ("(f4.1)", ["r:9.96"]),
    # negative zero and values that round to zero keep their sign
    ("(f5.2)", ["r:-0"]), ("(f5.2)", ["r:-0.001"]), ("(f5.2)", ["r:0.001"]), ("(f6.3)", ["r:-0.0004"]),
    ("(f14.10)", ["r:-1.0e-11"]), ("(\" Sum of atomic charges:\",f14.10)", ["r:-2.0e-12"]),
    # width, overflow, long fields
    ("(f8.3)", ["r:12.3456789"]), ("(f8.3)", ["r:-12.3456789"]), ("(f8.3)", ["r:1.0e10"]),
    ("(f8.3)", ["r:9999.9996"]), ("(f8.3)", ["r:-999.9996"]), ("(f10.3)", ["r:huge"]),
    ("(f25.3)", ["r:1.0e20"]), ("(f30.25)", ["r:0.1"]), ("(f14.10)", ["r:0.3333333333333333"]),
    ("(f9.4)", ["r:90.0"]), ("(f12.6)", ["r:-1.0e-7"]),
    # minimal width
    ("(f0.3)", ["r:0.5"]), ("(f0.3)", ["r:-0.5"]), ("(f0.0)", ["r:0.4"]), ("(f0.2)", ["r:-1.5"]),
    ("(f0.2)", ["r:123.456"]), ("(f0.2)", ["r:0"]),
    # not-a-number and infinities
    ("(f10.3)", ["r:nan"]), ("(f10.3)", ["r:inf"]), ("(f10.3)", ["r:-inf"]), ("(f2.1)", ["r:inf"]),
    ("(f3.1)", ["r:inf"]), ("(f7.1)", ["r:inf"]), ("(f8.1)", ["r:inf"]), ("(f8.1)", ["r:-inf"]),
    ("(f9.1)", ["r:-inf"]), ("(f4.1)", ["r:-inf"]), ("(f3.1)", ["r:-inf"]), ("(f2.1)", ["r:nan"]),
    ("(f3.1)", ["r:nan"]), ("(f0.3)", ["r:inf"]), ("(f0.3)", ["r:-inf"]), ("(f0.3)", ["r:nan"]),
    ("(e10.3)", ["r:nan"]), ("(e10.3)", ["r:inf"]), ("(e12.4)", ["r:-inf"]), ("(i5)", ["i:0"]),
    # scientific notation
    ("(e16.8)", ["r:1.0e-150"]), ("(1pe16.8)", ["r:1.0e-150"]), ("(e16.8e3)", ["r:1.0e-150"]),
    ("(1pe16.8e3)", ["r:1.0e-150"]), ("(d16.8)", ["r:1.0e-150"]), ("(1pd16.8)", ["r:1.0e-150"]),
    ("(e10.4)", ["r:1"]), ("(e10.4)", ["r:-1"]), ("(e9.4)", ["r:1"]), ("(e9.4)", ["r:-1"]),
    ("(1pe16.8)", ["r:0"]), ("(e12.4)", ["r:0"]), ("(e12.4)", ["r:-0"]), ("(1pe10.3)", ["r:-0"]),
    ("(2pe12.4)", ["r:0"]), ("(e8.3)", ["r:1.0e10"]), ("(e10.3)", ["r:9.9996"]),
    ("(1pe10.3)", ["r:9.9996"]), ("(-1pe10.3)", ["r:9.9996"]), ("(2pe10.3)", ["r:9.9996"]),
    ("(3pe12.4)", ["r:1.5"]), ("(-3pe12.4)", ["r:1.5"]),
    ("(e10.3)", ["r:1.0e100"]), ("(e10.3)", ["r:1.0e99"]), ("(e10.3)", ["r:1.0e-99"]),
    ("(e10.3)", ["r:1.0e-100"]), ("(e10.3e1)", ["r:1.0e10"]), ("(e10.3e1)", ["r:1.0e5"]),
    ("(e9.2)", ["r:0.5e-99"]), ("(e9.2)", ["r:0.995e-99"]), ("(e12.5)", ["r:5.0e-324"]),
    ("(e12.5)", ["r:huge"]), ("(e12.5e4)", ["r:huge"]), ("(d12.5)", ["r:1.5"]), ("(1pd12.5)", ["r:1.5"]),
    ("(e12.5e3)", ["r:1.5"]), ("(1pe13.5e3)", ["r:-1.5"]), ("(1pe16.8)", ["r:123456.789012"]),
    ("(1pe16.8)", ["r:-6.02214076e23"]), ("(1pe16.8)", ["r:1.0e300"]), ("(1pe16.8)", ["r:-1.0e-300"]),
    ("(e12.4)", ["r:0.12345"]), ("(e12.4)", ["r:0.12355"]), ("(e11.4)", ["r:1.0e-5"]),
    ("(e0.3)", ["r:1.5"]), ("(1pe10.0)", ["r:1.5"]), ("(1pe10.0)", ["r:2.5"]),
    ("(e15.8)", ["r:-0.9999999999"]), ("(1pe15.8)", ["r:-0.9999999999"]),
    # scale factor: carries on to later f descriptors and through reversion
    ("(1pe16.8,f8.3)", ["r:1", "r:1"]), ("(1pe10.2,2(f6.2))", ["r:1"] * 6),
    ("(f6.2,1p,2(f6.2),0p,f6.2)", ["r:1"] * 7), ("(1pf8.2)", ["r:1.5"]), ("(-1pf8.2)", ["r:1.5"]),
    ("(2pf10.3)", ["r:0.00125"]), ("(-2pf10.1)", ["r:1234.5"]), ("(1p2e12.4,f8.3)", ["r:1", "r:2", "r:3"]),
    ("(1p,e12.4,0p,f8.3)", ["r:2", "r:2"]), ("(4pe10.3)", ["r:1"]), ("(-3pf8.1)", ["r:149.5"]),
    ("(-3pf8.1)", ["r:150"]), ("(-3pf8.1)", ["r:250"]), ("(-3pf8.1)", ["r:999999"]),
    # text
    ("(a3)", ["t:abcdef"]), ("(a8)", ["t:abc"]), ("(a)", ["t:abc  "]), ("(a4)", ["t:"]),
    ("(a)", ["t:"]), ("(\"[\",a,a5,a,\"]\")", ["t:x", "t:hello world", "t:y"]),
    ("(i6,a,f14.10)", ["i:12", "t:Cl", "r:-0.1234567891"]),
    ("(i6,a,3f8.3)", ["i:3", "t:C ", "r:-1.25", "r:10.5", "r:0.0005"]),
    # blanks and literals
    ("(\"[\",3x,\"x\",x,\"]\")", []), ("(i2,3x)", ["i:1"]), ("(i2,3x,\"|\")", ["i:1"]),
    ("(i2,3x/i2)", ["i:1", "i:2"]), ("(3x)", []), ("(2x,a,2x)", ["t:ab"]),
    ("(\" it''s\", \"a\"\"b\")", []), ("('single \"dq\" and ''sq''')", []), ("(\" hello\")", []),
    # slash
    ("(i2/i2)", ["i:1"]), ("(i2/i2)", ["i:1", "i:2"]), ("(i2,2/,i2)", ["i:1", "i:2"]), ("(/)", []),
    ("(\" a\"/\" b\"/)", []), ("(a,/,a)", ["t:x", "t:y"]),
    # repeat counts, groups, item exhaustion and reversion
    ("(3i4)", ["i:%d" % n for n in range(1, 8)]),
    ("(\"a\",2(\"<\",i2,\">\"),\"z\")", ["i:%d" % n for n in range(1, 6)]),
    ("(i2,\"x\",i2,\"y\")", ["i:1"]), ("(i2,2(\" g\",i2,\"h\"))", ["i:%d" % n for n in range(1, 8)]),
    ("(2(i2,2(i1)),\"|\")", ["i:%d" % n for n in range(1, 9)]), ("(2(\"a\"),i2)", ["i:1", "i:2"]),
    ("(i2,:,\" tail\")", ["i:1"]), ("(i2,:,\" tail\")", ["i:1", "i:2"]),
    ("(1pe12.4/f8.3)", ["r:1"] * 4), ("(1x,i5)", ["i:1", "i:2"]),
    ("(5(1pe16.8))", ["r:%d.%d" % (n, n) for n in range(1, 13)]),
    ("(i5)", []), ("(a)", []), ("(\" x\",i2,\" y\")", []), ("(\" x\",i2)", ["i:5", "i:6"]),
    ("(2(2(i1,\",\"),\";\"))", ["i:%d" % n for n in range(1, 10)]),
    # spelling
    ("(I5,F8.3,1PE12.4,A4)", ["i:7", "r:2.5", "r:2.5", "t:ab"]), ("( i5 , f8.3 )", ["i:7", "r:2.5"]),
    ("(i3,1x,2f5.1/3x,a)", ["i:1", "r:2", "r:3", "t:end"]),
]

# (format, line, kinds, mend)
IN = [
    ("(f8.3)", "12345", "r", False), ("(f8.3)", "  1.5D+02", "r", False), ("(f8.3)", "1.5d2", "r", False),
    ("(f8.3)", "1.0-05", "r", False), ("(f8.3)", "1.0+05", "r", False), ("(f8.3)", "", "r", False),
    ("(f8.3)", "        ", "r", False), ("(f8.3)", "-12.5", "r", False), ("(f8.3)", "1 . 5", "r", False),
    ("(f8.3)", "1.5E 2", "r", False), ("(f8.3)", " 1 e 2", "r", False), ("(f8.3)", "+.5", "r", False),
    ("(f8.3)", "-0", "r", False), ("(f8.3)", "  -1234", "r", False), ("(f8.0)", "12345", "r", False),
    ("(f8.3)", "1.5e-3", "r", False), ("(f8.3)", "1.5E-3", "r", False), ("(f8.3)", "1.5D-3", "r", False),
    ("(e12.4)", "1.2345e+01", "r", False), ("(d12.4)", "12345", "r", False), ("(e12.4)", "12345e2", "r", False),
    ("(f5.2)", "12345678", "r", False), ("(f10.3)", "1.5E-400", "r", False), ("(f10.3)", "1.5E+400", "r", True),
    ("(f10.3)", "-1.5E+400", "r", True),
    ("(f30.3)", "0.1000000000000000055511151231", "r", False), ("(f8.3)", "3.", "r", False),
    ("(f8.3)", "abc", "r", False), ("(f8.3)", "1.2.3", "r", False), ("(f8.3)", "1e", "r", False),
    ("(f8.3)", "1e+", "r", False), ("(f8.3)", "1,2", "r", False), ("(f8.3)", "e", "r", False),
    ("(f8.3)", "1d", "r", False), ("(f8.3)", "1.5e2.", "r", False), ("(f8.3)", "1-", "r", False),
    ("(f8.3)", "-", "r", True), ("(f8.3)", "+", "r", True), ("(f8.3)", ".", "r", True),
    ("(f8.3)", "-.", "r", True), ("(f8.3)", "E5", "r", True), ("(f8.3)", "--1", "r", True),
    ("(f8.3)", "Inf", "r", True), ("(f8.3)", "NaN", "r", True), ("(f8.3)", "1.5q2", "r", True),
    ("(1p,f5.1)", "  1.5", "r", False), ("(1p,f7.1)", "  1.5e0", "r", False), ("(-2p,f5.0)", "    3", "r", False),
    ("(i5)", "1 2 3", "i", False), ("(i5)", "  -12", "i", False), ("(i5)", "", "i", False),
    ("(i5)", "+7", "i", False), ("(i3)", "12345", "i", False), ("(i5)", "- 4", "i", False),
    ("(i5)", "12.0", "i", False), ("(i5)", "1e2", "i", False), ("(i5)", "-", "i", False),
    ("(i5)", "+", "i", False), ("(i5)", "abc", "i", False), ("(i5)", "1-2", "i", False),
    ("(i11)", "99999999999", "i", False), ("(i11)", " 2147483647", "i", False),
    ("(i11)", "-2147483648", "i", False), ("(i11)", " 2147483648", "i", False),
    ("(i6)", " 40000", "h", False), ("(i6)", "-32768", "h", False), ("(i6)", " 32767", "h", False),
    ("(a6,i5,1x,a4,a1,a3,1x,a1,i4,a1,3x,3f8.3,2f6.2)",
     "ATOM      1  N   ALA A   1      11.104   6.134  -6.504  1.00  0.00", "tittttitrrrrr", False),
    ("(a6,i5,1x,a4,a1,a3,1x,a1,i4,a1,3x,3f8.3,2f6.2)",
     "HETATM   12  C1  LIG B  10      -1.5     2       3.25", "tittttitrrrrr", False),
    ("(3f8.3)", "   1.000   2.000", "rrr", False), ("(a4)", "  ab  cd", "t", False),
    ("(i2,a)", "12 hello ", "it", False), ("(2x,i3)", "ab123", "i", False),
    ("(i2,2x,i2)", "12ab34", "ii", False), ("(i5,f8.3)", "   12", "i", False),
    ("(a5)", "ab", "t", False), ("(3i2)", "1 2 3 ", "iii", False), ("(2(i2,1x),f6.2)", " 1  2  12345", "iir", False),
    ("(i5,f8.3,i5)", "   12   1.5x   7", "iri", False),
]


def freal(tok):
    v = tok[2:]
    if v == "-0":
        return "nz"
    if v in ("nan", "inf", "-inf", "huge"):
        return {"nan": "qnan", "inf": "pinf", "-inf": "ninf", "huge": "huge(1.0d0)"}[v]
    if "e" in v:
        return "(" + v.replace("e", "d") + ")"
    return "(" + v + "d0)"


def fitem(tok):
    if tok.startswith("i:"):
        v = tok[2:]
        if v == I64MIN:
            return "(-9223372036854775807_8-1_8)"
        return "(" + v + "_8)"
    if tok.startswith("r:"):
        return freal(tok)
    return fstr(tok[2:])


def fstr(s):
    return "'" + s.replace("'", "''") + "'"


def fortran_lines(s, width=100):
    """A long statement split into continued lines."""
    out = []
    while len(s) > width:
        cut = width
        out.append(s[:cut] + "&")
        s = "&" + s[cut:]
    out.append(s)
    return out


def program():
    p = ["program format_cases", "  use ieee_arithmetic", "  implicit none",
         "  real(8) :: nz, pinf, ninf, qnan", "  real(8) :: rv(20)", "  integer(4) :: iv(20)",
         "  integer(2) :: hv(20)", "  character(len=80) :: tv(20), line", "  integer :: ios, k",
         "  nz = -0.0d0", "  pinf = ieee_value(pinf, ieee_positive_inf)",
         "  ninf = ieee_value(ninf, ieee_negative_inf)", "  qnan = ieee_value(qnan, ieee_quiet_nan)"]
    for spec, items in OUT:
        p.append("  write(*,'(a)') '@@'")
        stmt = "  write(*," + fstr(spec) + ")"
        if items:
            stmt += " " + ", ".join(fitem(t) for t in items)
        p += fortran_lines(stmt)
    for spec, line, kinds, _ in IN:
        p.append("  write(*,'(a)') '@@'")
        p += fortran_lines("  line = " + fstr(line))
        targets = []
        for n, k in enumerate(kinds, 1):
            targets.append({"i": "iv", "h": "hv", "r": "rv", "t": "tv"}[k] + "(%d)" % n)
        p += fortran_lines("  read(line, " + fstr(spec) + ", iostat=ios) " + ", ".join(targets))
        p.append("  if (ios /= 0) then")
        p.append("    write(*,'(a)') 'error'")
        p.append("  else")
        for n, k in enumerate(kinds, 1):
            if k == "i":
                p.append("    write(*,'(a,i0)') 'i ', iv(%d)" % n)
            elif k == "h":
                p.append("    write(*,'(a,i0)') 'h ', hv(%d)" % n)
            elif k == "r":
                p.append("    write(*,'(a,z16.16)') 'r ', transfer(rv(%d), 0_8)" % n)
            else:
                p.append("    write(*,'(a,a,a)') 't [', trim(tv(%d)), ']'" % n)
        p.append("  end if")
    p.append("  write(*,'(a)') '@@'")
    p.append("end program format_cases")
    return "\n".join(p) + "\n"


def main():
    src = program()
    with open(F90, "w") as f:
        f.write("! Generated by tools/gen_format_cases.py: the cases of tests/data/format/cases.txt.\n")
        f.write(src)
    with tempfile.TemporaryDirectory() as tmp:
        exe = os.path.join(tmp, "format_cases")
        subprocess.run(["gfortran", "-O0", "-o", exe, F90], check=True)
        res = subprocess.run([exe], check=True, stdout=subprocess.PIPE)
    text = res.stdout.decode()
    assert text.endswith("\n")
    blocks = text[:-1].split("\n")
    # split the records at the markers
    groups, cur = [], None
    for rec in blocks:
        if rec == "@@":
            if cur is not None:
                groups.append(cur)
            cur = []
        else:
            cur.append(rec)
    cases = len(OUT) + len(IN)
    if len(groups) != cases:
        sys.exit("expected %d result groups, got %d" % (cases, len(groups)))
    ver = subprocess.run(["gfortran", "--version"], stdout=subprocess.PIPE).stdout.decode().splitlines()[0]
    lines = ["# Generated by tools/gen_format_cases.py from the output of " + ver + "; do not edit."]
    for (spec, items), recs in zip(OUT, groups):
        cols = ["out", spec] + [("t:[" + t[2:] + "]") if t.startswith("t:") else t for t in items]
        lines.append("\t".join(cols))
        lines += ["|" + r + "|" for r in recs]
    for (spec, line, kinds, mend), recs in zip(IN, groups[len(OUT):]):
        cols = ["in", spec, "[" + line + "]", kinds] + (["mend"] if mend else [])
        lines.append("\t".join(cols))
        lines += ["|" + r + "|" for r in recs]
    with open(TABLE, "w") as f:
        f.write("\n".join(lines) + "\n")
    print("wrote %s (%d cases)" % (os.path.relpath(TABLE, ROOT), cases))


if __name__ == "__main__":
    main()
