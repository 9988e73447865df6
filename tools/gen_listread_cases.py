#!/usr/bin/env python3
"""Writes tests/data/listread/cases.txt: free-format (list-directed) reads and
what gfortran makes of them, for tests/core/listread_test.cpp.

Each case is a read statement: the input (a file of lines, or one text), the
types of its targets, and what gfortran leaves in the targets (all start at
known values, so an untouched target shows), whether it ended without error,
at the end of the input or with an error, and which line a following read
returns. Count cases count the items of a text the way numdatastr does: read
k text items for k = 1, 2, ... until a read fails.

Cases where the program deliberately differs from gfortran are left out and
tested by hand: a ";" separator, a real that overflows to Infinity, a lone "."
read as 0, "NaN(...)", a slash in a counted text, a repeated value given to
targets of other types, and a quoted text cut short by the end of a file
(which gfortran stores in its target).

Usage: python3 tools/gen_listread_cases.py   (needs gfortran)
"""
import pathlib
import subprocess
import tempfile

ROOT = pathlib.Path(__file__).resolve().parent.parent
OUT = ROOT / "tests" / "data" / "listread" / "cases.txt"

# (mode, types, input). mode: stream (a file) or string (one text).
# types: i int, h int16, l int64, r real, s text; c: count the items.
CASES = [
    # separators
    ("string", "iii", "1 2 3"),
    ("string", "iii", "1,2,3"),
    ("string", "iii", "1 , 2 ,3"),
    ("string", "iii", "  1\t2\t\t3  "),
    ("string", "iii", "1 2 3 4"),
    ("string", "iii", "1,2 , , 3"),
    # null items
    ("string", "iii", "1,,3"),
    ("string", "iii", "1 ,, 3"),
    ("string", "iii", "1, ,3"),
    ("string", "iii", ",2,3"),
    ("string", "iii", ",,3"),
    ("string", "iii", ",,,"),
    ("string", "iii", "1,2,"),
    ("string", "ii", "1,"),
    # slash
    ("string", "iii", "1/ 5 6"),
    ("string", "iii", "1 2/"),
    ("string", "iii", "1  2,/"),
    ("string", "iii", "/"),
    ("string", "iii", "1,/,3"),
    ("string", "iii", "1 2 3/"),
    # repeats
    ("string", "iii", "2*7 9"),
    ("string", "iii", "3*"),
    ("string", "iii", "2* 3 4"),
    ("string", "iii", "1*,2,3"),
    ("string", "iii", "2*,3"),
    ("string", "iii", "5*4"),
    ("string", "iii", "1 2*/"),
    ("string", "iii", "0*5 1 2"),
    ("string", "iii", "2*x 1 2"),
    ("string", "iii", "2 *3 4"),
    # integers
    ("string", "i", "+5"),
    ("string", "i", "-0"),
    ("string", "i", "007"),
    ("string", "i", "-2147483648"),
    ("string", "i", "2147483647"),
    ("string", "i", "2147483648"),
    ("string", "i", "99999999999"),
    ("string", "i", "1.5"),
    ("string", "i", "1."),
    ("string", "i", "1e3"),
    ("string", "i", "- 1"),
    ("string", "i", "+"),
    ("string", "i", "0x10"),
    ("string", "iii", "1 2 3x"),
    ("string", "i", "'5'"),
    ("string", "h", "32767"),
    ("string", "h", "-32768"),
    ("string", "h", "32768"),
    ("string", "l", "9223372036854775807"),
    ("string", "l", "-9223372036854775808"),
    ("string", "l", "9223372036854775808"),
    # reals
    ("string", "rr", "1 1."),
    ("string", "rr", ".5 +.5"),
    ("string", "rr", "1e3 1d3"),
    ("string", "rr", "1.0D-05 1.0E+05"),
    ("string", "rr", "+2.5 -2.5"),
    ("string", "rr", "1.e3 -.5e-2"),
    ("string", "rr", "1.0+3 1.0-3"),
    ("string", "rr", "2.5D+2 2.5d-2"),
    ("string", "rr", "1q3 1.0e0003"),
    ("string", "rr", "0.1 0.2"),
    ("string", "rr", "-0.0 0"),
    ("string", "rr", "inf -Infinity"),
    ("string", "rr", "nan NAN"),
    ("string", "rr", "1e-400 4.9e-324"),
    ("string", "rr", "2.2250738585072011e-308 1.7976931348623157e308"),
    ("string", "rr", "0.30000000000000004 123456789012345678901234567890"),
    ("string", "rr", "2*1.5"),
    ("string", "rr", "3*-2.5d0"),
    ("string", "rr", "1,5"),
    ("string", "r", "e5"),
    ("string", "r", "1e"),
    ("string", "r", "1e+"),
    ("string", "r", "1.5.2"),
    ("string", "r", "- 2"),
    ("string", "r", "0x1p3"),
    ("string", "r", "1.5x"),
    ("string", "r", "abc"),
    ("string", "r", "'5'"),
    ("string", "r", "1E3."),
    ("string", "r", "5.0d"),
    ("string", "r", "infx"),
    ("string", "rr", "1  e3"),
    ("string", "rr", "1.5E+5/"),
    # texts
    ("string", "ss", "ab cd"),
    ("string", "ss", "ab,cd"),
    ("string", "ss", "ab/cd"),
    ("string", "ss", "'a b' c"),
    ("string", "ss", '"a,b"/'),
    ("string", "ss", "'it''s' x"),
    ("string", "ss", '"say ""hi""" z'),
    ("string", "ss", "'a\"b' \"c'd\""),
    ("string", "ss", "ab'cd ef"),
    ("string", "ss", 'ab"cd" ef'),
    ("string", "ss", "'unterminated"),
    ("string", "ss", "2*xy"),
    ("string", "ss", "2*'q r'"),
    ("string", "ss", "x*y z"),
    ("string", "ss", "*a b"),
    ("string", "ss", "1.5 abc"),
    ("string", "ss", "'' x"),
    ("string", "ss", "'a'b c"),
    ("string", "ss", "'a',"),
    ("string", "ss", "x,,y"),
    ("string", "ss", ",x"),
    ("string", "ss", "0*a b"),
    ("string", "ss", "a=b !c"),
    ("string", "ss", "(1,2) q"),
    ("string", "ss", "C1' O2'"),
    ("string", "ss", "\tab\tcd\t"),
    # mixed targets
    ("string", "isr", "3 C 1.5"),
    ("string", "isr", "3,'C H',1.5D0"),
    ("string", "rir", "1.5 2 x"),
    ("string", "iis", "2*5 x"),
    ("string", "s", "'unterminated"),
    ("string", "iri", "1 2 3.0"),
    # empty text
    ("string", "i", ""),
    ("string", "i", "   "),
    # stream: reads that go on to later lines, and what the next read gets
    ("stream", "iii", "1\n\n2 3 4\nnext\n"),
    ("stream", "iii", "1,\n,3\nnext\n"),
    ("stream", "iii", "1,\n2,3\nnext\n"),
    ("stream", "iii", "1 ,\n , 5\nnext\n"),
    ("stream", "iii", "1 2\n/ 9\nnext\n"),
    ("stream", "iii", "1\t2\t\t3 4\nnext\n"),
    ("stream", "iii", "1 2\n"),
    ("stream", "iii", "1 2"),
    ("stream", "iii", ""),
    ("stream", "iii", "\n\n\n"),
    ("stream", "iii", "2*\n5 6\nnext\n"),
    ("stream", "iii", "3*\n5 6\nnext\n"),
    ("stream", "iii", "1 2*\n5 6\nnext\n"),
    ("stream", "iii", "  \n1 2 3\nnext\n"),
    ("stream", "iii", "1 2 3 4 5\nnext\n"),
    ("stream", "iii", "1 2 3,\nnext\n"),
    ("stream", "iii", "1 2 3 /\nnext\n"),
    ("stream", "iii", "1 2 3\r\nnext\r\n"),
    ("stream", "iii", "1\n2\n3\n4\n"),
    ("stream", "iii", "1 2\n3x\nnext\n"),
    ("stream", "iii", "5*1\nnext\n"),
    ("stream", "rrrr", "1.0D+00 2.0D+00\n3.0D+00\n4.0D+00 5.0D+00\nnext\n"),
    ("stream", "si", "'abc\ndef' 5\nnext\n"),
    ("stream", "si", "'abc\n5' 6\nnext\n"),
    ("stream", "si", "'abc\n''x' 6\nnext\n"),
    ("stream", "si", "abc\n2 3\nnext\n"),
    ("stream", "si", "\n\n  x  \n\n 7\nnext\n"),
    ("stream", "ss", "a\n,\nb\nnext\n"),
    # item counts
    ("string", "c", ""),
    ("string", "c", "   "),
    ("string", "c", "a"),
    ("string", "c", "a b c"),
    ("string", "c", "  C   H   1.5  "),
    ("string", "c", "a,b,c"),
    ("string", "c", "a,,b"),
    ("string", "c", "a , , b"),
    ("string", "c", "1,2,"),
    ("string", "c", ",a"),
    ("string", "c", ","),
    ("string", "c", ",,"),
    ("string", "c", "'a b' c"),
    ("string", "c", "\"x, y\" 'z'"),
    ("string", "c", "3*x y"),
    ("string", "c", "3*"),
    ("string", "c", "2*'a b' 1"),
    ("string", "c", "0*a b"),
    ("string", "c", "a 'unterminated"),
    ("string", "c", "a 'b'c d"),
    ("string", "c", "x*y z"),
    ("string", "c", "a\tb\t c"),
]


def fortran(cases, tmp):
    """A program that runs every case and prints its results."""
    src = [
        "program cases",
        "  implicit none",
        "  integer(4) :: iv(10)",
        "  integer(2) :: hv(10)",
        "  integer(8) :: lv(10)",
        "  real(8) :: rv(10)",
        "  character(len=40) :: sv(10)",
        "  character(len=100) :: cv(1000)",
        "  character(len=:), allocatable :: buf",
        "  character(len=400) :: msg, rest",
        "  integer :: u, ios, k, m, nc, sz",
    ]
    for n, (mode, types, _) in enumerate(cases, 1):
        fn = f"{tmp}/in{n}.txt"
        src.append(f"  ! case {n}")
        for j, t in enumerate(types, 1):
            if t == "i":
                src.append(f"  iv({j}) = {-100 - j}")
            elif t == "h":
                src.append(f"  hv({j}) = {-100 - j}")
            elif t == "l":
                src.append(f"  lv({j}) = {-100 - j}")
            elif t == "r":
                src.append(f"  rv({j}) = {-0.5 - j}d0")
            elif t == "s":
                src.append(f"  sv({j}) = 'S{j}'")
        items = []
        for j, t in enumerate(types, 1):
            items.append({"i": "iv", "h": "hv", "l": "lv", "r": "rv", "s": "sv"}.get(t, "") + f"({j})")
        src.append(f"  open(newunit=u, file='{fn}', access='stream', form='unformatted')")
        src.append("  inquire(unit=u, size=sz)")
        src.append("  if (allocated(buf)) deallocate(buf)")
        src.append("  allocate(character(len=sz) :: buf)")
        src.append("  if (sz > 0) read(u) buf")
        src.append("  close(u)")
        src.append(f"  write(*,'(a)') 'case {n}'")
        if types == "c":
            src += [
                "  nc = 0",
                "  do k = 1, 1000",
                "    read(buf, *, iostat=ios) (cv(m), m = 1, k)",
                "    if (ios /= 0) exit",
                "    nc = k",
                "  end do",
                "  write(*,'(a,i0)') 'count ', nc",
            ]
            continue
        if mode == "string":
            src.append(f"  read(buf, *, iostat=ios, iomsg=msg) {', '.join(items)}")
        else:
            src.append(f"  open(newunit=u, file='{fn}', status='old')")
            src.append(f"  read(u, *, iostat=ios, iomsg=msg) {', '.join(items)}")
        src += [
            "  if (ios == 0) then",
            "    write(*,'(a)') 'out ok'",
            "  else if (ios < 0) then",
            "    write(*,'(a)') 'out eof'",
            "  else",
            "    write(*,'(a,a)') 'out error ', trim(msg)",
            "  end if",
        ]
        for j, t in enumerate(types, 1):
            if t == "i":
                src.append(f"  write(*,'(a,i0)') 'val ', iv({j})")
            elif t == "h":
                src.append(f"  write(*,'(a,i0)') 'val ', hv({j})")
            elif t == "l":
                src.append(f"  write(*,'(a,i0)') 'val ', lv({j})")
            elif t == "r":
                src.append(f"  write(msg,'(es26.17e3)') rv({j})")
                src.append("  write(*,'(a,a)') 'val ', trim(adjustl(msg))")
            elif t == "s":
                src.append(f"  write(*,'(a,a,a)') 'val [', trim(sv({j})), ']'")
        if mode == "stream":
            src += [
                "  if (ios == 0) then",
                "    read(u, '(a)', iostat=ios) rest",
                "    if (ios == 0) then",
                "      write(*,'(a,a)') 'next ', trim(rest)",
                "    else",
                "      write(*,'(a)') 'next <eof>'",
                "    end if",
                "  end if",
                "  close(u)",
            ]
    src.append("end program cases")
    return "\n".join(src) + "\n"


def escape(text):
    return text.replace("\\", "\\\\").replace("\n", "\\n").replace("\t", "\\t").replace("\r", "\\r")


def main():
    version = subprocess.run(["gfortran", "--version"], capture_output=True, text=True,
                             check=True).stdout.splitlines()[0]
    with tempfile.TemporaryDirectory() as tmp:
        for n, (_, _, text) in enumerate(CASES, 1):
            pathlib.Path(f"{tmp}/in{n}.txt").write_bytes(text.encode())
        pathlib.Path(f"{tmp}/cases.f90").write_text(fortran(CASES, tmp))
        subprocess.run(["gfortran", "-ffree-line-length-none", "-o", f"{tmp}/cases", f"{tmp}/cases.f90"],
                       check=True)
        run = subprocess.run([f"{tmp}/cases"], capture_output=True, text=True, check=True).stdout
    results = {}
    current = None
    for line in run.splitlines():
        if line.startswith("case "):
            current = int(line[5:])
            results[current] = []
        else:
            results[current].append(line)
    lines = [
        f"# Free-format reads and their results, from {version}.",
        "# Written by tools/gen_listread_cases.py; do not edit.",
        "# case <stream|string> <types>: i int, h int16, l int64, r real, s text, c item count",
        "# in <text>: \\n line end, \\t tab, \\r carriage return, \\\\ backslash",
        "# out ok | eof | error <gfortran's message>",
        "# val <value of each target after the read>: targets start at -101, -102, ... (integers),",
        "#   -1.5, -2.5, ... (reals) and S1, S2, ... (texts); texts are shown in [] without trailing blanks",
        "# next <the line a following read returns> | <eof>   (stream, out ok)",
        "# count <n>",
        "",
    ]
    for n, (mode, types, text) in enumerate(CASES, 1):
        lines.append(f"case {mode} {types}")
        lines.append(f"in {escape(text)}")
        lines += results[n]
        lines.append("end")
    OUT.parent.mkdir(parents=True, exist_ok=True)
    OUT.write_text("\n".join(lines) + "\n")
    print(f"{OUT.relative_to(ROOT)}: {len(CASES)} cases")


if __name__ == "__main__":
    main()
