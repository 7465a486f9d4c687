#!/usr/bin/env python3
"""tomel export --format html opened from its file in headless Chromium.

Usage: test_html_page.py TOMEL ARTEFACT_DIR CASE
CASE: page (loads without error, the filter narrows, a head sorts, a
title holding a script is text), noscript (the whole table without the
script), print (a 500-book catalogue printed to PDF holds every book once,
in order, on A4 pages each with the table head) or window (on a catalogue
larger than the rows the table holds at once: the count, scrolling, sorting
and printing take every row that matches). Screenshots of the page and of
the first PDF page go to ARTEFACT_DIR.
"""
import json
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tmux"))
import devtools  # noqa: E402
from catalogue_fixture import BOOKS, SIZES, book  # noqa: E402

SCRIPT_TITLE = "<script>alert(1)</script>"
KEYWORDS = ["小説", "明治", "翻訳"]


def write_catalogue(directory, books, keywords=()):
    for name in SIZES:
        with open(os.path.join(directory, name), "wb") as f:
            f.write(b"".join(b[name] for b in books))
    lines = list(keywords) + [""] * (256 - len(keywords))
    with open(os.path.join(directory, "KEYWORD.DAT"), "wb") as f:
        f.write(b"".join(w.encode("cp932") + b"\r\n" for w in lines))


def export_page(tomel, directory, path):
    with open(path, "wb") as out:
        r = subprocess.run([tomel, "export", "--format", "html", directory], stdout=out,
                           stderr=subprocess.PIPE, timeout=300)
    assert r.returncode == 0, r.stderr.decode()


def small_catalogue():
    """The nine books of the terminal tests and a few awkward ones."""
    return BOOKS + [
        book(SCRIPT_TITLE, ["Mallory"], "Evil & Co", 2001),
        book("Bell\x07 and \x1b[31mred", ["Anon"], "", 1999),
        book("ＳＮＯＷ ｄａｙｓ", ["雪村"], "岩波書店", 1960, "", [0, 2]),
        book("廃棄された本", ["夏目漱石"], "岩波書店", -1, "", [],
             ["", "", "", "", "", "", "", "廃棄処理日 2026年  5月  1日"]),
    ]


# The filter's text and how many of the thirteen books it leaves.
FILTERS = [
    ("夏目", 4),         # author; the discarded book too
    ("snow", 2),         # case and width folded: Snow Country, ＳＮＯＷ ｄａｙｓ
    ("ＳＮＯＷ", 2),
    ("岩波", 4),         # publisher
    ("翻訳", 2),         # keyword 3: 人間失格 and ＳＮＯＷ ｄａｙｓ
    ("登録日", 2),       # notes
    ("<script>", 1),
    ("明治 ", 0),        # a text does not run from one field into the next
    ("nothing of it", 0),
    ("", 13),
]


def check(condition, message, failures):
    if not condition:
        failures.append(message)


ROW_COUNT = "document.querySelectorAll('#books tbody tr').length"
# The rows of the table that take room on the page.
LAID_OUT = ("Array.from(document.querySelectorAll('#books tbody tr'))"
            ".filter(function(r){return r.getBoundingClientRect().height > 0;}).length")


def rows_expression(column):
    return ("Array.from(document.querySelectorAll('#books tbody tr'))"
            ".map(function(r){return r.cells[%d].textContent;})" % column)


def exported_page(tomel, work, books):
    """The page of a catalogue of books, written in work."""
    directory = os.path.join(work, "books")
    os.mkdir(directory)
    write_catalogue(directory, books, KEYWORDS)
    page = os.path.join(work, "books.html")
    export_page(tomel, directory, page)
    return page


def case_page(tomel, artefacts, work):
    failures = []
    page = exported_page(tomel, work, small_catalogue())
    browser = devtools.Browser(work)
    try:
        browser.open(page)
        check(browser.errors() == [], "errors on load: %s" % browser.errors(), failures)
        check(browser.evaluate("document.documentElement.lang") == "ja", "lang", failures)
        # The page's own two: the mark that it loads with its script, and the script.
        check(browser.evaluate("document.scripts.length") == 2, "a title made a script",
              failures)
        titles = browser.evaluate(rows_expression(1))
        check(SCRIPT_TITLE in titles, "the script title shows as %r" % titles, failures)
        check("Bell? and ?[31mred" in titles, "control characters: %r" % titles, failures)
        check(browser.evaluate("document.getElementById('shown').textContent") == "13",
              "the count before filtering", failures)

        browser.evaluate("document.getElementById('filter').focus()")
        for text, wanted in FILTERS:
            browser.evaluate("var f=document.getElementById('filter'); f.value=''; "
                             "f.dispatchEvent(new Event('input'))")
            browser.type_text(text)
            shown = browser.wait_for("document.getElementById('shown').textContent", str(wanted))
            visible = browser.evaluate(ROW_COUNT)
            check(shown == str(wanted) and visible == wanted,
                  "filter %r: count %s, %s rows shown, %d expected" % (text, shown, visible, wanted),
                  failures)
            if text == "snow":
                browser.screenshot(os.path.join(artefacts, "html-page-filtered.png"))

        # A click on Year sorts by it, empty years last; a second click turns
        # the order round, empty years still last.
        browser.click("#books th:nth-child(5)")
        years = browser.wait_for(rows_expression(4) + "[0]", "1890")
        check(years == "1890", "first year after one click: %s" % years, failures)
        years = browser.evaluate(rows_expression(4))
        check(years[-1] == "" and years[:-1] == sorted(years[:-1]),
              "ascending years: %s" % years, failures)
        browser.click("#books th:nth-child(5)")
        browser.wait_for(rows_expression(4) + "[0]", "2001")
        years = browser.evaluate(rows_expression(4))
        check(years[-1] == "" and years[:-1] == sorted(years[:-1], reverse=True),
              "descending years: %s" % years, failures)
        check(browser.evaluate("document.querySelector('#books th:nth-child(5)')"
                               ".getAttribute('aria-sort')") == "descending", "aria-sort", failures)
        browser.click("#books th:nth-child(1)")
        numbers = browser.wait_for(rows_expression(0) + ".join(',')",
                                   ",".join(str(n) for n in range(1, 14)))
        check(numbers == ",".join(str(n) for n in range(1, 14)), "by number: %s" % numbers,
              failures)
        check(browser.errors() == [], "errors: %s" % browser.errors(), failures)
        browser.evaluate("var f=document.getElementById('filter'); f.value=''; "
                         "f.dispatchEvent(new Event('input'))")
        browser.screenshot(os.path.join(artefacts, "html-page.png"))
    finally:
        browser.close()
    return failures


def case_noscript(tomel, artefacts, work):
    failures = []
    # More rows than the script puts in the table at first: without the
    # script none is left out.
    books = small_catalogue() + print_catalogue(300)
    page = exported_page(tomel, work, books)
    browser = devtools.Browser(work)
    try:
        browser.call("Emulation.setScriptExecutionDisabled", {"value": True})
        browser.open(page)
        numbers = browser.evaluate(rows_expression(0))
        check(numbers == [str(n) for n in range(1, len(books) + 1)], "rows: %s" % numbers,
              failures)
        laid_out = browser.evaluate(LAID_OUT)
        check(laid_out == len(books), "%s of %d rows laid out" % (laid_out, len(books)), failures)
        check(browser.evaluate("getComputedStyle(document.getElementById('filterbox')).display")
              == "none", "the filter box shows without its script", failures)
        check(browser.evaluate("document.querySelector('#books tbody tr:nth-child(13)')"
                               ".className") == "discarded", "discarded row", failures)
        check(browser.errors() == [], "errors: %s" % browser.errors(), failures)
    finally:
        browser.close()
    return failures


def print_catalogue(count):
    books = []
    for n in range(1, count + 1):
        notes = ["第%d巻の備考" % n] + ([""] * 6) + ["登録日 2026年  1月  1日"] if n % 7 == 0 else []
        books.append(book("書名 T%04d の本" % n, ["著者%d" % (n % 40), "Second Author"],
                          "出版社%d" % (n % 13), 1950 + n % 70, "4101010013" if n % 5 == 0 else "",
                          [n % 3], notes))
    return books


def pdf_numbers(pdf):
    """The numbers of the print catalogue's titles in a PDF, in order."""
    text = subprocess.run(["pdftotext", "-enc", "UTF-8", pdf, "-"], stdout=subprocess.PIPE,
                          check=True, timeout=300).stdout.decode()
    return [int(n) for n in re.findall(r"T(\d{4})", text)], text


def case_print(tomel, artefacts, work):
    failures = []
    count = 500
    page = exported_page(tomel, work, print_catalogue(count))
    pdf = os.path.join(work, "books.pdf")
    browser = devtools.Browser(work)
    try:
        browser.open(page)
        check(browser.errors() == [], "errors on load: %s" % browser.errors(), failures)
        browser.print_to_pdf(pdf)
    finally:
        browser.close()
    found, text = pdf_numbers(pdf)
    check(found == list(range(1, count + 1)),
          "books in the PDF: %d found, first out of place at %s" % (
              len(found), next((i for i, n in enumerate(found) if n != i + 1), None)), failures)
    info = subprocess.run(["pdfinfo", pdf], stdout=subprocess.PIPE, check=True,
                          timeout=300).stdout.decode()
    pages = int(re.search(r"Pages:\s+(\d+)", info).group(1))
    size = re.search(r"Page size:\s+([\d.]+) x ([\d.]+)", info)
    check(abs(float(size.group(1)) - 595.3) < 2 and abs(float(size.group(2)) - 841.9) < 2,
          "not A4 portrait: %s" % size.group(0), failures)
    check(pages > 5, "only %d pages" % pages, failures)
    # The table head on every page; the filter box on none.
    heads = len(re.findall(r"\bPublisher\b", text))  # the summary's is "Publishers"
    check(heads == pages, "the table head on %d of %d pages" % (heads, pages), failures)
    check("Filter" not in text, "the filter box is printed", failures)
    subprocess.run(["pdftoppm", "-png", "-r", "60", "-f", "1", "-l", "1", "-singlefile", pdf,
                    os.path.join(artefacts, "html-print-page1")], check=True, timeout=300)
    return failures


def set_filter(browser, text):
    browser.evaluate("var f=document.getElementById('filter'); f.value=%s; "
                     "f.dispatchEvent(new Event('input'))" % json.dumps(text))


# Scrolls to the end of the page and gives the rows in the table.
SCROLL_TO_END = ("window.scrollTo(0, document.documentElement.scrollHeight), " + ROW_COUNT)


def case_window(tomel, artefacts, work):
    """A catalogue larger than the rows the table holds at once: the count
    is of every row that matches, scrolling brings in the rest, a sort and a
    print take every match, not only those in the table."""
    failures = []
    count = 1000
    books = print_catalogue(count - 1) + [book("書名 T%04d の本" % count, ["著者0"], "", -1)]
    page = exported_page(tomel, work, books)

    def year(n):
        return None if n == count else 1950 + n % 70

    def by_year(numbers, descending=False):
        dated = sorted((n for n in numbers if year(n) is not None),
                       key=lambda n: (-year(n) if descending else year(n), n))
        return dated + [n for n in numbers if year(n) is None]  # empty years last

    def numbers_in_table():
        return [int(n) for n in browser.evaluate(rows_expression(0))]

    everyone = list(range(1, count + 1))
    of_author_1 = [n for n in everyone if n != count and n % 40 in (1, *range(10, 20))]
    browser = devtools.Browser(work)
    try:
        browser.open(page)
        check(browser.errors() == [], "errors on load: %s" % browser.errors(), failures)
        first = numbers_in_table()
        check(browser.evaluate("document.getElementById('shown').textContent") == "1,000",
              "the count on load", failures)
        check(0 < len(first) < count and first == everyone[:len(first)],
              "on load the table holds %d rows: %s..." % (len(first), first[:5]), failures)
        check(browser.evaluate("getComputedStyle(document.getElementById('more')).display")
              != "none", "no word of the rows to come", failures)

        # Typed a key at a time; each key narrows what the one before found.
        browser.evaluate("document.getElementById('filter').focus()")
        browser.type_text("著者1")
        shown = browser.wait_for("document.getElementById('shown').textContent",
                                 str(len(of_author_1)))
        table = numbers_in_table()
        check(shown == str(len(of_author_1)) and 0 < len(table) < len(of_author_1)
              and table == of_author_1[:len(table)],
              "著者1: count %s, rows %s..." % (shown, table[:5]), failures)
        browser.type_text("2")
        shown = browser.wait_for("document.getElementById('shown').textContent", "25")
        check(numbers_in_table() == [n for n in of_author_1 if n % 40 == 12],
              "著者12: count %s, rows %s" % (shown, numbers_in_table()), failures)
        set_filter(browser, "著者1")
        browser.wait_for("document.getElementById('shown').textContent", str(len(of_author_1)))

        # A sort orders every match, then the table shows the first of them.
        held = len(numbers_in_table())
        browser.click("#books th:nth-child(5)")
        browser.wait_for("document.querySelector('#books th:nth-child(5)')"
                         ".getAttribute('aria-sort')", "ascending")
        table = numbers_in_table()
        check(len(table) == held and table == by_year(of_author_1)[:held],
              "sorted by year: %s..., %s expected" % (table[:5], by_year(of_author_1)[:5]),
              failures)

        # A print holds every match in that order; then the table is as it was.
        pdf = os.path.join(work, "window.pdf")
        browser.print_to_pdf(pdf)
        printed, _ = pdf_numbers(pdf)
        check(printed == by_year(of_author_1),
              "printed %d rows, %s...; %s... expected" % (len(printed), printed[:5],
                                                        by_year(of_author_1)[:5]), failures)
        held_after = browser.wait_for(ROW_COUNT, held)
        check(held_after == held, "%s rows after the print, %d before" % (held_after, held),
              failures)

        # Scrolling brings in the rest, in the order sorted.
        browser.wait_for(SCROLL_TO_END + " > %d" % held, True)
        check(len(numbers_in_table()) > held, "scrolling brought in no row", failures)
        browser.wait_for(SCROLL_TO_END, len(of_author_1))
        check(numbers_in_table() == by_year(of_author_1),
              "after scrolling: %s" % numbers_in_table(), failures)
        laid_out = browser.evaluate(LAID_OUT)
        check(laid_out == len(of_author_1), "%s rows laid out" % laid_out, failures)
        check(browser.evaluate("getComputedStyle(document.getElementById('more')).display")
              == "none", "word of rows to come when all are in", failures)

        # Emptying the box: the count of every book, the first of them by year.
        browser.evaluate("window.scrollTo(0, 0)")
        set_filter(browser, "")
        shown = browser.wait_for("document.getElementById('shown').textContent", "1,000")
        table = numbers_in_table()
        check(shown == "1,000" and 0 < len(table) < count and table == by_year(everyone)[:len(table)],
              "emptied: count %s, rows %s..." % (shown, table[:5]), failures)

        # Numbers downwards: the last book, discarded, comes first, marked.
        browser.click("#books th:nth-child(1)")
        browser.wait_for(rows_expression(0) + "[0]", "1")
        browser.click("#books th:nth-child(1)")
        browser.wait_for(rows_expression(0) + "[0]", str(count))
        check(browser.evaluate("document.querySelector('#books tbody tr').className")
              == "discarded", "the discarded book is not marked", failures)
        check(browser.errors() == [], "errors: %s" % browser.errors(), failures)
    finally:
        browser.close()
    return failures


def main():
    tomel, artefacts, case = sys.argv[1], sys.argv[2], sys.argv[3]
    os.makedirs(artefacts, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="tomel-browser-") as work:
        failures = {"page": case_page, "noscript": case_noscript,
                    "print": case_print, "window": case_window}[case](tomel, artefacts, work)
    for f in failures:
        print("FAIL:", f, file=sys.stderr)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
