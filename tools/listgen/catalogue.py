"""Product catalogue behind the generated supplier lists.

Builds a large, deterministic pool of veterinary articles (medicines, vaccines, diets,
supplements, infusion fluids, care products, consumables, instruments, equipment and farm
supplies) from parts. Every supplier list draws its lines from this pool and renders them in
its own layout, so the same product turns up with the same barcode at several suppliers.
"""

import random
from dataclasses import dataclass, field

# VAT classes as the suppliers write them: 1 = low rate (medicines, food), 2 = high rate.
LOW = 1
HIGH = 2


@dataclass
class Maker:
    name: str  # as the maker writes itself, mixed case
    prefix: str  # GS1 company prefix of its barcodes
    next_ref: int = 0

    def new_ean(self):
        body = self.prefix + str(self.next_ref).zfill(12 - len(self.prefix))
        self.next_ref += 1
        return body + ean_check_digit(body)


def ean_check_digit(body12):
    total = sum(int(d) * (3 if i % 2 else 1) for i, d in enumerate(body12))
    return str((10 - total % 10) % 10)


@dataclass
class Item:
    kind: str  # med, vac, diet, supp, fluid, care, sup, instr, equip, farm
    name: str  # product name with strength or size, mixed case, single blanks
    qty: str  # pack quantity as text: "100", "2,5", "10 x 10"
    unit: str  # pack unit: tabl, ml, st, kg, dos, pip ...
    vat: int
    maker: Maker
    price: int  # list price in cents for the whole pack
    group: int  # product group 1..16
    reg: str = ""  # registration number, e.g. REG NL 8125, RVG 07548, EU/2/15/184/003
    code: str = ""  # dispensing category: UDD, UDA, URA, VRIJ or empty
    ean: str = ""
    variant: str = ""  # trailing part of the name that a list may set off with "; "
    alt_name: str = ""  # the name without inch marks, sizes in millimetres
    cascade: bool = False  # a human medicine used under the cascade rule

    @property
    def full_name(self):
        return self.name + (" " + self.variant if self.variant else "")

    @property
    def plain_name(self):
        base = self.alt_name or self.name
        return base + (" " + self.variant if self.variant else "")


# Product groups (the Aesculaap group codes 01..16 follow this order).
G_ANTIBIOTICA = 1
G_HORMONEN = 2
G_ANTIPARASITAIR = 3
G_VACCINS = 4
G_ANESTHESIE = 5
G_ONTSTEKING = 6
G_HART = 7
G_MAAGDARM = 8
G_HUIDOOROOG = 9
G_INFUSIE = 10
G_DIEETVOEDING = 11
G_SUPPLEMENTEN = 12
G_VERBAND = 13
G_INJECTIE = 14
G_INSTRUMENTEN = 15
G_OVERIG = 16

MED_MAKERS = [
    ("Ecuphar", "5055037"),
    ("Dechra Veterinary Products", "8714225"),
    ("Alvetra Pharma", "5410936"),
    ("Noordvee Farma", "8712874"),
    ("Corvet Laboratories", "4012618"),
    ("Saluvet", "3760172"),
    ("Bovipharm", "8710452"),
    ("Pharmaflex Animal Care", "5413290"),
    ("Interpharm Vet", "8435206"),
    ("Veterinex", "8056427"),
    ("Hemmerling Tiergesundheit", "4250718"),
    ("Lactovet", "8718519"),
    ("Aranvet Animal Health", "8436011"),
    ("Pannonia Veterinary Pharmaceuticals Manufacturing", "5997312"),
]
SUPPLY_MAKERS = [
    ("Medivet Supplies", "8717344"),
    ("Steriflex", "4015630"),
    ("Sanacare Medical", "5060123"),
    ("Polar Medical", "6417725"),
    ("Hygimed", "4049863"),
    ("Nordbandage", "5701842"),
    ("Vetcare Disposables", "8719203"),
    ("Optimed", "4260085"),
]
DIET_MAKERS = [
    ("Kliniq Diets", "3182551"),
    ("Nutrivet Scientific", "0052742"),
    ("Vetalis Nutrition", "7613035"),
    ("Agravet", "8713045"),
]
EQUIP_MAKERS = [
    ("Medivet Supplies", "8717344"),
    ("Vetronic Systems", "4037621"),
    ("Kruger Veterinary Instruments", "4048119"),
    ("Optimed", "4260085"),
]
FARM_MAKERS = [
    ("Agravet", "8713045"),
    ("Boerenhulp", "8711907"),
    ("Stalmeester", "8716028"),
]

BRAND_SUFFIXES = ["vet", "dale", "tab", "cyl", "sol", "med", "ject", "pharm", "ril", "dex", "tec", "zan"]


def pack_volume(qty):
    """10 x 10 -> 100; 2,5 -> 2.5."""
    total = 1.0
    for part in qty.split(" x "):
        total *= float(part.replace(",", "."))
    return total


class Catalogue:
    def __init__(self, seed):
        self.rng = random.Random(seed)
        self._maker_cache = {}
        self.items = []
        self.med_makers = self._get(MED_MAKERS)
        self.supply_makers = self._get(SUPPLY_MAKERS)
        self.diet_makers = self._get(DIET_MAKERS)
        self.equip_makers = self._get(EQUIP_MAKERS)
        self.farm_makers = self._get(FARM_MAKERS)
        self._reg_seen = set()
        self._build()
        for it in self.items:
            it.ean = it.maker.new_ean()

    def _get(self, table):
        out = []
        for name, prefix in table:
            if name not in self._maker_cache:
                self._maker_cache[name] = Maker(name, prefix)
            out.append(self._maker_cache[name])
        return out

    def maker(self, name):
        return self._maker_cache[name]

    # ----------------------------------------------------------------- helpers
    def price(self, lo, hi):
        """A price in cents between lo and hi euro, with the endings real lists show."""
        r = self.rng
        value = lo * (hi / lo) ** r.random() if lo > 0 else r.uniform(lo, hi)
        cents = int(round(value * 100))
        ending = r.random()
        if ending < 0.12:
            cents = cents // 100 * 100 + 95  # ,95
        elif ending < 0.2:
            cents = cents // 10 * 10  # one decimal
        elif ending < 0.23:
            cents = cents // 100 * 100  # whole euro
        return max(cents, 5)

    def registration(self, kind=None):
        r = self.rng
        kind = kind or r.choices(["REG", "EU", "RVG"], [70, 22, 8])[0]
        while True:
            if kind == "REG":
                reg = "REG NL %d" % (r.randint(1000, 9999) if r.random() < 0.35 else r.randint(10000, 130000))
            elif kind == "EU":
                reg = "EU/2/%02d/%03d/%03d" % (r.randint(97, 124) % 100, r.randint(1, 310), r.randint(1, 24))
            else:
                reg = "RVG %05d" % r.randint(1000, 99999)
            if reg not in self._reg_seen:
                self._reg_seen.add(reg)
                return reg

    def brand(self, root, i):
        return root + BRAND_SUFFIXES[(i + len(root)) % len(BRAND_SUFFIXES)]

    def add(self, **kw):
        self.items.append(Item(**kw))

    # ---------------------------------------------------------------- builders
    def _build(self):
        self._medicines()
        self._antiparasitics()
        self._vaccines()
        self._fluids()
        self._diets()
        self._supplements()
        self._care()
        self._syringes_needles()
        self._catheters_tubes()
        self._sutures()
        self._bandages()
        self._gloves_drapes()
        self._lab()
        self._instruments()
        self._equipment()
        self._farm()
        self._disinfection()
        self._generics()
        self._petfood()
        self._treats()
        self._accessories()
        self._orthopaedics()
        self._waste_and_hygiene()

    def _medicines(self):
        r = self.rng
        # substance roots, group, dispensing code, forms: (form, strengths, packs, unit, price per unit lo-hi)
        tabl_packs = ["10", "20", "30", "50", "100", "250", "500"]
        inj_packs = ["10", "20", "50", "100", "250"]
        drops_packs = ["5", "10", "15", "20", "30"]
        susp_packs = ["10", "32", "100", "180"]
        ointment_packs = ["5", "15", "30", "50", "100"]
        meds = [
            ("Amoxi", G_ANTIBIOTICA, "UDA", [("tabl", ["50 mg", "200 mg", "250 mg", "500 mg"], tabl_packs, "tabl", 0.08, 0.45),
                                                ("inj", ["150 mg/ml"], inj_packs[1:], "ml", 0.35, 0.9)]),
            ("Clavu", G_ANTIBIOTICA, "UDA", [("tabl", ["50 mg", "250 mg", "500 mg"], tabl_packs[:6], "tabl", 0.2, 1.1),
                                                ("inj", ["140/35 mg/ml"], ["40", "100"], "ml", 0.6, 1.4)]),
            ("Enro", G_ANTIBIOTICA, "UDD", [("tabl", ["15 mg", "50 mg", "150 mg"], tabl_packs[:6], "tabl", 0.15, 1.2),
                                               ("inj", ["25 mg/ml", "50 mg/ml", "100 mg/ml"], inj_packs, "ml", 0.3, 1.0)]),
            ("Marbo", G_ANTIBIOTICA, "UDD", [("tabl", ["5 mg", "20 mg", "80 mg"], ["10", "20", "72"], "tabl", 0.4, 2.9),
                                                ("inj", ["100 mg/ml"], inj_packs[1:], "ml", 0.9, 2.2)]),
            ("Doxy", G_ANTIBIOTICA, "UDA", [("tabl", ["50 mg", "100 mg", "200 mg", "400 mg"], tabl_packs[:6], "tabl", 0.18, 1.1)]),
            ("Cefalex", G_ANTIBIOTICA, "UDA", [("tabl", ["75 mg", "300 mg", "600 mg", "1000 mg"], tabl_packs[1:6], "tabl", 0.2, 1.3)]),
            ("Cefo", G_ANTIBIOTICA, "UDD", [("inj", ["50 mg/ml", "80 mg/ml"], ["10", "23", "50", "100"], "ml", 1.2, 3.8)]),
            ("Clinda", G_ANTIBIOTICA, "UDA", [("caps", ["25 mg", "75 mg", "150 mg", "300 mg"], ["14", "20", "100"], "caps", 0.25, 1.3)]),
            ("Metro", G_ANTIBIOTICA, "UDA", [("tabl", ["125 mg", "250 mg", "500 mg"], ["20", "100", "250"], "tabl", 0.1, 0.6)]),
            ("Sulfatrim", G_ANTIBIOTICA, "UDA", [("tabl", ["20/100 mg", "80/400 mg"], ["100", "500"], "tabl", 0.05, 0.25),
                                                    ("inj", ["40/200 mg/ml"], ["100", "250"], "ml", 0.12, 0.35)]),
            ("Peni", G_ANTIBIOTICA, "UDD", [("inj", ["300 mg/ml"], ["100", "250"], "ml", 0.08, 0.22)]),
            ("Oxytet", G_ANTIBIOTICA, "UDD", [("inj", ["100 mg/ml", "200 mg/ml"], ["100", "250"], "ml", 0.08, 0.2)]),
            ("Tylo", G_ANTIBIOTICA, "UDD", [("inj", ["200 mg/ml"], ["50", "100", "250"], "ml", 0.15, 0.35)]),
            ("Florfeni", G_ANTIBIOTICA, "UDD", [("inj", ["300 mg/ml"], ["50", "100", "250"], "ml", 0.5, 1.1)]),
            ("Mastiklox", G_ANTIBIOTICA, "UDD", [("intramammair", ["200 mg"], ["20", "24", "60"], "injector", 1.4, 2.6)]),
            ("Drooglox", G_ANTIBIOTICA, "UDD", [("droogzet", ["600 mg"], ["20", "24", "60"], "injector", 1.8, 3.4)]),
            ("Predni", G_ONTSTEKING, "UDA", [("tabl", ["1 mg", "5 mg", "20 mg"], tabl_packs[1:], "tabl", 0.05, 0.4)]),
            ("Dexa", G_ONTSTEKING, "UDD", [("inj", ["2 mg/ml"], ["50", "100"], "ml", 0.18, 0.5)]),
            ("Meloxi", G_ONTSTEKING, "UDA", [("orale susp", ["0,5 mg/ml", "1,5 mg/ml"], susp_packs, "ml", 0.12, 0.5),
                                                ("kauwtabl", ["1 mg", "2,5 mg"], ["30", "100", "500"], "tabl", 0.1, 0.45),
                                                ("inj", ["5 mg/ml", "20 mg/ml"], ["10", "20", "100"], "ml", 0.5, 1.4)]),
            ("Carpro", G_ONTSTEKING, "UDA", [("tabl", ["20 mg", "50 mg", "100 mg"], tabl_packs[1:6], "tabl", 0.18, 0.9),
                                                ("inj", ["50 mg/ml"], ["20", "50"], "ml", 1.1, 2.4)]),
            ("Robena", G_ONTSTEKING, "UDA", [("tabl", ["6 mg", "10 mg", "20 mg", "40 mg"], ["7", "28"], "tabl", 0.7, 2.4)]),
            ("Firoco", G_ONTSTEKING, "UDA", [("kauwtabl", ["57 mg", "227 mg"], ["10", "30", "60"], "tabl", 0.6, 2.1)]),
            ("Flunix", G_ONTSTEKING, "UDD", [("inj", ["50 mg/ml"], ["50", "100", "250"], "ml", 0.15, 0.45)]),
            ("Ketopro", G_ONTSTEKING, "UDD", [("inj", ["100 mg/ml"], ["50", "100", "250"], "ml", 0.2, 0.5)]),
            ("Keta", G_ANESTHESIE, "UDD", [("inj", ["100 mg/ml"], ["10", "50"], "ml", 0.6, 1.6)]),
            ("Medeto", G_ANESTHESIE, "UDD", [("inj", ["1 mg/ml"], ["10", "20"], "ml", 1.2, 2.8)]),
            ("Dexdomi", G_ANESTHESIE, "UDD", [("inj", ["0,1 mg/ml", "0,5 mg/ml"], ["10", "20"], "ml", 2.8, 6.5)]),
            ("Atipa", G_ANESTHESIE, "UDD", [("inj", ["5 mg/ml"], ["10"], "ml", 2.4, 4.8)]),
            ("Butor", G_ANESTHESIE, "UDD", [("inj", ["10 mg/ml"], ["10", "20", "50"], "ml", 1.9, 4.2)]),
            ("Bupre", G_ANESTHESIE, "UDD", [("inj", ["0,3 mg/ml"], ["10"], "ml", 1.8, 3.6)]),
            ("Metha", G_ANESTHESIE, "UDD", [("inj", ["10 mg/ml"], ["10", "20"], "ml", 1.5, 3.2)]),
            ("Propo", G_ANESTHESIE, "UDD", [("inj emulsie", ["10 mg/ml"], ["20", "50", "100"], "ml", 0.12, 0.35)]),
            ("Alfaxa", G_ANESTHESIE, "UDD", [("inj", ["10 mg/ml"], ["10"], "ml", 2.8, 4.8)]),
            ("Isoflu", G_ANESTHESIE, "UDD", [("inhalatievloeistof", ["1000 mg/g"], ["100", "250"], "ml", 0.28, 0.6)]),
            ("Lido", G_ANESTHESIE, "UDD", [("inj", ["20 mg/ml"], ["50", "100"], "ml", 0.08, 0.25)]),
            ("Xyla", G_ANESTHESIE, "UDD", [("inj", ["20 mg/ml"], ["25", "50"], "ml", 0.35, 0.8)]),
            ("Pentobar", G_ANESTHESIE, "UDD", [("inj", ["400 mg/ml"], ["100", "250"], "ml", 0.25, 0.6)]),
            ("Pimo", G_HART, "UDA", [("kauwtabl", ["1,25 mg", "2,5 mg", "5 mg", "10 mg"], ["50", "100"], "tabl", 0.35, 1.6)]),
            ("Benaze", G_HART, "UDA", [("tabl", ["2,5 mg", "5 mg", "20 mg"], ["14", "28", "56", "140"], "tabl", 0.2, 0.9)]),
            ("Furo", G_HART, "UDA", [("tabl", ["10 mg", "40 mg"], ["100", "500"], "tabl", 0.05, 0.2),
                                        ("inj", ["50 mg/ml"], ["10", "50"], "ml", 0.4, 0.9)]),
            ("Spirono", G_HART, "UDA", [("tabl", ["10 mg", "40 mg", "80 mg"], ["30", "180"], "tabl", 0.25, 0.9)]),
            ("Amlodi", G_HART, "UDA", [("tabl", ["1,25 mg", "2,5 mg"], ["30", "90"], "tabl", 0.3, 0.9)]),
            ("Marop", G_MAAGDARM, "UDA", [("inj", ["10 mg/ml"], ["20", "25"], "ml", 2.4, 4.4),
                                             ("tabl", ["16 mg", "24 mg", "60 mg", "160 mg"], ["4", "8"], "tabl", 1.4, 6.5)]),
            ("Omepra", G_MAAGDARM, "UDA", [("pasta", ["370 mg/g"], ["1", "7"], "spuit", 18.0, 32.0)]),
            ("Metoclo", G_MAAGDARM, "UDA", [("inj", ["5 mg/ml"], ["10", "20"], "ml", 0.5, 1.1)]),
            ("Sucral", G_MAAGDARM, "VRIJ", [("orale susp", ["200 mg/ml"], ["100", "250"], "ml", 0.05, 0.15)]),
            ("Levothy", G_HORMONEN, "UDA", [("tabl", ["200 mcg", "400 mcg", "600 mcg", "800 mcg"], ["100", "250"], "tabl", 0.08, 0.3)]),
            ("Thiama", G_HORMONEN, "UDA", [("tabl", ["1,25 mg", "2,5 mg", "5 mg"], ["30", "100"], "tabl", 0.25, 0.8)]),
            ("Trilo", G_HORMONEN, "UDA", [("caps", ["10 mg", "30 mg", "60 mg", "120 mg"], ["30"], "caps", 1.1, 3.2)]),
            ("Insuvet", G_HORMONEN, "UDA", [("inj", ["40 IE/ml"], ["2,5", "10"], "ml", 5.5, 9.5)]),
            ("Oxyto", G_HORMONEN, "UDD", [("inj", ["10 IE/ml"], ["10", "50"], "ml", 0.35, 0.9)]),
            ("Cloprost", G_HORMONEN, "UDD", [("inj", ["0,25 mg/ml"], ["10", "20", "50"], "ml", 0.9, 2.2)]),
            ("Gonado", G_HORMONEN, "UDD", [("inj", ["0,004 mg/ml"], ["10", "50"], "ml", 1.0, 2.6)]),
            ("Delmadi", G_HORMONEN, "UDD", [("implantaat", ["4,7 mg", "9,4 mg"], ["2", "5"], "st", 38.0, 72.0)]),
            ("Fenylpro", G_HORMONEN, "UDA", [("siroop", ["50 mg/ml"], ["30", "100"], "ml", 0.5, 1.1)]),
            ("Oclaci", G_HUIDOOROOG, "UDA", [("tabl", ["3,6 mg", "5,4 mg", "16 mg"], ["20", "100"], "tabl", 1.2, 2.5)]),
            ("Otoflu", G_HUIDOOROOG, "UDA", [("oordruppels", ["suspensie"], drops_packs, "ml", 0.9, 2.1)]),
            ("Chlooram", G_HUIDOOROOG, "UDA", [("oogzalf", ["1%"], ["5"], "g", 1.0, 2.2)]),
            ("Fusivet", G_HUIDOOROOG, "UDA", [("oogdruppels", ["1%"], ["3", "5"], "g", 2.0, 3.5)]),
            ("Ciclo", G_HUIDOOROOG, "UDA", [("oogzalf", ["0,2%"], ["3,5"], "g", 5.0, 7.5)]),
            ("Miconadex", G_HUIDOOROOG, "UDA", [("shampoo", ["2%"], ["200", "250"], "ml", 0.06, 0.14)]),
            ("Fuciderm", G_HUIDOOROOG, "UDA", [("gel", ["5 mg/g"], ["15", "30"], "g", 0.6, 1.1)]),
            ("Zinkzalf", G_HUIDOOROOG, "VRIJ", [("zalf", ["15%"], ointment_packs, "g", 0.03, 0.12)]),
            ("Levetira", G_OVERIG, "UDA", [("tabl", ["250 mg", "500 mg"], ["60", "100"], "tabl", 0.25, 0.7)]),
            ("Fenobar", G_OVERIG, "UDA", [("tabl", ["15 mg", "60 mg", "100 mg"], ["100", "500"], "tabl", 0.04, 0.18)]),
            ("Gaba", G_OVERIG, "UDA", [("caps", ["100 mg", "300 mg"], ["50", "100"], "caps", 0.15, 0.5)]),
            ("Vitamine B", G_SUPPLEMENTEN, "VRIJ", [("inj", ["complex"], ["50", "100"], "ml", 0.1, 0.25)]),
            ("Calcivet", G_SUPPLEMENTEN, "VRIJ", [("inf", ["380 mg/ml"], ["500"], "ml", 0.01, 0.03)]),
        ]
        form_words = {"tabl": "tabl", "caps": "caps", "inj": "inj", "kauwtabl": "kauwtabl"}
        for mi, (root, group, code, forms) in enumerate(meds):
            n_brands = 1 + (mi % 3 != 0) + (mi % 4 == 1)
            makers = r.sample(self.med_makers, n_brands)
            for bi, maker in enumerate(makers):
                brand = self.brand(root, mi + bi * 5)
                brand_style = (mi + bi) % 3
                for form, strengths, packs, unit, lo, hi in forms:
                    word = form_words.get(form, form)
                    reg = self.registration()
                    for s in strengths:
                        num = s.split()[0]
                        if brand_style == 0 and form in ("tabl", "kauwtabl", "caps") and "," not in num and "/" not in num:
                            name = "%s-%s" % (brand, num)  # Enurace-50 style
                        else:
                            name = "%s %s" % (brand, s)
                        if form not in ("tabl",) or brand_style == 2:
                            name += " " + word
                        per_unit = r.uniform(lo, hi)
                        use_packs = packs if len(packs) <= 3 else sorted(r.sample(packs, 3), key=lambda p: float(p.replace(",", ".")))
                        for p in use_packs:
                            q = float(p.replace(",", "."))
                            size_factor = (q ** 0.92) if unit in ("tabl", "caps", "ml", "g") else q
                            cents = int(per_unit * size_factor * 100 * r.uniform(0.9, 1.1)) + 150
                            self.add(kind="med", name=name, qty=p, unit=unit, vat=LOW, maker=maker, price=cents,
                                     group=group, reg=reg, code=code)
        # human medicines used under the cascade rule
        human = [("Amitriptyline", ["10 mg", "25 mg"], "tabl"), ("Tramadol", ["50 mg"], "caps"),
                 ("Diazepam", ["2 mg", "5 mg", "10 mg"], "tabl"), ("Midazolam", ["5 mg/ml"], "inj"),
                 ("Ranitidine", ["150 mg"], "tabl"), ("Metformine", ["500 mg"], "tabl"),
                 ("Omeprazol", ["10 mg", "20 mg"], "caps"), ("Ursodeoxycholzuur", ["150 mg", "300 mg"], "tabl"),
                 ("Famotidine", ["20 mg", "40 mg"], "tabl"), ("Atenolol", ["25 mg", "50 mg"], "tabl"),
                 ("Enalapril", ["5 mg", "10 mg"], "tabl"), ("Cyclosporine", ["25 mg", "50 mg", "100 mg"], "caps"),
                 ("Azathioprine", ["25 mg", "50 mg"], "tabl"), ("Mirtazapine", ["15 mg"], "tabl"),
                 ("Ondansetron", ["4 mg", "8 mg"], "tabl"), ("Loperamide", ["2 mg"], "caps"),
                 ("Cetirizine", ["10 mg"], "tabl"), ("Clemastine", ["1 mg"], "tabl"),
                 ("Glucose", ["50%"], "inj"), ("Naloxon", ["0,4 mg/ml"], "inj"), ("Adrenaline", ["1 mg/ml"], "inj"),
                 ("Atropine", ["0,5 mg/ml", "1 mg/ml"], "inj"), ("Fentanyl", ["50 mcg/ml"], "inj")]
        for name, strengths, form in human:
            maker = r.choice(self.med_makers)
            for s in strengths:
                packs = ["30", "100"] if form != "inj" else ["10 x 1", "10 x 2"]
                for p in packs:
                    unit = {"tabl": "tabl", "caps": "caps", "inj": "ml"}[form]
                    self.add(kind="med", name="%s %s %s" % (name, s, form if form != "tabl" else "tabl"),
                             qty=p, unit=unit, vat=LOW, maker=maker, price=self.price(3, 45),
                             group=G_OVERIG, reg=self.registration("RVG"), code="UDA", cascade=True)

    def _antiparasitics(self):
        r = self.rng
        dog_classes = ["2-10 kg", "10-20 kg", "20-40 kg", "40-60 kg"]
        cat_classes = ["< 2,5 kg", "2,5-5 kg", "5-10 kg"]
        spot = [("Fipro", "spot-on", "VRIJ"), ("Selamec", "spot-on", "UDA"), ("Imidamox", "spot-on", "UDA"),
                ("Permetri", "spot-on", "VRIJ"), ("Fluran", "kauwtabl", "UDA"), ("Saroli", "kauwtabl", "UDA"),
                ("Afoxo", "kauwtabl", "UDA"), ("Milbeprazi", "tabl", "UDA"), ("Pyrafe", "tabl", "VRIJ"),
                ("Emodepsi", "spot-on", "UDA")]
        for i, (root, form, code) in enumerate(spot):
            for bi, maker in enumerate(r.sample(self.med_makers, 2)):
                brand = self.brand(root, i + bi * 3)
                reg = self.registration()
                for species, classes in (("hond", dog_classes), ("kat", cat_classes)):
                    if form == "kauwtabl" and species == "kat" and i % 2:
                        continue
                    for c in classes:
                        for p in (["1", "3", "6"] if form == "spot-on" else ["1", "3"] if "kauw" in form else ["2", "4", "24"]):
                            unit = "pip" if form == "spot-on" else "tabl"
                            self.add(kind="med", name="%s %s %s %s" % (brand, form, species, c), qty=p, unit=unit,
                                     vat=LOW, maker=maker, price=int(int(p) * r.uniform(4.5, 14.0) * 100) + 90,
                                     group=G_ANTIPARASITAIR, reg=reg, code=code)
        others = [("Fenben", ["pasta 18,75%"], ["1"], "spuit", 6, 11, "VRIJ"),
                  ("Fenben", ["suspensie 10%"], ["100", "1000"], "ml", 12, 95, "VRIJ"),
                  ("Iverme", ["pasta 1,87%"], ["1", "10 x 1"], "spuit", 6, 70, "UDA"),
                  ("Iverme", ["inj 1%"], ["50", "250", "500"], "ml", 24, 160, "UDA"),
                  ("Moxide", ["gel 2%"], ["1"], "spuit", 12, 20, "UDA"),
                  ("Moxide", ["pour-on 0,5%"], ["1000", "2500", "5000"], "ml", 80, 310, "UDA"),
                  ("Eprino", ["pour-on 5 mg/ml"], ["1000", "2500", "5000"], "ml", 120, 420, "UDA"),
                  ("Toltra", ["suspensie 5%"], ["250", "1000"], "ml", 60, 210, "UDA"),
                  ("Diclazu", ["suspensie 2,5 mg/ml"], ["200", "1000"], "ml", 25, 110, "UDA"),
                  ("Praziq", ["tabl 50 mg"], ["10", "100"], "tabl", 8, 48, "VRIJ"),
                  ("Albenda", ["suspensie 2,5%"], ["1000", "2500"], "ml", 30, 70, "UDA"),
                  ("Closan", ["suspensie 50 mg/ml"], ["250", "1000"], "ml", 25, 85, "UDA"),
                  ("Pyrethri", ["spray 0,25%"], ["250", "500"], "ml", 9, 20, "VRIJ"),
                  ("Fipro", ["spray 2,5 mg/ml"], ["100", "250", "500"], "ml", 12, 48, "VRIJ")]
        for i, (root, forms, packs, unit, lo, hi, code) in enumerate(others):
            for bi, maker in enumerate(r.sample(self.med_makers, 2)):
                brand = self.brand(root, i * 2 + bi + 7)
                reg = self.registration()
                for f in forms:
                    for p in packs:
                        self.add(kind="med", name="%s %s" % (brand, f), qty=p, unit=unit, vat=LOW, maker=maker,
                                 price=self.price(lo, hi) if len(packs) == 1 else
                                 int(lo * 100 * (1 + packs.index(p) * (hi / lo - 1) / max(1, len(packs) - 1))),
                                 group=G_ANTIPARASITAIR, reg=reg, code=code)

    def _vaccines(self):
        r = self.rng
        vaccines = [
            ("hond", ["DHPPi", "L4", "DHP", "Pi", "DHPPi+L4", "Rabies", "KC intranasaal", "Lepto", "Parvo", "Lyme", "Herpes"],
             ["1", "10", "25", "50"], 4, 22),
            ("kat", ["RCP", "RCPCh", "FeLV", "Rabies", "RC", "P", "RCP+FeLV"], ["1", "10", "25", "50"], 5, 24),
            ("konijn", ["Myxo-RHD", "RHD2", "Myxomatose"], ["1", "10"], 9, 26),
            ("paard", ["Influenza", "Influenza-Tetanus", "Tetanus", "Rhino EHV-1/4", "Rabies", "Droes"], ["1", "5", "10"], 14, 38),
            ("rund", ["BVD", "IBR marker levend", "IBR marker geinact.", "BRSV-PI3", "Clostridia 8", "Rota-Corona-E.coli",
                      "Ringschurft", "Leptospirose", "Salmonella", "Blauwtong 3", "Q-koorts"], ["5", "10", "25", "50"], 2, 9),
            ("varken", ["PCV2", "Mycoplasma hyo", "PRRS", "Ileitis", "Ery-Parvo", "Influenza", "E.coli-Clostridia"],
             ["10", "50", "100", "250"], 0.4, 2.2),
            ("schaap", ["Clostridia", "Rotkreupel", "Blauwtong 3", "Chlamydia"], ["10", "25", "50"], 0.9, 3.0),
            ("kip", ["ND Clone 30", "IB H120", "Gumboro", "Marek", "AE", "ND-IB", "Coryza"], ["1000", "2500", "5000"], 0.004, 0.02),
        ]
        roots = ["Vaxi", "Immuno", "Proti", "Gardi", "Defen", "Nobi", "Canigu", "Feliva"]
        for si, (species, diseases, packs, lo, hi) in enumerate(vaccines):
            for bi in range(3):
                maker = self.med_makers[(si * 3 + bi * 5) % len(self.med_makers)]
                root = roots[(si + bi * 3) % len(roots)]
                brand = root + ["vac", "gard", "vax", "tec"][(si + bi) % 4]
                for di, d in enumerate(diseases):
                    if (di + bi) % 3 == 2 and len(diseases) > 4:
                        continue
                    reg = self.registration("EU" if r.random() < 0.4 else "REG")
                    per = r.uniform(lo, hi)
                    for p in packs:
                        q = int(p)
                        self.add(kind="vac", name="%s %s %s" % (brand, d, species), qty=p, unit="dos", vat=LOW,
                                 maker=maker, price=int(per * q ** 0.93 * 100) + 250, group=G_VACCINS, reg=reg,
                                 code="UDD")

    def _fluids(self):
        r = self.rng
        fluids = [("NaCl 0,9%", ["100", "250", "500", "1000", "3000", "5000"]), ("Ringer lactaat", ["500", "1000", "3000", "5000"]),
                  ("Glucose 5%", ["250", "500", "1000"]), ("Glucose 40%", ["100", "250"]),
                  ("NaCl 0,9% + glucose 5%", ["500", "1000"]), ("Natriumbicarbonaat 8,4%", ["100", "250"]),
                  ("Hartmann oplossing", ["500", "1000", "5000"]), ("Aqua pro injectione", ["10 x 10", "20 x 10", "100", "250", "1000"]),
                  ("Kaliumchloride 7,45%", ["10 x 10", "100"]), ("Mannitol 20%", ["250", "500"]),
                  ("Gelofusine", ["500"]), ("Calciumborogluconaat 24%", ["500"])]
        for name, packs in fluids:
            for maker in r.sample(self.med_makers, 3):
                reg = self.registration("RVG")
                for kind, word in (("zak", "infuuszak"), ("fles", "infuusfles")):
                    if kind == "fles" and r.random() < 0.5:
                        continue
                    for p in packs:
                        if kind == "fles" and " x " in p:
                            continue
                        q = pack_volume(p)
                        self.add(kind="fluid", name="%s %s" % (name, word if "x" not in p else "ampul"), qty=p, unit="ml",
                                 vat=LOW, maker=maker, price=int(120 + q * r.uniform(0.2, 0.6)), group=G_INFUSIE,
                                 reg=reg, code="UDA")

    def _diets(self):
        r = self.rng
        brands = ["Clinivet", "VetCare Diet", "Medidiet", "Specivet", "NutriScience Vet", "ProVet Nutrition"]
        indications = ["Renal", "Renal Early", "Gastrointestinal", "Gastrointestinal Low Fat", "Hypoallergenic", "Anallergenic",
                       "Urinary S/O", "Urinary Struvite", "Urinary Oxalate", "Obesity Management", "Satiety",
                       "Hepatic", "Cardiac", "Diabetic", "Dental", "Mobility", "Skin Care", "Recovery",
                       "Neutered", "Sensitivity Control", "Calm", "Weight Control", "Fibre Response", "Thyroid",
                       "Joint & Renal", "Metabolic", "Derma Support", "Convalescence"]
        dog_dry = ["1,5", "2", "4", "7", "12", "14"]
        cat_dry = ["0,4", "1,5", "2", "3,5", "7"]
        wet = {"hond": ["12 x 400", "12 x 150", "6 x 420"], "kat": ["12 x 85", "24 x 100", "12 x 195", "6 x 400"]}
        for bi, brand in enumerate(brands):
            maker = self.diet_makers[bi % len(self.diet_makers)]
            for ii, ind in enumerate(indications):
                if (ii * 7 + bi * 3) % 5 == 0:
                    continue
                for species, dry in (("hond", dog_dry), ("kat", cat_dry)):
                    if ind == "Thyroid" and species == "hond":
                        continue
                    sizes = dry[(ii + bi) % 2::2] if len(dry) > 4 else dry
                    for s in sizes:
                        kg = float(s.replace(",", "."))
                        self.add(kind="diet", name="%s %s %s droogvoer" % (brand, ind, species), qty=s, unit="kg",
                                 vat=LOW, maker=maker, price=int((kg * r.uniform(7.5, 13.5) + 2.5) * 100),
                                 group=G_DIEETVOEDING)
                    if (ii + bi) % 3 != 0:
                        for w in wet[species][: 2 + (ii % 2)]:
                            n, g = w.split(" x ")
                            tin = "blik" if int(g) >= 150 else "pouch"
                            self.add(kind="diet", name="%s %s %s %s" % (brand, ind, species, tin), qty=w, unit="g",
                                     vat=LOW, maker=maker, price=int(int(n) * int(g) / 1000 * r.uniform(7.0, 12.0) * 100),
                                     group=G_DIEETVOEDING)
        # small animals and horses
        for name, packs in (("Herstelvoer konijn en knaagdier", ["20 g", "100 g"]), ("Critical care kruidenmix", ["141 g", "454 g"]),
                            ("Paardenbrok senior", ["20 kg"]), ("Elektrolyten kalf", ["12 x 100 g", "1 kg"]),
                            ("Biest kalf colostrum", ["10 x 60 g", "5 x 80 g"]), ("Vogelvoer herstel", ["150 g"])):
            for maker in self.diet_makers[:2]:
                for p in packs:
                    qty, unit = p.rsplit(" ", 1)
                    self.add(kind="diet", name=name, qty=qty, unit=unit, vat=LOW, maker=maker, price=self.price(6, 55),
                             group=G_DIEETVOEDING)

    def _supplements(self):
        r = self.rng
        kinds = [("Artro", "gewrichtssupplement", ["60 tabl", "120 tabl", "150 g"]),
                 ("Probio", "probiotica pasta", ["15 ml", "30 ml", "60 ml"]),
                 ("Omega", "visolie omega-3", ["100 ml", "250 ml", "60 caps"]),
                 ("Hepa", "leversupplement", ["30 tabl", "60 tabl"]),
                 ("Uri", "blaassupplement", ["30 caps", "90 caps"]),
                 ("Kalm", "kalmeringssupplement", ["30 tabl", "100 tabl"]),
                 ("Vitami", "multivitamine", ["100 tabl", "500 g"]),
                 ("Renal", "fosfaatbinder", ["60 g", "180 g"]),
                 ("Dermo", "huidsupplement", ["30 ml", "100 ml"]),
                 ("Cogni", "seniorsupplement", ["30 caps", "60 caps"]),
                 ("Electro", "elektrolyten oraal", ["1 kg", "5 kg", "12 x 100 g"]),
                 ("Hoofbi", "biotine paard", ["1 kg", "3 kg"]),
                 ("Magne", "magnesium paard", ["1,5 kg", "4 kg"])]
        for i, (root, what, packs) in enumerate(kinds):
            for bi, maker in enumerate(r.sample(self.med_makers + self.diet_makers, 3)):
                brand = self.brand(root, i + bi * 4)
                for variant in ["", " Forte", " hond", " kat", " Plus"][: 2 + (i + bi) % 4]:
                    for p in packs:
                        qty, unit = p.rsplit(" ", 1)
                        self.add(kind="supp", name="%s%s %s" % (brand, variant, what), qty=qty, unit=unit, vat=LOW,
                                 maker=maker, price=self.price(8, 65), group=G_SUPPLEMENTEN)

    def _care(self):
        r = self.rng
        kinds = [("Acederm Care", "spray", ["50", "150"], "ml"), ("Derma", "shampoo", ["200", "250", "500", "1000"], "ml"),
                 ("Oto", "oorreiniger", ["60", "125", "250", "500"], "ml"), ("Dento", "tandpasta", ["70", "100"], "g"),
                 ("Paw", "pootbalsem", ["50", "100"], "ml"), ("Wond", "wondspray", ["75", "200"], "ml"),
                 ("Oog", "oogreiniger", ["60", "100"], "ml"), ("Coat", "conditioner", ["250", "500"], "ml"),
                 ("Vlooien", "omgevingsspray", ["250", "500"], "ml"), ("Klit", "ontklitspray", ["200"], "ml"),
                 ("Zink", "uierzalf", ["500", "1000"], "ml"), ("Hoef", "hoefteer", ["1000"], "ml"),
                 ("Mug", "insectenwerende spray paard", ["500", "750"], "ml"), ("Spenen", "dipmiddel jodium", ["5000", "20000"], "ml")]
        for i, (root, what, packs, unit) in enumerate(kinds):
            makers = [self.maker("Ecuphar")] if root == "Acederm Care" else r.sample(self.med_makers + self.supply_makers, 3)
            for bi, maker in enumerate(makers):
                brand = root if root == "Acederm Care" else self.brand(root, i + bi * 2)
                for variant in (["", " chloorhexidine", " hypoallergeen", " sensitive"][: 1 + (i + bi) % 4]
                                if what in ("shampoo", "oorreiniger") else [""]):
                    for p in packs:
                        q = float(p)
                        self.add(kind="care", name="%s %s%s" % (brand, what, variant), qty=p, unit=unit, vat=HIGH,
                                 maker=maker, price=int((q ** 0.8) * r.uniform(3.5, 9.0)) + 300,
                                 group=G_HUIDOOROOG, code="VRIJ")

    def _syringes_needles(self):
        r = self.rng
        sizes = [("1", "100"), ("2", "100"), ("2,5", "100"), ("3", "100"), ("5", "100"), ("10", "100"),
                 ("20", "50"), ("30", "50"), ("50", "25"), ("60", "25")]
        types = ["2-delig luer", "3-delig luer", "3-delig luer-lock", "2-delig luer excentrisch", "3-delig kathetertip"]
        for maker in self.supply_makers:
            for ti, t in enumerate(types):
                for ml, pack in sizes:
                    if t.endswith("kathetertip") and float(ml.replace(",", ".")) < 20:
                        continue
                    if t.endswith("excentrisch") and float(ml.replace(",", ".")) < 5:
                        continue
                    v = float(ml.replace(",", "."))
                    self.add(kind="sup", name="Spuit %s %s ml" % (t, ml), qty=pack, unit="st", vat=HIGH, maker=maker,
                             price=int((v ** 0.6) * int(pack) * r.uniform(3.5, 7.5)) + 200, group=G_INJECTIE)
            for ins in ("0,3 ml 30G x 8 mm", "0,5 ml 29G x 12,7 mm", "1 ml 29G x 12,7 mm", "1 ml U-40 29G", "0,5 ml U-40 30G"):
                self.add(kind="sup", name="Insulinespuit %s" % ins, qty="100", unit="st", vat=HIGH, maker=maker,
                         price=self.price(14, 32), group=G_INJECTIE)
        needles = [("30G", '1/2"', "0,3 x 13 mm"), ("27G", '3/4"', "0,4 x 19 mm"), ("26G", '1/2"', "0,45 x 13 mm"),
                   ("25G", '5/8"', "0,5 x 16 mm"), ("25G", '1"', "0,5 x 25 mm"), ("23G", '1"', "0,6 x 25 mm"),
                   ("23G", '1 1/4"', "0,6 x 30 mm"), ("22G", '1 1/4"', "0,7 x 30 mm"), ("21G", '5/8"', "0,8 x 16 mm"),
                   ("21G", '1 1/2"', "0,8 x 40 mm"), ("20G", '1"', "0,9 x 25 mm"), ("20G", '1 1/2"', "0,9 x 40 mm"),
                   ("19G", '1 1/2"', "1,1 x 40 mm"), ("18G", '1 1/2"', "1,2 x 40 mm"), ("18G", '2"', "1,2 x 50 mm"),
                   ("16G", '1 1/2"', "1,6 x 40 mm"), ("16G", '2"', "1,6 x 50 mm"), ("14G", '2"', "2,1 x 50 mm")]
        for maker in self.supply_makers[:6]:
            for g, inch, mm in needles:
                for kind, pack, lo, hi in (("Injectienaald", "100", 3.5, 9.5), ("Veiligheidsnaald", "100", 14, 28),
                                           ("Injectienaald herbruikbaar", "12", 9, 18)):
                    if kind == "Injectienaald herbruikbaar" and int(g[:2]) > 21:
                        continue
                    self.add(kind="sup", name="%s %s x %s" % (kind, g, inch), alt_name="%s %s %s" % (kind, g, mm),
                             qty=pack, unit="st", vat=HIGH, maker=maker, price=self.price(lo, hi), group=G_INJECTIE)
            for g, inch, mm in needles[3:16]:
                self.add(kind="sup", name="Vleugelnaald butterfly %s x %s" % (g, inch),
                         alt_name="Vleugelnaald butterfly %s %s" % (g, mm), qty="50", unit="st", vat=HIGH, maker=maker,
                         price=self.price(12, 30), group=G_INJECTIE)

    def _catheters_tubes(self):
        r = self.rng
        iv = [("14G", "2,1 x 50 mm"), ("16G", "1,7 x 50 mm"), ("18G", "1,3 x 45 mm"), ("20G", "1,1 x 32 mm"),
              ("22G", "0,9 x 25 mm"), ("24G", "0,7 x 19 mm"), ("26G", "0,6 x 19 mm")]
        for maker in self.supply_makers[:6]:
            for g, mm in iv:
                for t, pack, lo, hi in (("met injectiepoort", "50", 38, 75), ("zonder poort", "50", 30, 60),
                                        ("veiligheid", "50", 60, 115)):
                    self.add(kind="sup", name="IV katheter %s %s" % (g, mm), variant=t, qty=pack, unit="st", vat=HIGH,
                             maker=maker, price=self.price(lo, hi), group=G_INJECTIE)
            for drops in ("20 druppels/ml", "60 druppels/ml micro"):
                for extra in ("", " met Y-stuk", " met luchtfilter", " met Y-stuk en luchtfilter"):
                    for length in ("150 cm", "180 cm", "250 cm"):
                        self.add(kind="sup", name="Infuusset %s%s" % (drops, extra), variant=length, qty="1", unit="st",
                                 vat=HIGH, maker=maker, price=self.price(0.6, 2.8) * 1, group=G_INFUSIE)
                        self.add(kind="sup", name="Infuusset %s%s" % (drops, extra), variant=length, qty="100", unit="st",
                                 vat=HIGH, maker=maker, price=self.price(55, 190), group=G_INFUSIE)
            for length in ("10 cm", "25 cm", "50 cm", "75 cm", "100 cm", "150 cm", "200 cm"):
                self.add(kind="sup", name="Verlengslang luer-lock", variant=length, qty="50", unit="st", vat=HIGH,
                         maker=maker, price=self.price(18, 60), group=G_INFUSIE)
            self.add(kind="sup", name="Driewegkraan luer-lock", qty="50", unit="st", vat=HIGH, maker=maker,
                     price=self.price(15, 40), group=G_INFUSIE)
            self.add(kind="sup", name="Heparineslot mandrijn", qty="100", unit="st", vat=HIGH, maker=maker,
                     price=self.price(15, 40), group=G_INFUSIE)
            for s in [x / 2 for x in range(4, 23)]:
                size = ("%.1f" % s).replace(".", ",")
                for cuff, lo, hi in (("met cuff", 4, 9), ("zonder cuff", 2.5, 6), ("silicone met cuff", 14, 32)):
                    self.add(kind="sup", name="Endotracheale tube %s mm" % size, variant=cuff, qty="1", unit="st",
                             vat=HIGH, maker=maker, price=self.price(lo, hi), group=G_ANESTHESIE)
            for fr in ("3,5", "4", "5", "6", "8", "10", "12", "14"):
                for t, lo, hi in (("kater", 2.5, 6), ("teef", 3, 7), ("hond", 2, 5), ("met voerdraad", 8, 18),
                                  ("Foley ballon", 6, 15)):
                    if t == "kater" and fr not in ("3,5", "4", "5"):
                        continue
                    self.add(kind="sup", name="Urinekatheter %s Fr %s" % (t, fr), qty="1", unit="st", vat=HIGH,
                             maker=maker, price=self.price(lo, hi), group=G_OVERIG)
                self.add(kind="sup", name="Voedingssonde Fr %s" % fr, variant="PVC 50 cm", qty="10", unit="st",
                         vat=HIGH, maker=maker, price=self.price(8, 25), group=G_OVERIG)
            for s in ("7,5 cm", "10 cm", "12,5 cm", "15 cm", "20 cm", "25 cm", "30 cm", "40 cm"):
                for t in ("transparant", "gekleurd", "soft"):
                    self.add(kind="sup", name="Halskraag %s" % t, variant=s, qty="1", unit="st", vat=HIGH,
                             maker=maker, price=self.price(2.2, 14), group=G_OVERIG)
            self.add(kind="sup", name="Tepelcanule 35MM", qty="100", unit="st", vat=HIGH, maker=maker,
                     price=self.price(9, 18), group=G_INJECTIE)

    def _sutures(self):
        materials = [("Polyglactine 910 resorbeerbaar", 45, 120), ("PGA resorbeerbaar", 30, 85),
                     ("Polydioxanon monofil", 55, 150), ("Polypropyleen monofil", 40, 110), ("Nylon monofil", 25, 70),
                     ("Zijde gevlochten", 25, 65), ("Poliglecapron monofil", 55, 140), ("Catgut chroom", 35, 80)]
        usp = ["6-0", "5-0", "4-0", "3-0", "2-0", "0", "1", "2"]
        needles = ["3/8 snijdend 16 mm", "3/8 snijdend 19 mm", "3/8 snijdend 24 mm", "1/2 rond 22 mm", "1/2 rond 26 mm",
                   "1/2 rond 36 mm", "1/2 rond 40 mm", "zonder naald"]
        for mi, (mat, lo, hi) in enumerate(materials):
            for maker in self.supply_makers:
                for ui, u in enumerate(usp):
                    for ni, n in enumerate(needles):
                        if (ui + ni + mi) % 5 == 0:
                            continue
                        length = "150 cm" if n == "zonder naald" else ("45 cm" if ui < 3 else "75 cm")
                        self.add(kind="sup", name="Hechtdraad %s USP %s %s" % (mat, u, length), variant=n,
                                 qty="12" if (ui + mi) % 2 else "36", unit="st", vat=HIGH, maker=maker,
                                 price=self.price(lo, hi) * (3 if (ui + mi) % 2 == 0 else 1) // (2 if (ui + mi) % 2 == 0 else 1),
                                 group=G_INSTRUMENTEN)
        for maker in self.supply_makers[:3]:
            for size in ("35W", "Visistat 35W", "25R"):
                self.add(kind="sup", name="Huidstapler %s" % size, qty="1", unit="st", vat=HIGH, maker=maker,
                         price=self.price(9, 19), group=G_INSTRUMENTEN)
            self.add(kind="sup", name="Weefsellijm", variant="blauw 0,5 ml", qty="10", unit="st", vat=HIGH,
                     maker=maker, price=self.price(40, 95), group=G_INSTRUMENTEN)

    def _bandages(self):
        r = self.rng
        colours = ["wit", "blauw", "rood", "groen", "geel", "roze", "zwart", "paars", "oranje", "camouflage", "huidkleur"]
        widths = ["2,5 cm", "5 cm", "7,5 cm", "10 cm", "15 cm"]
        for maker in self.supply_makers:
            for w in widths:
                for c in colours:
                    for pack in ("1", "12", "18", "36"):
                        self.add(kind="sup", name="Cohesief verband %s x 4,5 m" % w, variant=c, qty=pack, unit="st",
                                 vat=HIGH, maker=maker, price=int(int(pack) * r.uniform(0.9, 2.6) * 100) + 40,
                                 group=G_VERBAND)
            plain = [("Elastische zwachtel", ["4 m", "5 m"], ["1", "10", "20"]),
                     ("Ideaalwindsel", ["5 m"], ["1", "10"]), ("Gaaszwachtel", ["4 m"], ["1", "20"]),
                     ("Synthetische watten", ["3 m"], ["1", "12"]), ("Polsterwatten", ["3 m"], ["1", "12"]),
                     ("Elastisch kleefverband", ["2,5 m", "4,5 m"], ["1", "6"]), ("Gipsverband", ["3 m"], ["1", "12"]),
                     ("Kunststof gipsverband", ["3,6 m"], ["1", "10"])]
            for name, lengths, packs in plain:
                for w in widths + ["12 cm", "20 cm"]:
                    for ln in lengths:
                        for pack in packs:
                            self.add(kind="sup", name="%s %s x %s" % (name, w, ln), qty=pack, unit="st", vat=HIGH,
                                     maker=maker, price=int(int(pack) * r.uniform(0.4, 3.2) * 100) + 60, group=G_VERBAND)
            for size in ("5 x 5 cm", "7,5 x 7,5 cm", "10 x 10 cm", "10 x 20 cm"):
                for ply in ("8-laags", "12-laags", "16-laags"):
                    for ster, packs in (("steriel", ["25", "50"]), ("niet steriel", ["100"])):
                        for pack in packs:
                            self.add(kind="sup", name="Gaascompres %s %s" % (size, ply), variant=ster, qty=pack,
                                     unit="st", vat=HIGH, maker=maker, price=self.price(2.5, 16), group=G_VERBAND)
            for name in ("Wondkussen niet-klevend", "Absorberend kompres", "Siliconen wondverband", "Alginaat wondverband",
                         "Hydrogel kompres", "Zilververband"):
                for size in ("5 x 5 cm", "7,5 x 7,5 cm", "10 x 10 cm", "10 x 20 cm", "15 x 15 cm"):
                    self.add(kind="sup", name="%s %s" % (name, size), qty="10", unit="st", vat=HIGH, maker=maker,
                             price=self.price(6, 48), group=G_VERBAND)
            for name, sizes in (("Kleefpleister zijde", ["1,25 cm x 9,2 m", "2,5 cm x 9,2 m", "5 cm x 9,2 m"]),
                                ("Tape huidvriendelijk", ["1,25 cm x 9,1 m", "2,5 cm x 9,1 m"]),
                                ("Tubulair verband", ["maat 1", "maat 2", "maat 3", "maat 5", "maat 7"])):
                for s in sizes:
                    self.add(kind="sup", name="%s %s" % (name, s), qty="1", unit="rol", vat=HIGH, maker=maker,
                             price=self.price(2, 14), group=G_VERBAND)

    def _gloves_drapes(self):
        sizes = ["XS", "S", "M", "L", "XL"]
        for maker in self.supply_makers:
            for t, lo, hi in (("Onderzoekshandschoen nitril poedervrij", 6, 14), ("Onderzoekshandschoen latex gepoederd", 5, 11),
                              ("Onderzoekshandschoen vinyl", 4, 9), ("Onderzoekshandschoen nitril zwart", 8, 16)):
                for s in sizes:
                    self.add(kind="sup", name=t, variant=s, qty="100", unit="st", vat=HIGH, maker=maker,
                             price=self.price(lo, hi), group=G_OVERIG)
            for s in ("6", "6,5", "7", "7,5", "8", "8,5", "9"):
                for t in ("latex steriel", "latexvrij steriel"):
                    self.add(kind="sup", name="Chirurgische handschoen %s" % t, variant="maat " + s, qty="50", unit="paar",
                             vat=HIGH, maker=maker, price=self.price(28, 70), group=G_OVERIG)
            for t in ("90 cm oranje", "90 cm transparant", "120 cm schouderlengte"):
                self.add(kind="sup", name="Rectaalhandschoen %s" % t, qty="100", unit="st", vat=HIGH, maker=maker,
                         price=self.price(9, 24), group=G_OVERIG)
            for size in ("45 x 75 cm", "75 x 90 cm", "90 x 120 cm", "120 x 150 cm"):
                for t in ("met venster", "zonder venster"):
                    self.add(kind="sup", name="Afdekdoek steriel %s" % size, variant=t, qty="25", unit="st", vat=HIGH,
                             maker=maker, price=self.price(18, 60), group=G_OVERIG)
            for size in ("S", "M", "L", "XL"):
                self.add(kind="sup", name="OK-jas steriel", variant=size, qty="20", unit="st", vat=HIGH, maker=maker,
                         price=self.price(45, 110), group=G_OVERIG)
            for t in ("OK-muts", "Mondmasker chirurgisch type IIR", "Overschoen"):
                self.add(kind="sup", name=t, qty="50", unit="st", vat=HIGH, maker=maker, price=self.price(4, 14),
                         group=G_OVERIG)
            for nr in ("10", "11", "12", "15", "20", "21", "22", "23", "24"):
                for t in ("carbon steriel", "RVS steriel"):
                    self.add(kind="sup", name="Scalpelmesje nr %s %s" % (nr, t), qty="100", unit="st", vat=HIGH,
                             maker=maker, price=self.price(11, 30), group=G_INSTRUMENTEN)
            for nr in ("3", "4"):
                self.add(kind="sup", name="Disposable scalpel nr %s" % nr, qty="10", unit="st", vat=HIGH, maker=maker,
                         price=self.price(6, 15), group=G_INSTRUMENTEN)

    def _lab(self):
        for maker in self.supply_makers[:5]:
            for add in ("EDTA", "lithium-heparine", "serum met gel", "serum", "citraat", "fluoride"):
                for ml in ("0,5 ml", "1 ml", "1,3 ml", "2 ml", "4 ml", "9 ml"):
                    self.add(kind="sup", name="Bloedbuis %s %s" % (add, ml), qty="100", unit="st", vat=HIGH, maker=maker,
                             price=self.price(9, 32), group=G_OVERIG)
            for name, pack, lo, hi in (("Objectglazen matrand", "50", 3, 9), ("Dekglazen 22 x 22 mm", "100", 2, 6),
                                        ("Urinestrips 10 parameters", "100", 18, 45), ("Glucosestrips", "50", 16, 38),
                                        ("Hematocrietcapillairen", "100", 6, 14), ("Swabs steriel met medium", "50", 35, 80),
                                        ("Urinebeker steriel 100 ml", "100", 12, 30), ("Fecesbuisje met lepel", "100", 14, 34),
                                        ("Refractometer kalibratievloeistof", "1", 8, 18), ("Diff-kleuring set", "1", 22, 48)):
                self.add(kind="sup", name=name, qty=pack, unit="st", vat=HIGH, maker=maker, price=self.price(lo, hi),
                         group=G_OVERIG)
        tests = ["FIV/FeLV", "Parvo", "Giardia", "Leishmania", "Dirofilaria", "cPL pancreas", "fPL pancreas",
                 "Anaplasma/Ehrlichia/Borrelia", "Rota/Corona kalf", "Cryptosporidium", "Toxoplasma", "Coronavirus kat",
                 "Bloedgroep hond", "Bloedgroep kat", "Progesteron", "T4", "cCRP"]
        for maker in self.supply_makers[:4] + [self.med_makers[5]]:
            for t in tests:
                for pack in ("5", "10", "20"):
                    self.add(kind="sup", name="Sneltest %s" % t, qty=pack, unit="st", vat=HIGH, maker=maker,
                             price=int(int(pack) * self.rng.uniform(6, 18) * 100), group=G_OVERIG)

    def _instruments(self):
        types = ["Schaar Mayo recht", "Schaar Mayo gebogen", "Schaar Metzenbaum recht", "Schaar Metzenbaum gebogen",
                 "Schaar Iris recht", "Schaar Iris gebogen", "Verbandschaar Lister", "Hechtdraadschaar Spencer",
                 "Pincet chirurgisch", "Pincet anatomisch", "Pincet Adson 1x2 tands", "Pincet Adson anatomisch",
                 "Naaldvoerder Mayo-Hegar", "Naaldvoerder Olsen-Hegar", "Naaldvoerder Mathieu",
                 "Arterieklem Halsted-Mosquito recht", "Arterieklem Halsted-Mosquito gebogen", "Arterieklem Kocher",
                 "Arterieklem Pean", "Arterieklem Rochester-Carmalt", "Wondhaak Farabeuf", "Wondspreider Gelpi",
                 "Wondspreider Weitlaner", "Doekenklem Backhaus", "Weefselpincet Allis", "Weefselpincet Babcock",
                 "Knopsonde", "Curette Volkmann", "Tandextractietang", "Tandelevator", "Tandsteenkrabber",
                 "Hoefmes links", "Hoefmes rechts", "Hoeftang", "Hoeftester", "Castratietang", "Oorpunch",
                 "Beentang Liston", "Beenrasp", "Periostlift", "Spatel"]
        lengths = ["9 cm", "10 cm", "11,5 cm", "12,5 cm", "13 cm", "14 cm", "14,5 cm", "16 cm", "18 cm", "20 cm", "23 cm"]
        for maker in [self.maker("Kruger Veterinary Instruments"), self.maker("Optimed"), self.maker("Medivet Supplies")]:
            for ti, t in enumerate(types):
                for li, ln in enumerate(lengths):
                    if (ti * 3 + li + len(maker.name)) % 3 != 0:
                        continue
                    for q, lo, hi in (("", 9, 45), (" TC", 45, 160)):
                        if q and (ti + li) % 2:
                            continue
                        self.add(kind="instr", name="%s%s %s" % (t, q, ln), qty="1", unit="st", vat=HIGH, maker=maker,
                                 price=self.price(lo, hi), group=G_INSTRUMENTEN)
            for name, lo, hi in (("Instrumentenset castratie kat", 180, 420), ("Instrumentenset basis chirurgie", 420, 1400),
                                 ("Instrumentenset orthopedie", 1100, 3800), ("Instrumentenset tandheelkunde", 380, 1250),
                                 ("Instrumentenset oogchirurgie", 650, 1900), ("Instrumentenset keizersnede rund", 550, 1600),
                                 ("Instrumentenset laparotomie", 900, 2400), ("Instrumentenset weke delen", 700, 2100)):
                for v in ("standaard", "compleet met container"):
                    self.add(kind="instr", name=name, variant=v, qty="1", unit="st", vat=HIGH, maker=maker,
                             price=self.price(lo, hi) * (2 if "container" in v else 1), group=G_INSTRUMENTEN)

    def _equipment(self):
        equipment = [("Infuuspomp volumetrisch", 950, 2600), ("Spuitpomp", 900, 2200), ("Patientmonitor multiparameter", 2200, 7800),
                     ("Pulsoximeter handmodel", 180, 650), ("Bloeddrukmeter doppler", 480, 1400), ("Bloeddrukmeter oscillometrisch", 900, 2400),
                     ("Anesthesietoestel", 3200, 9800), ("Verdamper isofluraan", 1100, 2900), ("Capnograaf", 900, 2600),
                     ("Weegschaal vloer 300 kg", 650, 1800), ("Weegschaal tafelmodel 60 kg", 280, 900),
                     ("Tandsteenverwijderaar ultrasoon", 700, 2100), ("Dentale unit met compressor", 3800, 9600),
                     ("Autoclaaf 18 liter", 2600, 6900), ("Autoclaaf 23 liter", 3200, 8200), ("Centrifuge hematocriet", 650, 1900),
                     ("Centrifuge 6 buizen", 450, 1400), ("Microscoop binoculair LED", 700, 2600), ("Microscoop trinoculair", 1600, 4200),
                     ("Otoscoop oplaadbaar", 220, 780), ("Oftalmoscoop", 220, 690), ("Tondeuse draadloos", 180, 480),
                     ("Scheerkop tondeuse nr 40", 28, 65), ("Scheerkop tondeuse nr 10", 26, 60),
                     ("Operatielamp LED plafond", 2600, 7400), ("Operatielamp LED verrijdbaar", 1400, 3900),
                     ("Behandeltafel elektrisch", 2400, 6800), ("Operatietafel verwarmd", 3200, 8800),
                     ("Couveuse intensive care", 2800, 6900), ("Warmtematras", 160, 590), ("Elektrochirurgie apparaat", 1900, 5400),
                     ("Zuurstofconcentrator", 900, 2400), ("Laryngoscoop set", 160, 620), ("Endoscoop flexibel", 4800, 14800),
                     ("Kooi RVS 60 x 60 cm", 380, 950), ("Kooienwand 6 kooien", 3600, 9800), ("Vaatwasser instrumenten", 3600, 8800),
                     ("Bloedanalyser hematologie", 5800, 16800), ("Ultrasone reiniger 6 liter", 280, 850), ("Koelkast medicijnen", 650, 1900),
                     ("Echoscoop draagbaar", 4800, 19800), ("ECG apparaat 6 kanaals", 1400, 4200), ("Glucosemeter", 45, 120)]
        for name, lo, hi in equipment:
            for maker in self.equip_makers:
                for v in ("", " Pro", " Plus"):
                    if v and hi < 200:
                        continue
                    self.add(kind="equip", name=name + v, qty="1", unit="st", vat=HIGH, maker=maker,
                             price=int(self.price(lo, hi) * (1.25 if v == " Pro" else 1.1 if v == " Plus" else 1)),
                             group=G_OVERIG)

    def _farm(self):
        r = self.rng
        colours = ["geel", "oranje", "blauw", "groen", "rood", "wit", "roze", "paars"]
        for maker in self.farm_makers:
            for t, lo, hi in (("Oormerk rund dubbel", 0.9, 2.2), ("Oormerk schaap/geit", 0.5, 1.2), ("Oormerk varken", 0.2, 0.6)):
                for c in colours:
                    for pack in ("25", "50", "100"):
                        self.add(kind="farm", name="%s %s" % (t, c), variant="blanco", qty=pack, unit="st", vat=HIGH,
                                 maker=maker, price=int(int(pack) * r.uniform(lo, hi) * 100), group=G_OVERIG)
            for name, packs, lo, hi in (("Klauwblok hout", ["20", "50"], 1.0, 2.2), ("Klauwblok rubber", ["20", "50"], 1.4, 2.8),
                                        ("Klauwlijm", ["1", "6"], 14, 28), ("Klauwverband", ["10"], 2, 4),
                                        ("Kalverdrinkspeen", ["10", "25"], 1.2, 3), ("Kalverdrinkemmer 8 liter", ["1", "10"], 6, 12),
                                        ("Inseminatiepipet rund", ["100", "500"], 0.08, 0.2), ("Inseminatiehandschoen", ["100"], 0.08, 0.18),
                                        ("Castratiering elastiek", ["100", "500"], 0.03, 0.08), ("Markeerspray schaap", ["1", "12"], 7, 12),
                                        ("Veemarkeerkrijt", ["10"], 1.5, 3), ("Drinkbak kalf", ["1"], 18, 40),
                                        ("Drenchpistool 30 ml", ["1"], 28, 65), ("Injectiepistool 50 ml", ["1"], 38, 95),
                                        ("Uierwassing papier", ["1", "10"], 8, 15), ("Speenspray jodium", ["1", "5"], 14, 30),
                                        ("Kalverdeken", ["1"], 28, 55), ("Koeborstel", ["1"], 450, 1600),
                                        ("Schrikdraadapparaat 230 V", ["1"], 160, 520), ("Weidepaal kunststof", ["10", "50"], 1.8, 3.5)):
                for size in (["", " groot"] if lo < 5 else [""]):
                    for pack in packs:
                        self.add(kind="farm", name=name + size, qty=pack, unit="st", vat=HIGH, maker=maker,
                                 price=int(int(pack) * r.uniform(lo, hi) * 100) + 50, group=G_OVERIG)

    def _disinfection(self):
        products = [("Chloorhexidine oplossing 0,5%", ["250", "500", "1000", "5000"]), ("Chloorhexidine scrub 4%", ["250", "500", "1000", "5000"]),
                    ("Chloorhexidine oplossing 2%", ["500", "1000", "5000"]), ("Povidonjood scrub 7,5%", ["500", "1000"]),
                    ("Povidonjood oplossing 10%", ["500", "1000"]), ("Alcohol 70%", ["500", "1000", "5000"]),
                    ("Handalcohol gel", ["500", "1000"]), ("Oppervlaktedesinfectie alcoholvrij", ["1000", "5000"]),
                    ("Instrumentendesinfectie", ["1000", "5000"]), ("Desinfectiedoekjes", ["100", "200"]),
                    ("Stal desinfectie poeder", ["10000", "25000"]), ("Ontsmettingsmiddel virucide", ["1000", "5000", "10000"]),
                    ("Wondspoeling NaCl 0,9%", ["250", "500", "1000"]), ("Waterstofperoxide 3%", ["250", "1000"])]
        for name, packs in products:
            for maker in self.supply_makers[:5]:
                for p in packs:
                    unit = "st" if "doekjes" in name else "g" if "poeder" in name else "ml"
                    q = float(p)
                    self.add(kind="sup", name=name, qty=p, unit=unit, vat=HIGH, maker=maker,
                             price=int(q ** 0.75 * self.rng.uniform(3.0, 8.0)) + 250, group=G_OVERIG)

    def _generics(self):
        """Generic medicines: substance name, maker's name in the product name."""
        r = self.rng
        generics = [
            ("Amoxicilline", G_ANTIBIOTICA, "UDA", "tabl", ["50 mg", "200 mg", "250 mg", "500 mg", "1000 mg"], 0.06, 0.35),
            ("Amoxicilline/clavulaanzuur", G_ANTIBIOTICA, "UDA", "tabl", ["50 mg", "250 mg", "500 mg"], 0.15, 0.9),
            ("Enrofloxacine", G_ANTIBIOTICA, "UDD", "tabl", ["15 mg", "50 mg", "150 mg"], 0.12, 0.9),
            ("Marbofloxacine", G_ANTIBIOTICA, "UDD", "tabl", ["5 mg", "20 mg", "80 mg"], 0.3, 2.2),
            ("Doxycycline", G_ANTIBIOTICA, "UDA", "tabl", ["100 mg", "200 mg", "400 mg"], 0.15, 0.9),
            ("Cefalexine", G_ANTIBIOTICA, "UDA", "tabl", ["75 mg", "300 mg", "600 mg"], 0.15, 1.0),
            ("Metronidazol", G_ANTIBIOTICA, "UDA", "tabl", ["100 mg", "250 mg", "500 mg"], 0.08, 0.5),
            ("Prednisolon", G_ONTSTEKING, "UDA", "tabl", ["1 mg", "5 mg", "20 mg"], 0.04, 0.3),
            ("Meloxicam", G_ONTSTEKING, "UDA", "kauwtabl", ["1 mg", "2,5 mg"], 0.08, 0.35),
            ("Meloxicam", G_ONTSTEKING, "UDA", "orale susp", ["0,5 mg/ml", "1,5 mg/ml"], 0.1, 0.4),
            ("Carprofen", G_ONTSTEKING, "UDA", "tabl", ["20 mg", "50 mg", "100 mg"], 0.15, 0.75),
            ("Pimobendan", G_HART, "UDA", "kauwtabl", ["1,25 mg", "2,5 mg", "5 mg", "10 mg"], 0.3, 1.3),
            ("Benazepril", G_HART, "UDA", "tabl", ["5 mg", "20 mg"], 0.15, 0.7),
            ("Furosemide", G_HART, "UDA", "tabl", ["10 mg", "40 mg"], 0.04, 0.15),
            ("Levothyroxine", G_HORMONEN, "UDA", "tabl", ["200 mcg", "400 mcg", "600 mcg", "800 mcg"], 0.06, 0.25),
            ("Thiamazol", G_HORMONEN, "UDA", "tabl", ["1,25 mg", "2,5 mg", "5 mg"], 0.2, 0.7),
            ("Fenobarbital", G_OVERIG, "UDA", "tabl", ["15 mg", "60 mg", "100 mg"], 0.03, 0.15),
            ("Ketamine", G_ANESTHESIE, "UDD", "inj", ["100 mg/ml"], 0.5, 1.4),
            ("Medetomidine", G_ANESTHESIE, "UDD", "inj", ["1 mg/ml"], 1.0, 2.4),
            ("Butorfanol", G_ANESTHESIE, "UDD", "inj", ["10 mg/ml"], 1.6, 3.6),
            ("Buprenorfine", G_ANESTHESIE, "UDD", "inj", ["0,3 mg/ml"], 1.5, 3.0),
            ("Propofol", G_ANESTHESIE, "UDD", "inj emulsie", ["10 mg/ml"], 0.1, 0.3),
            ("Maropitant", G_MAAGDARM, "UDA", "inj", ["10 mg/ml"], 2.0, 3.8),
            ("Dexamethason", G_ONTSTEKING, "UDD", "inj", ["2 mg/ml"], 0.15, 0.4),
            ("Oxytetracycline", G_ANTIBIOTICA, "UDD", "inj", ["100 mg/ml", "200 mg/ml"], 0.06, 0.18),
            ("Benzylpenicilline", G_ANTIBIOTICA, "UDD", "inj", ["300 mg/ml"], 0.07, 0.2),
            ("Flunixine", G_ONTSTEKING, "UDD", "inj", ["50 mg/ml"], 0.12, 0.4),
            ("Ivermectine", G_ANTIPARASITAIR, "UDA", "inj", ["10 mg/ml"], 0.2, 0.6),
            ("Fenbendazol", G_ANTIPARASITAIR, "VRIJ", "tabl", ["250 mg", "500 mg"], 0.2, 0.6),
            ("Praziquantel/pyrantel", G_ANTIPARASITAIR, "VRIJ", "tabl", ["50/144 mg", "175/504 mg"], 0.4, 1.6),
        ]
        packs_by_form = {"tabl": ["20", "30", "50", "100", "250", "500"], "kauwtabl": ["30", "50", "100", "250"],
                         "orale susp": ["10", "32", "100", "180"], "inj": ["10", "20", "50", "100", "250"],
                         "inj emulsie": ["20", "50", "100"]}
        for gi, (name, group, code, form, strengths, lo, hi) in enumerate(generics):
            unit = "tabl" if "tabl" in form else "ml"
            for maker in r.sample(self.med_makers, 3 + gi % 3):
                label = maker.name.split()[0]
                reg = self.registration()
                for s in strengths:
                    per = r.uniform(lo, hi)
                    packs = packs_by_form[form]
                    for p in sorted(r.sample(packs, min(3, len(packs))), key=int):
                        q = int(p)
                        word = "" if form == "tabl" else " " + form
                        self.add(kind="med", name="%s %s %s%s" % (name, label, s, word), qty=p, unit=unit, vat=LOW,
                                 maker=maker, price=int(per * q ** 0.92 * 100) + 120, group=group, reg=reg, code=code)

    def _petfood(self):
        r = self.rng
        brands = ["Vitalis", "Optimum Pet", "Natura Balance", "Carnivo", "Premivet", "Felidae Select"]
        dog_lines = ["Puppy", "Junior", "Adult", "Adult Active", "Senior", "Light", "Sterilised", "Sensitive"]
        cat_lines = ["Kitten", "Adult", "Adult Indoor", "Senior", "Sterilised", "Hairball", "Sensitive"]
        sizes = ["Mini", "Medium", "Maxi"]
        flavours = ["kip", "lam en rijst", "zalm", "eend", "kalkoen", "graanvrij"]
        for bi, brand in enumerate(brands):
            maker = self.diet_makers[(bi + 1) % len(self.diet_makers)]
            for li, line in enumerate(dog_lines):
                for si, size in enumerate(sizes):
                    for fi, fl in enumerate(flavours):
                        if (bi + li + si + fi) % 3:
                            continue
                        for kg in (["1", "3", "12"] if si < 2 else ["4", "15"]):
                            self.add(kind="diet", name="%s %s %s hond %s" % (brand, size, line, fl), qty=kg, unit="kg",
                                     vat=LOW, maker=maker, price=int((float(kg) * r.uniform(4.0, 8.5) + 2) * 100),
                                     group=G_DIEETVOEDING)
            for li, line in enumerate(cat_lines):
                for fi, fl in enumerate(flavours):
                    if (bi + li + fi) % 2:
                        continue
                    for kg in ("0,4", "2", "4", "10"):
                        w = float(kg.replace(",", "."))
                        self.add(kind="diet", name="%s %s kat %s" % (brand, line, fl), qty=kg, unit="kg", vat=LOW,
                                 maker=maker, price=int((w * r.uniform(5.5, 10.0) + 1.5) * 100), group=G_DIEETVOEDING)
                    for wet in ("12 x 85", "24 x 85", "6 x 400"):
                        n, g = wet.split(" x ")
                        self.add(kind="diet", name="%s %s kat %s %s" % (brand, line, fl, "pouch" if g == "85" else "blik"),
                                 qty=wet, unit="g", vat=LOW, maker=maker,
                                 price=int(int(n) * int(g) / 1000 * r.uniform(6.0, 10.0) * 100), group=G_DIEETVOEDING)

    def _treats(self):
        r = self.rng
        treats = [("Dental sticks", ["S", "M", "L"], ["7 st", "28 st"]), ("Kauwstaaf rund", ["15 cm", "25 cm"], ["1 st", "10 st"]),
                  ("Trainingssnack", ["kip", "lam", "zalm", "lever"], ["100 g", "500 g"]),
                  ("Kattensnack", ["kip", "zalm", "tonijn", "kaas"], ["60 g", "180 g"]),
                  ("Likpasta kat", ["kip", "zalm", "rund"], ["15 x 15 g", "30 x 15 g"]),
                  ("Pilpocket", ["hond", "kat"], ["30 st", "60 st"]), ("Hondenkoekjes", ["graanvrij", "light", "puppy"], ["400 g"]),
                  ("Konijnenbrok", ["junior", "adult", "senior"], ["1,5 kg", "5 kg", "10 kg"]),
                  ("Knaagdierkorrel", ["cavia", "rat", "chinchilla", "degoe"], ["1,5 kg", "3 kg"]),
                  ("Vogelzaad", ["kanarie", "parkiet", "papegaai"], ["1 kg", "4 kg"])]
        for maker in self.diet_makers:
            brand = maker.name.split()[0]
            for name, variants, packs in treats:
                for v in variants:
                    for p in packs:
                        qty, unit = p.rsplit(" ", 1)
                        self.add(kind="diet", name="%s %s %s" % (brand, name, v), qty=qty, unit=unit, vat=LOW,
                                 maker=maker, price=self.price(1.8, 28), group=G_DIEETVOEDING)

    def _accessories(self):
        r = self.rng
        colours = ["zwart", "rood", "blauw", "groen", "roze", "oranje", "grijs", "paars"]
        items = [("Halsband nylon", ["20-30 cm", "30-45 cm", "40-55 cm", "50-70 cm"], 3, 12),
                 ("Looplijn nylon", ["120 cm", "200 cm"], 5, 16), ("Tuig nylon", ["XS", "S", "M", "L", "XL"], 8, 28),
                 ("Muilkorf kunststof", ["maat 1", "maat 2", "maat 3", "maat 4", "maat 5", "maat 6"], 6, 18),
                 ("Voerbak RVS antislip", ["0,25 l", "0,45 l", "0,9 l", "1,8 l", "2,8 l"], 3, 14),
                 ("Kattenbak met rand", ["40 cm", "50 cm"], 5, 18), ("Reflecterend veiligheidshesje", ["S", "M", "L"], 9, 20),
                 ("Koelmat", ["S", "M", "L", "XL"], 12, 45), ("Hondenjas waterdicht", ["30 cm", "40 cm", "50 cm", "60 cm"], 15, 45),
                 ("Beschermschoen", ["maat 1", "maat 2", "maat 3", "maat 4", "maat 5"], 14, 32),
                 ("Postoperatief body hond", ["XS", "S", "M", "L", "XL"], 12, 30),
                 ("Postoperatief body kat", ["XS", "S", "M"], 12, 26), ("Tekentang", ["standaard"], 2, 6),
                 ("Vlooienkam", ["fijn", "extra fijn"], 2, 6), ("Borstel", ["zacht", "hard", "dubbelzijdig"], 4, 14),
                 ("Nageltang", ["klein", "groot"], 6, 18)]
        for maker in self.supply_makers:
            for name, sizes, lo, hi in items:
                cols = colours if name.split()[0] in ("Halsband", "Looplijn", "Tuig", "Koelmat", "Hondenjas") else [""]
                for size in sizes:
                    for c in cols:
                        if c and (colours.index(c) + sizes.index(size) + len(maker.name)) % 4 == 0:
                            continue
                        self.add(kind="sup", name=("%s %s" % (name, c)).strip(), variant=size, qty="1", unit="st",
                                 vat=HIGH, maker=maker, price=self.price(lo, hi), group=G_OVERIG)
            for name, sizes, lo, hi in (("Transportbox kunststof", ["S", "M", "L", "XL"], 18, 95),
                                        ("Bench opvouwbaar", ["61 cm", "76 cm", "91 cm", "107 cm"], 35, 140),
                                        ("Kattenbakvulling klonterend", ["10 l", "20 l"], 6, 18),
                                        ("Zindelijkheidsmatten", ["30 st", "100 st"], 9, 35),
                                        ("Drinkfontein", ["2 l", "3 l"], 24, 55), ("Hondenkussen", ["60 cm", "80 cm", "100 cm", "120 cm"], 18, 70)):
                for size in sizes:
                    self.add(kind="sup", name=name, variant=size, qty="1", unit="st", vat=HIGH, maker=maker,
                             price=self.price(lo, hi), group=G_OVERIG)

    def _orthopaedics(self):
        r = self.rng
        makers = [self.maker("Kruger Veterinary Instruments"), self.maker("Optimed"), self.maker("Steriflex")]
        screws = {"1,5": range(6, 21, 2), "2,0": range(6, 31, 2), "2,4": range(8, 33, 2), "2,7": range(8, 41, 2),
                  "3,5": range(10, 61, 2), "4,5": range(14, 71, 2)}
        for maker in makers:
            for d, lengths in screws.items():
                for ln in lengths:
                    for t, lo, hi in (("Corticalisschroef", 3, 9), ("Lockingschroef", 9, 22)):
                        if t == "Lockingschroef" and d == "1,5":
                            continue
                        self.add(kind="instr", name="%s %s mm x %d mm" % (t, d, ln), variant="zelftappend", qty="1",
                                 unit="st", vat=HIGH, maker=maker, price=self.price(lo, hi), group=G_INSTRUMENTEN)
                    if ln % 4 == 0 and d in ("3,5", "4,5"):
                        self.add(kind="instr", name="Spongiosaschroef %s mm x %d mm" % ("4,0" if d == "3,5" else "6,5", ln),
                                 qty="1", unit="st", vat=HIGH, maker=maker, price=self.price(6, 15), group=G_INSTRUMENTEN)
            for d in ("2,0", "2,4", "2,7", "3,5"):
                for holes in range(4, 13):
                    for t, lo, hi in (("DCP plaat", 28, 70), ("Lockingplaat", 90, 240), ("Reconstructieplaat", 45, 110)):
                        self.add(kind="instr", name="%s %s mm %d gaten" % (t, d, holes), qty="1", unit="st", vat=HIGH,
                                 maker=maker, price=self.price(lo, hi), group=G_INSTRUMENTEN)
            for d in ("0,8", "1,0", "1,25", "1,6", "2,0", "2,5", "3,2", "4,0"):
                for t, ln in (("Kirschnerdraad", "150 mm"), ("Steinmannpen", "230 mm")):
                    for v in ("trocarpunt", "beide zijden punt"):
                        self.add(kind="instr", name="%s %s mm x %s" % (t, d, ln), variant=v, qty="10", unit="st",
                                 vat=HIGH, maker=maker, price=self.price(12, 45), group=G_INSTRUMENTEN)
            for d in ("0,4", "0,6", "0,8", "1,0", "1,2"):
                self.add(kind="instr", name="Cerclagedraad %s mm" % d, variant="rol 10 m", qty="1", unit="st", vat=HIGH,
                         maker=maker, price=self.price(14, 38), group=G_INSTRUMENTEN)
            for d in ("1,1", "1,5", "2,0", "2,5", "2,7", "3,2", "3,5", "4,5"):
                self.add(kind="instr", name="Boor %s mm AO-koppeling" % d, qty="1", unit="st", vat=HIGH, maker=maker,
                         price=self.price(18, 45), group=G_INSTRUMENTEN)

    def _waste_and_hygiene(self):
        for maker in self.supply_makers:
            for l in ("0,6", "1", "2", "3", "5", "10", "30", "60"):
                self.add(kind="sup", name="Naaldcontainer %s liter" % l, variant="UN-gekeurd", qty="1", unit="st",
                         vat=HIGH, maker=maker, price=self.price(1.2, 14), group=G_OVERIG)
            for name, variants, pack, lo, hi in (("Onderlegger", ["40 x 60 cm", "60 x 60 cm", "60 x 90 cm"], "100", 12, 40),
                                                 ("Papierrol onderzoekstafel", ["50 cm x 50 m", "60 cm x 50 m"], "6", 12, 30),
                                                 ("Afvalzak", ["60 l", "120 l", "240 l"], "50", 5, 18),
                                                 ("Celstofgaas", ["10 x 10 cm", "20 x 20 cm"], "500", 5, 14),
                                                 ("Wattenstaafjes", ["15 cm", "7,5 cm steriel"], "100", 2, 8),
                                                 ("Tongspatel hout", ["150 mm"], "100", 2, 5),
                                                 ("Thermometerhoesjes", ["standaard"], "100", 3, 8)):
                for v in variants:
                    self.add(kind="sup", name=name, variant=v, qty=pack, unit="st", vat=HIGH, maker=maker,
                             price=self.price(lo, hi), group=G_OVERIG)
