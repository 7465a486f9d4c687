#!/usr/bin/env python3
"""Writes a catalogue of nine books into the six record files of a data
directory, as fixed-length records of raw bytes, without the program.

Usage: catalogue_fixture.py DIR
       catalogue_fixture.py check BEFORE AFTER [CHANGE...]

The second form checks that the record files of AFTER are those of BEFORE
with exactly the given changes, and prints every byte that differs
otherwise. A CHANGE is FILE:RECORD:OFFSET:text:TEXT (the text's bytes and one
NUL written at OFFSET of record RECORD, counted from 0, as the program's line
editor leaves a field) or FILE:RECORD:OFFSET:year:N (N as 16 bits, low byte
first).

Record n of each file is book n + 1. Texts are Shift-JIS (CP932), followed
by NULs to the width of their field; the year is 16 bits, low byte first.
"""
import sys

SIZES = {"BK_TITL.DAT": 60, "BK_AUTH.DAT": 96, "BK_PUBL.DAT": 26,
         "BK_ISBN.DAT": 10, "BK_KEY.DAT": 6, "BK_NOTE.DAT": 480}


def field(text, width):
    b = text.encode("cp932")
    assert len(b) <= width, text
    return b + b"\0" * (width - len(b))


def book(title, authors, publisher, year, isbn="", keywords=(), notes=()):
    authors = list(authors) + [""] * (3 - len(authors))
    notes = list(notes) + [""] * (8 - len(notes))
    keys = list(keywords) + [255] * (6 - len(keywords))
    return {
        "BK_TITL.DAT": field(title, 60),
        "BK_AUTH.DAT": b"".join(field(a, 32) for a in authors),
        "BK_PUBL.DAT": field(publisher, 24) + (year & 0xFFFF).to_bytes(2, "little"),
        "BK_ISBN.DAT": isbn.encode("ascii") if isbn else b"\0" * 10,
        "BK_KEY.DAT": bytes(keys),
        "BK_NOTE.DAT": b"".join(field(n, 60) for n in notes),
    }


BOOKS = [
    book("坊っちゃん", ["夏目漱石"], "新潮社", 1906, "4101010013", [0, 2], ["初版"]),
    book("吾輩は猫である", ["夏目漱石", "漱石"], "岩波書店", 1905, "",
         [], ["猫の目から見た明治", "", "", "", "", "", "", "登録日 2026年  4月  1日"]),
    book("こころ", ["夏目漱石"], "岩波書店", 1914, "123456789X", [1],
         ["", "", "", "", "", "", "", "登録日 2026年  4月  2日"]),
    book("舞姫", ["森鴎外"], "民友社", 1890),
    book("羅生門", ["芥川龍之介"], "阿蘭陀書房", 1917),
    book("銀河鉄道の夜", ["宮沢賢治"], "文圃堂", 1934),
    book("人間失格", ["太宰治"], "筑摩書房", 1948, "", [3, 4, 5]),
    book("雪国", ["川端康成"], "創元社", 1937),
    book("Snow Country", ["Yasunari Kawabata", "Edward G. Seidensticker"], "Knopf", 1956),
]


def check(before, after, changes):
    expected = {}
    for name in SIZES:
        with open(f"{before}/{name}", "rb") as f:
            expected[name] = bytearray(f.read())
    for change in changes:
        name, record, offset, kind, value = change.split(":", 4)
        at = int(record) * SIZES[name] + int(offset)
        data = (value.encode("cp932") + b"\0" if kind == "text"
                else (int(value) & 0xFFFF).to_bytes(2, "little"))
        expected[name][at:at + len(data)] = data
    ok = True
    for name, size in SIZES.items():
        with open(f"{after}/{name}", "rb") as f:
            got = f.read()
        want = bytes(expected[name])
        if len(got) != len(want):
            print(f"{name}: {len(got)} bytes, expected {len(want)}", file=sys.stderr)
            ok = False
        for i, (g, w) in enumerate(zip(got, want)):
            if g != w:
                print(f"{name}: record {i // size} byte {i % size}: {g:02X}, expected {w:02X}",
                      file=sys.stderr)
                ok = False
    return ok


def files_hold(directory, expected):
    """Whether each file named in expected holds exactly its bytes; prints
    where each other one first differs."""
    ok = True
    for name, want in expected.items():
        with open(f"{directory}/{name}", "rb") as f:
            got = f.read()
        if got != want:
            ok = False
            at = next((i for i, (a, b) in enumerate(zip(want, got)) if a != b),
                      min(len(want), len(got)))
            print(f"{name}: {len(got)} bytes ({len(want)} expected), first difference at byte {at}:"
                  f" expected {want[at:at + 24]!r}, got {got[at:at + 24]!r}", file=sys.stderr)
    return ok


def main():
    if sys.argv[1] == "check":
        sys.exit(0 if check(sys.argv[2], sys.argv[3], sys.argv[4:]) else 1)
    directory = sys.argv[1]
    for name, size in SIZES.items():
        data = b"".join(b[name] for b in BOOKS)
        assert len(data) == size * len(BOOKS), name
        with open(f"{directory}/{name}", "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
