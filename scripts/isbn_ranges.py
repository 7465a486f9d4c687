#!/usr/bin/env python3
"""Writes src/tools/isbn_ranges.inc, the table the ISBN hyphens are read from.

The data is the International ISBN Agency's range message, RangeMessage.xml
(https://www.isbn-international.org/range_file_generation, "RangeMessage.xml").
The table in the tree was made from the message of
Mon, 5 Oct 2026 17:57:51 UTC; to refresh it, download a newer message and run

    scripts/isbn_ranges.py RangeMessage.xml > src/tools/isbn_ranges.inc

The message gives, for each EAN prefix (978, 979), how many digits the
registration group takes, and for each group, how many the registrant
(publisher) takes, both by ranges of the seven digits that follow.  The script
checks the message (ranges in order, not overlapping, on the boundaries their
length implies, every group of the length its prefix gives it), fills the
gaps with "not defined", joins neighbouring ranges of one length and writes
them as runs: the last seven-digit value of each run and its length.
"""

import sys
import xml.etree.ElementTree as ET

SPAN = 10_000_000  # the seven digits after a prefix or group


def fail(message):
    sys.exit(f"isbn_ranges.py: {message}")


def read_rules(element, key):
    rules = []
    for rule in element.find("Rules").findall("Rule"):
        first, last = (int(part) for part in rule.findtext("Range").split("-"))
        length = int(rule.findtext("Length"))
        if not 0 <= first <= last < SPAN or not 0 <= length <= 7:
            fail(f"{key}: bad range {first}-{last} of length {length}")
        if length and (first % 10 ** (7 - length) or (last + 1) % 10 ** (7 - length)):
            fail(f"{key}: range {first:07}-{last:07} is off the boundaries of length {length}")
        rules.append((first, last, length))
    rules.sort()
    for (_, last, _), (first, _, _) in zip(rules, rules[1:]):
        if first <= last:
            fail(f"{key}: ranges overlap at {first:07}")
    return rules


def runs(rules):
    """Runs (last, length) covering 0..9999999, gaps as length 0."""
    out = []
    at = 0

    def add(last, length):
        if out and out[-1][1] == length:
            out[-1] = (last, length)
        else:
            out.append((last, length))

    for first, last, length in rules:
        if first > at:
            add(first - 1, 0)
        add(last, length)
        at = last + 1
    if at < SPAN:
        add(SPAN - 1, 0)
    return out


def length_at(run_list, value):
    for last, length in run_list:
        if value <= last:
            return length
    return 0


def read_message(path):
    root = ET.parse(path).getroot()
    date = root.findtext("MessageDate")
    tables = {}
    agencies = {}
    for prefix in root.find("EAN.UCCPrefixes").findall("EAN.UCC"):
        key = prefix.findtext("Prefix")
        tables[key] = runs(read_rules(prefix, key))
        agencies[key] = prefix.findtext("Agency")
    for group in root.find("RegistrationGroups").findall("Group"):
        ean, digits = group.findtext("Prefix").split("-")
        if ean not in tables:
            fail(f"{ean}-{digits}: no such prefix")
        value = int(digits.ljust(7, "0"))
        if length_at(tables[ean], value) != len(digits):
            fail(f"{ean}-{digits}: the prefix gives its groups there another length")
        rules = read_rules(group, f"{ean}-{digits}")
        if any(len(digits) + length > 8 for _, _, length in rules):
            fail(f"{ean}-{digits}: a registrant leaves no digit for the title")
        tables[ean + digits] = runs(rules)
        agencies[ean + digits] = group.findtext("Agency")
    return date, tables, agencies


def write_table(date, tables, agencies, out):
    out.write(
        "// The ISBN ranges, written by scripts/isbn_ranges.py from the International\n"
        "// ISBN Agency's RangeMessage.xml of " + date + " (run the script\n"
        "// on a newer message to refresh them; never edit by hand).\n"
        "//\n"
        "// kIsbnRangeTables: an EAN prefix (\"978\") gives the lengths of its\n"
        "// registration groups, a prefix and group (\"978\" \"4\") the lengths of its\n"
        "// registrants, by the seven digits that follow; sorted by key.  Each of\n"
        "// its kIsbnRuns ends at a seven-digit value and gives a length, 0 where\n"
        "// none is defined.\n"
        "// clang-format off\n"
    )
    keys = sorted(tables)
    out.write("constexpr IsbnRun kIsbnRuns[] = {\n")
    first = {}
    at = 0
    for key in keys:
        first[key] = at
        cells = [f"{{{last}, {length}}}" for last, length in tables[key]]
        out.write(f"    // {key[:3]}-{key[3:]} {agencies[key]}\n" if len(key) > 3
                  else f"    // {key} {agencies[key]}\n")
        for i in range(0, len(cells), 6):
            out.write("    " + ", ".join(cells[i:i + 6]) + ",\n")
        at += len(cells)
    out.write("};\n\nconstexpr IsbnRangeTable kIsbnRangeTables[] = {\n")
    for key in keys:
        out.write(f"    {{\"{key}\", {first[key]}, {len(tables[key])}}},\n")
    out.write("};\n// clang-format on\n")


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: scripts/isbn_ranges.py RangeMessage.xml > src/tools/isbn_ranges.inc")
    write_table(*read_message(sys.argv[1]), sys.stdout)


if __name__ == "__main__":
    main()
