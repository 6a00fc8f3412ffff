#!/usr/bin/env python3
"""Checks the supplier lists the program carries against the rules their imports apply.

    python3 tools/listgen/check_lists.py [list folder]

Reads the lists the way the imports do (same field splitting, trimming and conversions) and
asserts the shape and the counts the lists are known to have. Exits non-zero on the first
violation; prints the counts it verified otherwise.
"""

import collections
import os
import re
import sys

from generate_lists import ean_ok

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        if len(failures) > 20:
            report_and_exit()


def report_and_exit():
    for f in failures:
        print("FAIL:", f)
    sys.exit(1)


# --- text procedures, as the imports use them -----------------------------------------------
def get_field(s, n, sep):
    if n <= 0:
        return ""
    parts = s.split(sep)
    return parts[n - 1] if n <= len(parts) else ""


def quoted_fields(s, sep=";", quote='"'):
    """All fields of s as the quote-aware field reader sees them."""
    fields = [""]
    in_quote = False
    prev = sep
    for i, ch in enumerate(s):
        nxt = s[i + 1] if i + 1 < len(s) else sep
        structural = False
        if ch == sep and not in_quote:
            fields.append("")
            structural = True
        if not in_quote and ch == quote and prev == sep:
            in_quote = True
            structural = True
        elif in_quote and ch == quote and nxt == sep:
            in_quote = False
            structural = True
        if not structural and (ch != sep or in_quote):
            fields[-1] += ch
        prev = ch
    return fields


def trim_blanks(s):
    return s.strip(" \0")


def compress_spaces(s):
    while "  " in s:
        s = s.replace("  ", " ", 1)
    return s.strip("".join(chr(c) for c in range(33)))


def to_int(s):
    return int(s) if re.fullmatch(r"[+-]?\d+", s) else None


def read_lines(path):
    data = open(path, "rb").read()
    check(not data.startswith(b"\xef\xbb\xbf"), "%s: byte-order mark" % path)
    check(data.endswith(b"\r\n"), "%s: last line not ended by CR LF" % path)
    check(data.count(b"\n") == data.count(b"\r\n") and data.count(b"\r") == data.count(b"\r\n"),
          "%s: line ends other than CR LF" % path)
    text = data.decode("utf-8")  # raises on invalid UTF-8
    return text[:-2].split("\r\n")


REG_RE = re.compile(r"REG NL \d{4,6}|RVG \d{5}|EU/2/\d{2}/\d{3}/\d{3}")


# --- Aesculaap ------------------------------------------------------------------------------
def check_aesculaap(path):
    lines = read_lines(path)
    check(len(lines) == 4474, "aesc: %d lines" % len(lines))
    check(lines[0] == "10724;Enurace-50" + " " * 37 + "100 tabl;1;20,33;1;02;REG NL 8125", "aesc: first line")
    vat = collections.Counter()
    widths = collections.Counter()
    numbers = set()
    for no, line in enumerate(lines, 1):
        check('"' not in line, "aesc %d: quote character" % no)
        f = quoted_fields(line)
        check(len(f) == 7, "aesc %d: %d fields" % (no, len(f)))
        number = to_int(trim_blanks(f[0]))
        check(re.fullmatch(r"\d{5}", f[0]) and number > 0, "aesc %d: number %r" % (no, f[0]))
        check(number not in numbers, "aesc %d: number %s twice" % (no, f[0]))
        numbers.add(number)
        widths[len(f[1])] += 1
        check(27 <= len(f[1]) <= 70, "aesc %d: description width %d" % (no, len(f[1])))
        check(re.fullmatch(r"\S.*\S  +\S.*\S", f[1]) is not None, "aesc %d: no run of blanks before the pack" % no)
        check(compress_spaces(trim_blanks(f[1])) != "", "aesc %d: empty description" % no)
        check(f[2] == "1", "aesc %d: active flag %r" % (no, f[2]))
        check(re.fullmatch(r"\d+(,\d{1,2})?", f[3]) is not None, "aesc %d: price %r" % (no, f[3]))
        check(f[4] in ("1", "2"), "aesc %d: VAT %r" % (no, f[4]))
        vat[f[4]] += 1
        check(re.fullmatch(r"\d\d", f[5]) and 1 <= int(f[5]) <= 16, "aesc %d: group %r" % (no, f[5]))
        check(REG_RE.fullmatch(f[6]) or f[6] in ("Geen", "Cascade"), "aesc %d: registration %r" % (no, f[6]))
    check(vat["1"] == 2265 and vat["2"] == 2209, "aesc: VAT counts %s" % dict(vat))
    check(min(widths) == 27 and max(widths) == 70, "aesc: widths %d..%d" % (min(widths), max(widths)))
    check(widths.most_common(1)[0][0] == 55 and widths[55] * 2 > len(lines), "aesc: width 55 not in most lines")
    decimals = collections.Counter(len(ln.split(";")[3].partition(",")[2]) for ln in lines)
    check(set(decimals) == {0, 1, 2}, "aesc: price decimals %s" % dict(decimals))
    return {"lines": len(lines), "VAT 1": vat["1"], "VAT 2": vat["2"], "width 55": widths[55],
            "width range": "%d..%d" % (min(widths), max(widths)), "prices by decimals": dict(sorted(decimals.items()))}


# --- NL Pharma ------------------------------------------------------------------------------
VAT_TEXTS = ("2 - BTW 21% exc", "1 - BTW 9% exc", "0 - Btw vrijgestelde prestatie")


def check_nl_pharma(path):
    lines = read_lines(path)
    check(len(lines) == 17006, "nlpharma: %d lines" % len(lines))
    example = ("9800013;Revozyn RTU 400mg/ml  50ml;27,45;1 - BTW 9% exc;Dechra Veterinary Products;8714225161256;"
               "REG NL 119575;V;")
    check(example in lines, "nlpharma: example line missing")
    vat = collections.Counter()
    thousands = quoted = quoted_semicolon = quoted_quote = 0
    empty = collections.Counter()
    trailing_blank = 0
    numbers = set()
    for no, line in enumerate(lines, 1):
        f = quoted_fields(line)
        check(len(f) == 9 and f[8] == "" and line.endswith(";"), "nlpharma %d: %d fields" % (no, len(f)))
        if len(f) != 9:
            continue
        number = to_int(trim_blanks(f[0]))
        check(re.fullmatch(r"\d{7}", f[0]) is not None, "nlpharma %d: number %r" % (no, f[0]))
        check(number not in numbers, "nlpharma %d: number twice" % no)
        numbers.add(number)
        raw2 = line.split(";", 1)[1]
        if raw2.startswith('"'):
            quoted += 1
            check(";" in f[1] or '""' in f[1], "nlpharma %d: quoted without reason" % no)
            quoted_semicolon += ";" in f[1]
            quoted_quote += '""' in f[1]
        else:
            check(";" not in f[1] and '"' not in f[1], "nlpharma %d: unquoted ; or quote" % no)
        desc = compress_spaces(trim_blanks(f[1]))
        check(10 <= len(desc) <= 61 and len(desc.encode()) <= 61, "nlpharma %d: description length %d" % (no, len(desc)))
        if re.fullmatch(r"\d{1,3}(\.\d{3})+,\d\d", f[2]) and not f[2].startswith("0"):
            thousands += 1
        else:
            check(re.fullmatch(r"\d{1,3},\d\d", f[2]) is not None, "nlpharma %d: price %r" % (no, f[2]))
        check(f[3] in VAT_TEXTS, "nlpharma %d: VAT text %r" % (no, f[3]))
        vat[f[3]] += 1
        for i in (4, 5, 6):
            empty[i + 1] += f[i] == ""
        trailing_blank += f[4].endswith(" ")
        check(f[5] == "" or ean_ok(f[5]), "nlpharma %d: barcode %r" % (no, f[5]))
        check(f[6] == "" or REG_RE.fullmatch(f[6]) is not None, "nlpharma %d: registration %r" % (no, f[6]))
        check(f[7] == "V", "nlpharma %d: field 8 %r" % (no, f[7]))
    check([vat[t] for t in VAT_TEXTS] == [12339, 4666, 1], "nlpharma: VAT counts %s" % dict(vat))
    check(thousands == 292, "nlpharma: %d prices with thousands point" % thousands)
    check(quoted == 167 and quoted_semicolon > 0 and quoted_quote > 0, "nlpharma: %d quoted" % quoted)
    check(all(empty[i] > 0 for i in (5, 6, 7)) and trailing_blank > 0, "nlpharma: no empty optional fields")
    return {"lines": len(lines), "VAT texts": {t: vat[t] for t in VAT_TEXTS}, "thousands point": thousands,
            "quoted": quoted, "quoted with ;": quoted_semicolon, "quoted with doubled quote": quoted_quote,
            "empty maker/barcode/registration": [empty[5], empty[6], empty[7]], "maker with trailing blank": trailing_blank}


# --- Covetrus -------------------------------------------------------------------------------
def cents(text):
    m = re.fullmatch(r"(\d+)\.(\d\d)", text)
    return int(m.group(1)) * 100 + int(m.group(2)) if m else None


def check_header(name, line, kind, field, bodies):
    h = line.split("|")
    check(len(h) == 11, "%s header: %d fields" % (name, len(h)))
    check(h[0] == kind and re.fullmatch(r"\d{13}", h[1]) and ean_ok(h[1]), "%s header: kind or location number" % name)
    check(re.fullmatch(r"\d{6}", h[2]) and re.fullmatch(r"\d{8}", h[3]) and to_int(h[4]) is not None,
          "%s header: period, date or integer" % name)
    total = sum(cents(get_field(b, field, "|")) or 0 for b in bodies)
    expected = "%d.%02d" % divmod(total, 100)
    check(h[5] == expected, "%s header: control total %s, lines add up to %s" % (name, h[5], expected))
    check(h[6] == "000000000" and h[7] == "%09d" % len(bodies), "%s header: line count %s" % (name, h[7]))
    check(h[8] == "MASTER" and h[9] != "" and h[10] == "EUR", "%s header: trailer fields" % name)
    check(to_int(h[0]) is None, "%s header: first field reads as a number" % name)


def check_covetrus(path):
    lines = read_lines(path)
    body = lines[1:]
    check_header("auvprijs", lines[0], "PRIJS", 5, body)
    example = ("Acederm Care spray 150 ml|ECUPHAR|1|ST|15.82|2|1|1100202|||5055037403220|100|VRIJ|||||1||20250201"
               "|||||||||")
    check(example in body, "auvprijs: example line missing")
    check(17500 <= len(body) <= 18500, "auvprijs: %d article lines" % len(body))
    numbers = collections.Counter()
    inactive = []
    units = collections.Counter()
    upper_runs = 0
    active_numbers = set()
    for no, line in enumerate(body, 2):
        f = line.split("|")
        check(len(f) == 29, "auvprijs %d: %d fields" % (no, len(f)))
        if len(f) != 29:
            continue
        number = to_int(f[7])
        check(number is not None and number > 0 and re.fullmatch(r"\d{7}", f[7]), "auvprijs %d: number %r" % (no, f[7]))
        numbers[number] += 1
        desc = compress_spaces(f[0])
        check(desc != "" and len(desc.encode()) <= 80, "auvprijs %d: description %r" % (no, f[0]))
        if f[0] == f[0].upper() and "  " in f[0].strip():
            upper_runs += 1
        check(f[1] != "" and f[2].isdigit() and f[6] == "1", "auvprijs %d: fields 2, 3 or 7" % no)
        check(f[3] in ("ST", "EA", "PAK"), "auvprijs %d: unit %r" % (no, f[3]))
        units[f[3]] += 1
        check(cents(f[4]) is not None, "auvprijs %d: price %r" % (no, f[4]))
        check(f[5] in ("1", "2"), "auvprijs %d: VAT %r" % (no, f[5]))
        check(f[8] == "" or (len(f[8]) <= 20 and REG_RE.fullmatch(f[8])), "auvprijs %d: registration %r" % (no, f[8]))
        check(f[10] == "" or ean_ok(f[10]), "auvprijs %d: barcode %r" % (no, f[10]))
        check(f[11].isdigit() and f[12] in ("", "VRIJ", "UDA", "UDD", "URA"), "auvprijs %d: fields 12, 13" % no)
        check(all(f[i] == "" for i in [9, 13, 14, 15, 16, 18] + list(range(20, 29))), "auvprijs %d: empty fields" % no)
        check(re.fullmatch(r"20\d{6}", f[19]) is not None, "auvprijs %d: date %r" % (no, f[19]))
        if f[17] == "1":
            active_numbers.add(number)
        else:
            inactive.append(number)
            check(f[17] == "0", "auvprijs %d: field 18 %r" % (no, f[17]))
    twice = sorted(n for n, c in numbers.items() if c == 2)
    check(all(c <= 2 for c in numbers.values()) and len(twice) == 5, "auvprijs: numbers listed twice %s" % twice)
    check(1 <= len(inactive) <= 12, "auvprijs: %d lines with field 18 not 1" % len(inactive))
    check(upper_runs > len(body) // 2, "auvprijs: %d upper-case descriptions with runs of blanks" % upper_runs)
    check(all(units[u] > 0 for u in ("ST", "EA", "PAK")), "auvprijs: units %s" % dict(units))
    return {"article lines": len(body), "numbers listed twice": twice, "field 18 is 0": inactive,
            "units": dict(units), "upper case with runs of blanks": upper_runs}, active_numbers


def check_tiers(path, active_numbers):
    lines = read_lines(path)
    body = lines[1:]
    check_header("auvstaffel", lines[0], "STAFFEL", 3, body)
    check(len(body) == 515, "auvstaffel: %d tier lines" % len(body))
    check("1100202|10|15.03|1|Reguliere prijsstaffel|20250201|99991231|0" in body, "auvstaffel: example line missing")
    per_article = collections.Counter()
    seen = set()
    for no, line in enumerate(body, 2):
        f = line.split("|")
        check(len(f) == 8, "auvstaffel %d: %d fields" % (no, len(f)))
        number, qty = to_int(f[0]), to_int(f[1])
        check(number in active_numbers, "auvstaffel %d: article %r not an applied price-list line" % (no, f[0]))
        check(qty is not None and qty >= 2, "auvstaffel %d: quantity %r" % (no, f[1]))
        check((number, qty) not in seen, "auvstaffel %d: tier twice" % no)
        seen.add((number, qty))
        per_article[number] += 1
        check(cents(f[2]) is not None and cents(f[2]) > 0, "auvstaffel %d: price %r" % (no, f[2]))
        check(f[3] == "1" and f[7] == "0" and f[4] != "", "auvstaffel %d: fields 4, 5, 8" % no)
        check(re.fullmatch(r"\d{8}", f[5]) and re.fullmatch(r"\d{8}", f[6]) and f[5] < f[6], "auvstaffel %d: dates" % no)
    shape = collections.Counter(per_article.values())
    check(max(shape) >= 3, "auvstaffel: no article with several tiers")
    return {"tier lines": len(body), "articles": len(per_article), "articles by tier count": dict(sorted(shape.items()))}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "resources", "lists")
    results = {}
    results["aesc.txt"] = check_aesculaap(os.path.join(folder, "aesc.txt"))
    results["nlpharma.txt"] = check_nl_pharma(os.path.join(folder, "nlpharma.txt"))
    results["auvprijs.txt"], active = check_covetrus(os.path.join(folder, "auvprijs.txt"))
    results["auvstaffel.txt"] = check_tiers(os.path.join(folder, "auvstaffel.txt"), active)
    if failures:
        report_and_exit()
    for name, counts in results.items():
        print(name)
        for key, value in counts.items():
            print("  %s: %s" % (key, value))
    print("all checks passed")


if __name__ == "__main__":
    main()
