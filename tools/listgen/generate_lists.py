#!/usr/bin/env python3
"""Writes the four supplier price lists that the program carries.

    python3 tools/listgen/generate_lists.py [output folder]

The output folder defaults to resources/lists of the repository. The lists are built from a
fixed seed, so every run writes the same bytes: Covetrus prices (auvprijs.txt) and quantity
tiers (auvstaffel.txt), Aesculaap (aesc.txt) and NL Pharma (nlpharma.txt). All are UTF-8
without a byte-order mark and end their lines with CR LF.
"""

import os
import random
import re
import sys

from catalogue import HIGH, LOW, Catalogue

SEED = 20250128

PERIOD = "202502"
FILE_DATE = "20250128"
PRICE_DATE = "20250201"
COVETRUS_GLN = "8719113000006"

AESC_LINES = 4474
AESC_LOW = 2265
AESC_HIGH = 2209

NLP_LINES = 17006
NLP_HIGH = 12339
NLP_LOW = 4666
NLP_THOUSANDS = 292
NLP_QUOTED_INCH = 104
NLP_QUOTED_SEMICOLON = 63

COV_ITEMS = 18025  # distinct articles; plus the second line of each number listed twice
COV_TWICE = 5
COV_INACTIVE = 9  # lines whose field 18 is "0": blocked articles the supplier still lists

TIER_LINES = 515

VAT_TEXT = {LOW: "1 - BTW 9% exc", HIGH: "2 - BTW 21% exc"}
VAT_EXEMPT_TEXT = "0 - Btw vrijgestelde prestatie"

MEASURE_UNITS = ("mg", "g", "ml", "mcg", "µg", "IE", "kg", "cm", "mm", "m", "l")
COMPACT_RE = re.compile(r"(\d) (%s)\b" % "|".join(MEASURE_UNITS))

COVETRUS_GROUPS = {1: 110, 2: 120, 3: 130, 4: 140, 5: 150, 6: 160, 7: 170, 8: 180, 9: 100, 10: 200,
                   11: 300, 12: 310, 13: 400, 14: 410, 15: 420, 16: 500}


def ascii_upper(text):
    return "".join(c.upper() if "a" <= c <= "z" else c for c in text)


def compact(text):
    """250 mg -> 250mg, 2,5 cm x 4,5 m -> 2,5cm x 4,5m (the way the pharmacy lists write sizes)."""
    return COMPACT_RE.sub(r"\1\2", text)


def micro(text):
    return text.replace("mcg", "µg")


def ean_ok(code):
    if len(code) != 13 or not code.isdigit():
        return False
    total = sum(int(d) * (3 if i % 2 else 1) for i, d in enumerate(code[:12]))
    return (10 - total % 10) % 10 == int(code[12])


def euro_comma(cents, thousands=False):
    whole, frac = divmod(cents, 100)
    digits = str(whole)
    if thousands:
        groups = []
        while len(digits) > 3:
            groups.insert(0, digits[-3:])
            digits = digits[:-3]
        digits = ".".join([digits] + groups)
    return "%s,%02d" % (digits, frac)


def euro_short(cents):
    """Aesculaap writes 20,33, 20,3 or 20: trailing zero decimals left off."""
    whole, frac = divmod(cents, 100)
    if frac == 0:
        return str(whole)
    if frac % 10 == 0:
        return "%d,%d" % (whole, frac // 10)
    return "%d,%02d" % (whole, frac)


def euro_point(cents):
    return "%d.%02d" % divmod(cents, 100)


def supplier_price(rng, item):
    return max(5, int(round(item.price * rng.uniform(0.94, 1.07))))


def write_lines(path, lines):
    with open(path, "wb") as f:
        for line in lines:
            f.write(line.encode("utf-8") + b"\r\n")


# ------------------------------------------------------------------------------ Aesculaap
def aesculaap(cat):
    rng = random.Random("%d-aesculaap" % SEED)
    rng_price = random.Random("%d-aesculaap-price" % SEED)

    def reg_text(item):
        if item.cascade:
            return "Cascade"
        if item.reg and item.kind in ("med", "vac", "fluid"):
            return item.reg
        return "Geen"

    def layout(name, pack, short):
        if short and len(name) <= 21:
            return name.ljust(23) + pack
        if len(name) + 2 + len(pack) <= 55:
            return name + " " * (55 - len(name) - len(pack)) + pack
        if len(name) + 2 + len(pack) <= 70:
            return name + "  " + pack
        return None

    lines = []
    # the first line of the list as the supplier sends it
    lines.append((10724, "Enurace-50" + " " * 37 + "100 tabl", "20,33", LOW, 2, "REG NL 8125"))
    want = {LOW: AESC_LOW - 1, HIGH: AESC_HIGH}
    pool = [it for it in cat.items if it.kind not in ("equip",) or it.price < 400000]
    rng.shuffle(pool)
    numbers = sorted(rng.sample(range(10725, 100000), AESC_LINES - 1))
    chosen = []
    seen = set()
    for item in pool:
        if want[item.vat] == 0:
            continue
        name = item.plain_name
        pack = "%s %s" % (item.qty, item.unit)
        desc = layout(name, pack, rng.random() < 0.05)
        if desc is None or (name, pack) in seen:
            continue
        seen.add((name, pack))
        want[item.vat] -= 1
        chosen.append((item, desc))
    assert not any(want.values()), want
    # One line at each end of the width range a real list shows.
    widest = max(range(len(chosen)), key=lambda i: len(chosen[i][1]))
    item, desc = chosen[widest]
    name = item.plain_name
    pack = "%s %s" % (item.qty, item.unit)
    chosen[widest] = (item, name + " " * (70 - len(name) - len(pack)) + pack)
    shortest = min(range(len(chosen)), key=lambda i: len(chosen[i][1]))
    if len(chosen[shortest][1]) != 27:
        for i, (item, desc) in enumerate(chosen):
            if item.qty == "1" and item.unit == "st" and len(item.plain_name) <= 21:
                chosen[i] = (item, item.plain_name.ljust(23) + "1 st")
                break
    rng.shuffle(chosen)
    for number, (item, desc) in zip(numbers, chosen):
        lines.append((number, desc, euro_short(supplier_price(rng_price, item)), item.vat, item.group, reg_text(item)))
    return ["%05d;%s;1;%s;%d;%02d;%s" % ln for ln in lines]


# ------------------------------------------------------------------------------ NL Pharma
def nl_pharma(cat):
    rng = random.Random("%d-nlpharma" % SEED)

    def pack_text(item):
        qty = item.qty.replace(" x ", "x")
        if item.unit in MEASURE_UNITS:
            return "%s%s" % (qty, item.unit)
        return "%s %s" % (qty, item.unit)

    def description(item, style):
        pack = pack_text(item)
        sep = "  " if rng.random() < 0.8 else " "
        if style == "inch":
            text = "%s%s%s" % (micro(compact(item.full_name)), sep, pack)
            return '"' + text.replace('"', '""') + '"', text
        if style == "semicolon":
            text = "%s; %s%s%s" % (micro(compact(item.alt_name or item.name)), compact(item.variant), sep, pack)
            return '"' + text + '"', text
        text = "%s%s%s" % (micro(compact(item.plain_name)), sep, pack)
        return text, text

    def fits(text):
        shown = " ".join(text.replace('"', '""').split())
        return 10 <= len(shown) <= 61 and 10 <= len(shown.encode("utf-8")) <= 61

    pool = list(cat.items)
    rng.shuffle(pool)
    used = set()
    rows = []  # (item, field 2)

    def take(candidates, count, style):
        for item in candidates:
            if count == 0:
                break
            if id(item) in used:
                continue
            raw, text = description(item, style)
            if not fits(text):
                continue
            used.add(id(item))
            rows.append((item, raw))
            count -= 1
        assert count == 0, style

    take([it for it in pool if '"' in it.name], NLP_QUOTED_INCH, "inch")
    take([it for it in pool if it.variant and '"' not in it.name], NLP_QUOTED_SEMICOLON, "semicolon")
    high_left = NLP_HIGH - sum(1 for it, _ in rows if it.vat == HIGH)
    low_left = NLP_LOW - 1 - sum(1 for it, _ in rows if it.vat == LOW)
    take([it for it in pool if it.vat == HIGH], high_left, "plain")
    take([it for it in pool if it.vat == LOW], low_left, "plain")

    # Prices: the 292 dearest lines are written with the thousands point.
    prices = [supplier_price(rng, it) for it, _ in rows]
    order = sorted(range(len(rows)), key=lambda i: -prices[i])
    for rank, i in enumerate(order):
        if rank < NLP_THOUSANDS and prices[i] < 100000:
            prices[i] = 100000 + prices[i] % 25000
        elif rank >= NLP_THOUSANDS and prices[i] >= 100000:
            prices[i] = 89000 + prices[i] % 10900

    out = []
    for (item, raw), cents in zip(rows, prices):
        maker = item.maker.name
        roll = rng.random()
        if roll < 0.05:
            maker = ""
        elif roll < 0.13:
            maker += " "
        ean = item.ean if rng.random() > 0.12 else ""
        reg = item.reg if item.kind in ("med", "vac", "fluid") and rng.random() > 0.08 else ""
        out.append([raw, euro_comma(cents, cents >= 100000), VAT_TEXT[item.vat], maker, ean, reg])
    out.append(["Nascholing farmacotherapie gezelschapsdieren", "95,00", VAT_EXEMPT_TEXT, "", "", ""])
    rng.shuffle(out)
    numbers = sorted(rng.sample(range(9800014, 10000000), NLP_LINES - 1))
    lines = ["9800013;Revozyn RTU 400mg/ml  50ml;27,45;1 - BTW 9% exc;Dechra Veterinary Products;8714225161256;"
             "REG NL 119575;V;"]
    for number, fields in zip(numbers, out):
        lines.append(";".join(["%07d" % number] + fields + ["V", ""]))
    return lines


# ------------------------------------------------------------------------------ Covetrus
def covetrus(cat):
    rng = random.Random("%d-covetrus" % SEED)
    example = next(it for it in cat.items if it.name == "Acederm Care spray" and it.qty == "150")
    example.ean = "5055037403220"

    def unit_code(item):
        if item.kind in ("equip", "instr") and item.qty == "1":
            return "EA"
        if item.name.startswith("Tepelcanule"):
            return "PAK"
        if item.unit in ("st", "paar") and item.qty not in ("1",) and rng.random() < 0.7:
            return "PAK"
        return "ST"

    def description(item):
        if item.name.startswith("Tepelcanule"):
            return "TEPELCANULE  35MM"
        name = item.full_name
        qty = item.qty
        style = rng.random()
        if style < 0.25:
            text = "%s %s %s" % (micro(name), qty, item.unit)
        else:
            big = ascii_upper(compact(name))
            pack = ascii_upper(qty.replace(" x ", "X") + item.unit)
            if style < 0.7 or len(big) > 36:
                text = "%s%s%s" % (big, " " * rng.choice((2, 2, 2, 3, 4)), pack)
            else:
                text = big.ljust(38) + pack
                if rng.random() < 0.15:
                    text = text.ljust(50)
        return text

    def fits(text):
        return 0 < len(" ".join(text.split()).encode("utf-8")) <= 80

    pool = [it for it in cat.items if it is not example]
    rng.shuffle(pool)
    rows = []
    for item in pool:
        if len(rows) == COV_ITEMS - 1:
            break
        desc = description(item)
        if fits(desc):
            rows.append((item, desc))
    numbers = rng.sample([n for n in range(1000000, 2000000) if n != 1100202], COV_ITEMS - 1)

    def line(number, item, desc, cents, active="1", date=PRICE_DATE):
        maker = ascii_upper(item.maker.name)
        if item.kind in ("med", "vac", "fluid"):
            reg = item.reg if rng.random() > 0.05 else ""
            code = item.code
        else:
            reg = ""
            code = item.code or ("VRIJ" if item.kind in ("diet", "supp", "care") or rng.random() < 0.2 else "")
        ean = item.ean if rng.random() > 0.07 else ""
        multiple = "1" if item.kind not in ("sup", "farm") or rng.random() < 0.9 else rng.choice(["6", "10", "12"])
        fields = [desc, maker, multiple, unit_code(item), euro_point(cents), str(item.vat), "1", str(number), reg, "",
                  ean, str(COVETRUS_GROUPS[item.group]), code, "", "", "", "", active, "", date] + [""] * 9
        return "|".join(fields), cents

    entries = []  # (number, line, cents)
    for number, (item, desc) in zip(numbers, rows):
        date = PRICE_DATE if rng.random() < 0.8 else rng.choice(["20241001", "20241101", "20250101", "20250115"])
        text, cents = line(number, item, desc, supplier_price(rng, item), date=date)
        entries.append([number, text, cents, item])
    entries.append([1100202, "Acederm Care spray 150 ml|ECUPHAR|1|ST|15.82|2|1|1100202|||5055037403220|100|VRIJ|||||1||"
                    "20250201|||||||||", 1582, example])
    entries.sort(key=lambda e: e[0])

    # A few blocked articles (field 18 "0") and a few numbers listed twice with the next period's price.
    candidates = [e for e in entries if e[0] != 1100202]
    picks = rng.sample(candidates, COV_INACTIVE + COV_TWICE)
    inactive = set(e[0] for e in picks[:COV_INACTIVE])
    twice = set(e[0] for e in picks[COV_INACTIVE:])
    final = []
    for number, text, cents, item in entries:
        if number in inactive:
            fields = text.split("|")
            fields[17] = "0"
            text = "|".join(fields)
        final.append((number, text, cents))
        if number in twice:
            fields = text.split("|")
            new_cents = int(round(cents * 1.03))
            fields[4] = euro_point(new_cents)
            fields[19] = "20250301"
            final.append((number, "|".join(fields), new_cents))
    total = sum(c for _, _, c in final)
    header = "|".join(["PRIJS", COVETRUS_GLN, PERIOD, FILE_DATE, "1", euro_point(total), "000000000",
                       "%09d" % len(final), "MASTER", "Covetrus", "EUR"])
    tiers = covetrus_tiers(rng, [(n, t, c) for n, t, c in final if n not in inactive and n not in twice])
    return [header] + [t for _, t, _ in final], tiers


def covetrus_tiers(rng, lines):
    schemes = [(10,), (2,), (3,), (5,), (6,), (12,), (2, 5), (3, 6), (5, 10), (6, 12), (10, 25), (12, 24),
               (2, 5, 10), (3, 6, 12), (5, 10, 20), (6, 12, 24), (10, 25, 50), (2, 4, 6, 10)]
    by_number = {n: c for n, _, c in lines}
    chosen = {1100202: ((10,), [1503])}  # 15.82 at 1, 15.03 from 10 on
    left = TIER_LINES - 1
    candidates = [n for n, _, c in lines if n != 1100202 and c >= 150]
    rng.shuffle(candidates)
    for number in candidates:
        if left == 0:
            break
        scheme = rng.choice(schemes)[:left]
        cents = by_number[number]
        prices = []
        discount = 0.0
        for _ in scheme:
            discount += rng.uniform(0.03, 0.09)
            prices.append(int(round(cents * (1 - discount))))
        chosen[number] = (scheme, prices)
        left -= len(scheme)
    out = []
    for number in sorted(chosen):
        scheme, prices = chosen[number]
        promo = rng.random() < 0.08 and number != 1100202
        for qty, cents in zip(scheme, prices):
            if promo:
                name, start, end = "Actieprijsstaffel", "20250201", "20250430"
            else:
                name, start, end = "Reguliere prijsstaffel", PRICE_DATE if rng.random() < 0.85 else "20250101", "99991231"
            if number == 1100202:
                start = PRICE_DATE
            out.append((cents, "%d|%d|%s|1|%s|%s|%s|0" % (number, qty, euro_point(cents), name, start, end)))
    total = sum(c for c, _ in out)
    header = "|".join(["STAFFEL", COVETRUS_GLN, PERIOD, FILE_DATE, "1", euro_point(total), "000000000",
                       "%09d" % len(out), "MASTER", "Covetrus", "EUR"])
    return [header] + [t for _, t in out]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "resources", "lists")
    os.makedirs(target, exist_ok=True)
    cat = Catalogue(SEED)
    prices, tiers = covetrus(cat)
    lists = {"auvprijs.txt": prices, "auvstaffel.txt": tiers, "aesc.txt": aesculaap(cat), "nlpharma.txt": nl_pharma(cat)}
    for name, lines in lists.items():
        write_lines(os.path.join(target, name), lines)
        print("%-15s %6d lines" % (name, len(lines)))


if __name__ == "__main__":
    main()
