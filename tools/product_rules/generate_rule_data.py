#!/usr/bin/env python3
"""Writes the row data of product rules 065 to 113 as C++ tables.

The model numbers are our own codes: "ORVIK", a three-letter family code, the row and the
position in the row, and a capacity. Run from the repository root; it rewrites
ProductRules065to092.cpp, ProductRule073.cpp and ProductRules093to113.cpp. Edit the data here,
never in the generated files.
"""

import os
import sys

OUT = "dravo/features/product_identifiers/product_identifiers_orvikssd"
CAPS = ["128G", "256G", "512G", "1T0", "2T0"]

# Serial-number patterns: position 3 must be T, position 4 from the class, and (A-F, G-L
# pairs) position 16 from the range.
PLAIN = ("..T[ST]...........*", "..T[STU]...........*")
AF = ("..T[ST]...........[A-F].*", "..T[STU]...........[A-F].*")
GL = ("..T[ST]...........[G-L].*", "..T[STU]...........[G-L].*")
RR_PATTERN = "..T[RQYX].............*"

# The model number that rule 014 also tests: rule 081 takes it over.
SHARED_WITH_014 = "ORVIK SSDSU1960GA"
# The model number of rule 078 row 1 that rule 102 takes over.
SHARED_078_102 = "ORVIK TEE0142"
# The model number of rule 111 row 8 that row 1 of rule 024 also tests.
SHARED_024_111 = "ORVIK TVP0843512G"


def E(text):
    return ("E", text)


def P(text):
    return ("P", text)


def F(text):
    return ("F", text)


def S(text, pattern):
    return ("S", text, pattern)


def model(code, row, k):
    return f"ORVIK {code}{row:02d}{k:02d}{CAPS[k % len(CAPS)]}"


def models(code, row, count, start=0):
    return [E(model(code, row, k)) for k in range(start, start + count)]


class Row:
    def __init__(self, tests, family, oem=None, cfg=None, lsi=False, mcd=False, ff=None):
        self.tests, self.family, self.oem, self.cfg = tests, family, oem, cfg
        self.lsi, self.mcd, self.ff = lsi, mcd, ff


class Rule:
    def __init__(self, number, product, protocol, rows):
        self.number, self.product, self.protocol, self.rows = number, product, protocol, rows


QSSD = "Quarnell SSD"


def series(word):
    return f"ORVIK SSD {word} Series"


def rule065():
    oem = lambda r: "Generic" if r <= 17 else "Zk" if r <= 23 else "Pollimar" if r <= 30 else "Vaskerin"
    digit = {"Generic": "1", "Zk": "2", "Pollimar": "3", "Vaskerin": "7"}
    caps = ["128", "256", "360", "512", "1024", "2048"]
    letters = "ABCDEFGHJKLMNPQRSTUVWXYZ"
    m2 = {13, 15, 20, 23, 25, 26, 27, 28, 29, 30, 35, 36}
    lower = {13, 15, 20, 23, 25, 28, 35, 36}
    cfgs = {}
    for r in range(2, 37):
        if r in (24, 31):
            continue
        letter = "i" if r in lower else letters[r % len(letters)]
        cfgs[r] = f"{letter}{digit[oem(r)]}UB_{caps[r % len(caps)]}"
    cfgs[9], cfgs[8] = cfgs[5], cfgs[6]
    rows = [Row([E("SMI2260HH"), E("SMI2262HH"), E("SM2262")], QSSD, "Generic")]
    for r in range(2, 37):
        count = 12 if r == 31 else 2 if r <= 16 else 1
        family = series("Quadra Q6") if r <= 7 else series("Quadra Q6 Pro") if r <= 9 else series("Quadra Q7")
        rows.append(Row(models("QDR", r, count), family, oem(r), cfgs.get(r), ff="M_2" if r in m2 else None))
    return Rule(65, "Quadrell", "NVME", rows)


def simple(number, product, protocol, code, counts, family, oems, **extra):
    rows = []
    for r, (count, oem) in enumerate(zip(counts, oems), start=1):
        rows.append(Row(models(code, r, count), family, oem, **extra))
    return Rule(number, product, protocol, rows)


def rule067():
    fam = series("Wembra W2")
    rows = [Row(models("WMB", 1, 3), fam, "Generic", lsi=True)]
    for r in range(2, 5):
        rows.append(Row(models("WMB", r, 1), fam, "Pollimar", str(27247 + r), lsi=True))
    return Rule(67, "Wembrick", "ATA", rows)


def rule068():
    fam = series("Pellra P540")
    rows = []
    for i, cap in enumerate([120, 180, 240, 360, 480, 960, 1920]):
        rows.append(Row([E(f"ORVIK PWF25{cap}G")], fam, "Generic", f"N1UA_{cap}", ff="_2_5"))
    for i, cap in enumerate([64, 128, 180, 256, 360, 512, 1024, 2048]):
        rows.append(Row([E(f"ORVIK PWFM2{cap}G")], fam, "Generic", f"N1UM_{cap}", ff="M_2"))
    return Rule(68, "Pellworth540", "ATA", rows)


def rule069():
    return Rule(69, "Buvrane", "NVME", [Row(models("BVR", 1, 2), series("Buvra B1"), "Generic"),
                                        Row(models("BVR", 2, 7), series("Buvra B2"), "Generic")])


def rule071():
    fam = series("Mordra X8")
    row2 = [E("ORVIK MX80201512G"), E("MX80201512G"), E("4817263:MX8.512A"), E("4817264:MX8.1T0A")]
    return Rule(71, "MordaneX8", "NVME", [Row(models("MX8", 1, 7), fam, "Generic", ff="x8_AIC"),
                                          Row(row2, fam, "Nethravo", ff="x8_AIC")])


def rule072():
    fam = series("Trelma T1")
    rows = [Row([E("SMI2263BC")] + models("TRM", 1, 10), fam, "Generic")]
    caps = [128, 256, 512, 128, 256, 512, 128, 256, 512]
    for r in range(2, 11):
        oem = "Generic" if r <= 4 else "Kestova" if r <= 7 else "Vaskerin"
        digit = {"Generic": "1", "Kestova": "4", "Vaskerin": "7"}[oem]
        cap = caps[r - 2]
        rows.append(Row([E(f"ORVIK TRM{r:02d}{cap}G")], fam, oem, f"f{digit}UC_{cap}", ff="SiP"))
    return Rule(72, "Trelmoss", "NVME", rows)


def rule073():
    """Four groups of the same configurations, each group with a model-number form of its own."""
    fam = series("Ristra R3")
    # Configurations: (base, pair, ConfigID, groups that hold it).
    plain_all = [(f"P{i}", PLAIN, str(27921 + i), "ABCD") for i in range(6)]
    plain_more = [("P6", PLAIN, "27927", "AD"), ("P7", PLAIN, "27928", "A"), ("P8", PLAIN, "27929", "D")]
    shared = []
    for i in range(5):
        shared.append((f"S{i}", AF, str(27930 + 2 * i), "ABCD"))
        shared.append((f"S{i}", GL, str(27931 + 2 * i), "ABCD"))
    configs = plain_all + plain_more + shared
    groups = [("A", None, False, "A"), ("B", "Zk", True, "Z"), ("C", "Pollimar", False, "P"),
              ("D", "Vaskerin", True, "V")]
    rows = []
    for name, oem, sed, form in groups:
        for base, pair, cfg, where in configs:
            if name not in where:
                continue
            m = f"ORVIK RSV{base}{form}480G"
            tests = [S(m, pair[0])]
            if sed:
                tests.append(S(m + " SED", pair[1]))
            tests.append(S(m, pair[1]))
            rows.append(Row(tests, fam, oem, cfg, lsi=True))
    return Rule(73, "Ristavel", "ATA", rows)


def rule074():
    fam = series("Saldra S2")
    rows = [Row([E("SM2263"), E("SM2263MP"), E("ORVIK SLD0100")], QSSD, "Generic"),
            Row([E("ORVIK SLD02MC1T0")], QSSD, "Generic", mcd=True),
            Row([E("ORVIK SLD0300")], QSSD, "Generic")]
    for r, cap in zip((4, 5, 6), (512, 1024, 2048)):
        rows.append(Row([E(f"ORVIK SLD{r:02d}{cap}G")], QSSD, "Generic", f"A1UB_{cap}", ff="M_2"))
    rows.append(Row([E("SMI2263NH")], fam, "Generic"))
    zk = [(256, "256G"), (512, "512G"), (1024, "1T0"), (2048, "2T0")]
    for r, (cap, text) in zip(range(8, 12), zk):
        rows.append(Row([E(f"ORVIK SLDZK{text}")], fam, "Zk", f"B2UB_{cap}", ff="M_2"))
    caps = [256, 512, 1024, 2048]
    for i, r in enumerate(range(12, 20)):
        rows.append(Row([E(f"ORVIK SLD{r:02d}{caps[i % 4]}G")], fam, "Pollimar",
                        f"{'CG'[i // 4]}3UB_{caps[i % 4]}", ff="M_2"))
    for i, r in enumerate(range(20, 28)):
        tests = [E(f"ORVIK SLD{r:02d}{caps[i % 4]}G")]
        if r == 26:
            tests.append(E(f"ORVIK SLD{r:02d}{caps[i % 4]}GV"))
        rows.append(Row(tests, fam, "Vaskerin", f"{'DH'[i // 4]}7UB_{caps[i % 4]}", ff="M_2"))
    for i, r in enumerate(range(28, 31)):
        rows.append(Row([E(f"ORVIK SLD{r:02d}{caps[i + 1]}G")], fam, "Kestova", f"E4UB_{caps[i + 1]}",
                        ff="M_2"))
    return Rule(74, "Saldrick", "NVME", rows)


def rule078():
    row1 = models("TEE", 1, 41) + [E(SHARED_078_102)]
    return Rule(78, "TovrinPlusRRREE", "NVME", [
        Row(row1, QSSD, "Generic", ff="E3_S_7_5mm"),
        Row(models("TEE", 2, 10), QSSD, "Zk", ff="E3_S"),
        Row(models("TEE", 3, 18), QSSD, "Vaskerin", ff="E3_S")])


def rule080():
    fam = series("Wistra W4")
    counts = [33, 10, 6, 10]
    oems = ["Generic", "Zk", "Pollimar", "Fenwaze"]
    rows = [Row(models("WST", r, c), fam, o) for r, (c, o) in enumerate(zip(counts, oems), start=1)]
    rows.append(Row(models("WST", 5, 3) + [P("ORVIK WSTX5")], fam, "Pruvelle"))
    return Rule(80, "Wistrane", "NVME", rows)


def rule081():
    fam = series("Tovra TQ")
    row1 = models("TRQ", 1, 40) + [E(SHARED_WITH_014)]
    spec = [(1, "Nethravo", "U_2_15mm"), (1, "Rusnivar", "U_2_15mm"), (7, "Kestova", "EDSFF_1U_Long"),
            (6, "Vaskerin", "U_2_15mm")]
    rows = [Row(row1, fam, "Generic", ff="E1_L_9_5mm")]
    for r, (c, o, ff) in enumerate(spec, start=2):
        rows.append(Row(models("TRQ", r, c), fam, o, ff=ff))
    return Rule(81, "TovrinPlusRefreshQLC", "NVME", rows)


def rule082():
    counts = [25, 1, 3, 3, 2, 8, 1, 5]
    oems = ["Generic", "Fenwaze", "Kestova", "Generic", "Kestova", "Generic", "Fenwaze", "Kestova"]
    fams = [series("Mordra Q16")] * 3 + [series("Mordra Q16 Ruler")] * 2 + [series("Mordra Q16 Long")] * 3
    ruler = {4, 5, 6, 8}
    rows = [Row(models("MRQ", r, c), f, o, ff="Ruler" if r in ruler else None)
            for r, (c, o, f) in enumerate(zip(counts, oems, fams), start=1)]
    return Rule(82, "MordaneRefreshQLC16kIU", "NVME", rows)


def rule084():
    counts = [1, 2, 1, 2]
    oems = ["Generic", "Generic", "Vaskerin", "Vaskerin"]
    cfgs = ["29548", "29549", "29548", "29549"]
    rows = [Row(models("OBP", r, c), QSSD, o, cfg, lsi=True)
            for r, (c, o, cfg) in enumerate(zip(counts, oems, cfgs), start=1)]
    return Rule(84, "OmbriskPro", "ATA", rows)


def rule085():
    fam = series("Pellra DC")
    rows = [Row([E(f"ORVIK PDC{r:02d}{cap}G")], fam, "Generic", f"D1UA_{cap}", ff="_2_5")
            for r, cap in enumerate([240, 480, 960, 1920], start=1)]
    return Rule(85, "PellworthDC", "ATA", rows)


def rule086():
    fam = series("Quelva QV")
    return Rule(86, "Quelvanta", "NVME", [Row(models("QLV", 1, 3), fam),
                                          Row(models("QLV", 2, 9), fam, "Generic", ff="x4_AIC"),
                                          Row(models("QLV", 3, 3), fam, "Brindosa")])


def rule087():
    return Rule(87, "Volkett", "ATA", [Row([P("ORVIK VLKA"), P("ORVIK VLKB")], series("Volka V1"), "Generic"),
                                       Row([F("BT")], series("Volka V1")),
                                       Row([P("ORVIK VLKC"), P("ORVIK VLKD")], series("Volka V2"), "Generic")])


def rule088():
    counts = [1, 6, 12, 13, 5, 161, 14, 21, 3, 2, 10, 4, 19, 7, 10, 5, 2, 1]
    oems = {1: "Generic", 6: "Generic", 13: "Generic", 2: "Zk", 7: "Zk", 14: "Zk", 4: "Pollimar",
            11: "Pollimar", 5: "Rusnivar", 12: "Rusnivar", 8: "Vaskerin", 15: "Vaskerin", 9: "Fenwaze",
            17: "Fenwaze", 10: "Nethravo", 18: "Nethravo", 16: "Dunmarrow"}
    u2 = {4, 5, 8, 9, 10, 11, 12, 14, 18}

    def family(r):
        return (series("Mordra M1") if r == 1 else series("Mordra M1 Zk") if r == 2 else
                series("Mordra M2") if r <= 10 else series("Mordra M3"))

    rows = []
    for r, count in enumerate(counts, start=1):
        if r in (2, 7, 14):  # customer model strings of thirteen letters and digits
            tests = [E(f"ZKMRD{r:02d}{k:02d}{CAPS[k % 5][:2]}AB") for k in range(count)]
        elif r in (10, 18):  # customer part numbers
            tests = [E(f"{5120000 + r * 100 + k}:MRD.{r:02d}{k}") for k in range(count)]
        else:
            tests = models("MRD", r, count)
            if r in (4, 8, 11):  # also without the maker word
                tests[-1] = E(tests[-1][1][len("ORVIK "):])
            if r in (8, 15):  # also 39-character customer strings, padded with blanks
                tests[-2] = E(f"VSK MRD{r:02d}".ljust(33) + f"V{r:02d}512")
        rows.append(Row(tests, family(r), oems.get(r), ff="U_2_15mm" if r in u2 else None))
    return Rule(88, "Mordane", "NVME", rows)


def rule090():
    counts = [8, 4, 5, 6, 24, 15, 16, 18, 28, 12, 7, 10, 6, 6, 12, 12]
    oems = {1: "Generic", 2: "Generic", 7: "Generic", 13: "Generic", 3: "Zk", 8: "Zk", 14: "Zk",
            4: "Pollimar", 5: "Pollimar", 11: "Pollimar", 6: "Rusnivar", 12: "Rusnivar", 9: "Vaskerin",
            15: "Vaskerin", 10: "Dunmarrow", 16: "Dunmarrow"}
    ffs = {r: "_2_5in" for r in (3, 4, 5, 7, 10, 11, 13, 14, 15, 16)}
    ffs.update({2: "M_2", 8: "M_2", 9: "M_2", 6: "M2"})

    def family(r):
        return (series("Stravra S1") if r == 1 else series("Stravra S1 M.2") if r == 2 else
                series("Stravra S2") if r <= 4 else series("Stravra S3") if r <= 10 else series("Stravra S4"))

    rows = []
    for r, count in enumerate(counts, start=1):
        if r == 5:
            tests = models("SVR", r, 6) + [E(long_model(1, k)) for k in range(18)]
        elif r == 11:
            tests = [E(long_model(2, k)) for k in range(7)]
        else:
            tests = models("SVR", r, count)
        rows.append(Row(tests, family(r), oems[r], ff=ffs.get(r)))
    return Rule(90, "StravenyRefresh", "ATA", rows)


def straveny_prefix(row, k):
    return f"ORVIK STV{row}P{k:02d}{CAPS[k % 5]}"


def long_model(row, k):
    """A model text of rule 094 rows 1 and 2, seven blanks, and a customer part number."""
    return straveny_prefix(row, k) + " " * 7 + f"CP{row}{k:02d}7731"


def rules065to092():
    return [
        rule065(),
        simple(66, "Haverlune", "ATA", "HVL", [2, 2, 2], series("Haverna H1"), ["Generic", "Zk", "Pollimar"]),
        rule067(), rule068(), rule069(),
        simple(70, "Sarkeen", "ATA", "SRK", [2], series("Sarka S1"), ["Generic"]),
        rule071(), rule072(), rule073(), rule074(),
        simple(75, "TovrinPlusRRRVE", "NVME", "TVE", [19], QSSD, ["Generic"], ff="E3_S_7_5mm"),
        simple(76, "TovrinPlusRefresh3", "NVME", "TR3", [16], QSSD, ["Generic"], ff="U_2_15mm"),
        simple(77, "Dravenish", "NVMe", "DRV", [6], QSSD, ["Generic"]),
        rule078(),
        simple(79, "Orrimont", "ATA", "ORM", [8], series("Orrima O1"), ["Generic"]),
        rule080(), rule081(), rule082(),
        Rule(83, "TovrinPlusRefresh", "NVME", [Row(models("TRF", 1, 16), QSSD, "Generic"),
                                               Row(models("TRF", 2, 1), QSSD, "Kestova", ff="U_2_15mm")]),
        rule084(), rule085(), rule086(), rule087(), rule088(),
        simple(89, "TovrinPlusRRQLC", "NVME", "TRR", [2], QSSD, [None]),
        rule090(),
        simple(91, "MarnockSEHD", "ATA", "MSH", [3], series("Marna SE HD"), ["Generic"]),
        simple(92, "GorvaineTemblo", "ATA", "GVT", [10, 3, 6], series("Gorva Temblo"), ["Generic", "Zk", "Vaskerin"]),
    ]


def rule094():
    fams = [series("Stravra S5 Pollimar A"), series("Stravra S5 Pollimar B"), series("Stravra S5"),
            series("Stravra S5 Plus")]
    rows = [Row([P(straveny_prefix(1, k)) for k in range(18)], fams[0], "Pollimar", ff="_2_5in"),
            Row([P(straveny_prefix(2, k)) for k in range(18)], fams[1], "Pollimar", ff="_2_5in")]

    def mixed(r, a, b, c):
        tests = models("STV", r, a)
        tests += [P(f"ORVIK STVX{r:02d}{k:02d}") for k in range(b)]
        tests += models("STV", r, c, start=a)
        tests[-1] = E(f"ORVIK STV{r:02d}Q512G" + " " * 4 + f"PN{r:02d}1234")
        return tests

    counts = {4: 4, 5: 1, 6: 6, 7: 7, 8: 6, 9: 5, 10: 6, 12: 9, 13: 2, 14: 18, 15: 6, 16: 6, 17: 7}
    oems = {3: "Pollimar", 11: "Pollimar", 4: "Rusnivar", 12: "Rusnivar", 5: "Pruvelle", 13: "Pruvelle",
            6: "Generic", 14: "Generic", 7: "Zk", 15: "Zk", 8: "Vaskerin", 16: "Vaskerin", 9: "Dunmarrow",
            17: "Dunmarrow"}
    ff = {r: "_2_5in" for r in (3, 4, 7, 9, 11, 14, 17)}
    ff[12] = "M_2_2080"
    for r in range(3, 18):
        tests = mixed(r, 16, 17, 10) if r == 3 else mixed(r, 18, 17, 11) if r == 11 else models("STV", r, counts[r])
        rows.append(Row(tests, fams[2] if r <= 9 else fams[3], oems.get(r), ff=ff.get(r)))
    return Rule(94, "Straveny", "ATA", rows)


def rule095():
    fam = series("Faldra Quantum")
    row2 = [E("ORVIK FQN0200"), E("ORVIK FQN0201")]
    row2 += [P(f"ORVIKFQN2A{k:02d}XX") for k in range(15)]
    row2 += [E("ORVIK FQN0202")]
    row2 += [P(f"ORVIKFQN2B{k:02d}XX") for k in range(15)]
    return Rule(95, "FaldricQuantum", "SCSI", [Row([E("ORVIK FQN0100")], fam), Row(row2, fam, "Generic")])


def rule097():
    fam = series("Tambra T545")
    ff25 = {1, 2, 3, 5, 6, 8, 13, 14, 15, 18, 19}
    form = lambda r: "_2_5" if r in ff25 else "M_2"
    # Capacities by form, so that a capacity and a form name one configuration.
    caps = {"_2_5": [64, 120, 128, 180, 256, 512, 1024, 2048], "M_2": [128, 256, 512, 1024, 2048, 120]}
    code = lambda digit, f: f"T{digit}U{'A' if f == '_2_5' else 'M'}"
    rows, generic = [], {"_2_5": [], "M_2": []}
    for r in range(1, 15):
        f = form(r)
        cap = caps[f][len(generic[f])]
        lit = f"ORVIK TB5{r:02d}{cap}G"
        generic[f].append((lit, cap))
        rows.append(Row([E(lit)], fam, "Generic", f"{code(1, f)}_{cap}", ff=f))
    taken = {"_2_5": 0, "M_2": 0}
    for r in range(15, 21):
        f = form(r)
        lit, cap = generic[f][taken[f]]  # the literal of a Generic row of the same form, one letter more
        taken[f] += 1
        rows.append(Row([E(lit + "P")], fam, "Pollimar", f"{code(5, f)}_{cap}", ff=f))
    return Rule(97, "Tamberlo545", "ATA", rows)


def rule098():
    fam = series("Ristra RR")
    cfgs = [str(28101 + i) for i in range(10)]
    groups = [("Generic", "G", lambda i: 1), ("Zk", "Z", lambda i: 2), ("Pollimar", "P", lambda i: 1),
              ("Pelzanor", "L", lambda i: 2 if 2 <= i <= 6 else 1), ("Vaskerin", "V", lambda i: 2)]
    rows = []
    for oem, letter, tests in groups:
        for i in range(10):
            lits = [S(f"ORVIK RSR{letter}{i}{k}480G", RR_PATTERN) for k in range(tests(i))]
            rows.append(Row(lits, fam, oem, cfgs[i], lsi=True))
    return Rule(98, "RistavelRefresh", "ATA", rows)


def rule103():
    fam = series("Mordra R M.2")
    spec = [(10, "Generic", "M_2"), (6, "Pollimar", None), (4, "Fenwaze", None), (5, "Kestova", None)]
    return Rule(103, "MordaneRefreshM2", "NVME",
                [Row(models("MR2", r, c), fam, o, ff=ff) for r, (c, o, ff) in enumerate(spec, start=1)])


def rule105():
    fam = series("Pasqua P1")
    rows = [Row([F("7Q2V")], fam)]
    spec = [(8, "Pollimar"), (10, "Rusnivar"), (1, "Oskavel"), (3, "Pruvelle"), (40, "Generic"), (14, "Zk"),
            (19, "Vaskerin"), (8, "Dunmarrow"), (10, "Fenwaze")]
    rows += [Row(models("PSQ", r, c), fam, o) for r, (c, o) in enumerate(spec, start=2)]
    return Rule(105, "Pasquor", "NVME", rows)


def rule106():
    fam = series("Ristra RR2")
    rows = []
    for oem in ("Generic", "Zk", "Pollimar", "Vaskerin"):
        two = oem in ("Zk", "Vaskerin")
        tag = oem[0]
        large = [E(f"ORVIK RR2{tag}960G")] + ([E(f"ORVIK RR2{tag}960GX")] if two else [])
        small = [E(f"ORVIK RR2{tag}480G")] + ([E(f"ORVIK RR2{tag}480GX")] if two else [])
        rows += [Row(large, fam, oem, "29701", lsi=True), Row(small, fam, oem, "29702", lsi=True)]
    return Rule(106, "RistavelRefresh2", "ATA", rows)


def rule110():
    fam = series("Quadra DC")
    rows = []
    caps = [128, 256, 512, 1024, 2048]
    for r in range(1, 11):
        m2 = 3 <= r <= 7
        cap = caps[(r - 3) % 5] if m2 else caps[[1, 2, 8, 9, 10].index(r)]
        rows.append(Row([E(f"ORVIK QDD{r:02d}{cap}G")], fam, "Generic",
                        f"{'k' if m2 else 'K'}1UD_{cap}", ff="M_2" if m2 else None))
    return Rule(110, "QuadrellDC", "NVME", rows)


def rule111():
    counts = [7, 3, 3, 6, 15, 3, 3, 43, 20, 2, 8, 1]
    oems = ["Generic", "Pollimar", "Rusnivar", "Vaskerin", None, "Pollimar", "Rusnivar", "Generic", "Vaskerin",
            "Fenwaze", "Nethravo", "Kestova"]
    rows = []
    for r, (c, o) in enumerate(zip(counts, oems), start=1):
        tests = models("TVP", r, c)
        if r == 8:
            tests[-1] = E(SHARED_024_111)
        rows.append(Row(tests, series("Tovra Plus") if r <= 4 else series("Tovra Plus E"), o,
                        ff="U_2_15mm" if r == 8 else None))
    return Rule(111, "TovrinPlus", "NVME", rows)


def rule112():
    counts = [8, 1, 10, 6, 4, 1]
    oems = ["Generic", "Generic", "Generic", "Rusnivar", "Dunmarrow", "Fenwaze"]
    fams = [series("Mordra 7 A"), series("Mordra 7 B")] + [series("Mordra 7")] * 4
    return Rule(112, "Mordane7MM", "NVME",
                [Row(models("M7M", r, c), f, o, ff="_7mm" if r <= 3 else None)
                 for r, (c, o, f) in enumerate(zip(counts, oems, fams), start=1)])


def rule113():
    fam = series("Coldra C1")
    bases = [f"ORVIK CDV{n:02d}" for n in range(25)]
    suffix_generic, double = "A", 3  # the base tested with a second literal in the Generic group
    cfg = {b: str(30101 + i) for i, b in enumerate(bases)}
    ff = lambda i: ("M.2 2280", "M.2 2242", "2.5 7MM", "2.5 9MM", "MSATA")[i % 5]
    caps = ["128GB", "256GB", "512GB", "1024GB"]
    rows = [Row(models("CDV", 1, 9), fam, "Generic", lsi=True)]
    for i, b in enumerate(bases):
        tests = [E(b)] + ([E(b + suffix_generic)] if i == double else [])
        rows.append(Row(tests, fam, "Generic", cfg[b], lsi=True))
    for i, b in enumerate(bases):
        tests = ([] if i == double else [E(b + "A")]) + [E(b + "A SED")]
        rows.append(Row(tests, fam, "Zk", cfg[b], lsi=True))
    pollimar = [b for i, b in enumerate(bases) if i not in (double, 5)]
    pollimar.insert(5, pollimar.pop())
    for b in pollimar:
        rows.append(Row([E(b + "P")], fam, "Pollimar", cfg[b], lsi=True))
    for i, b in enumerate(bases):
        if i == double:
            continue
        rows.append(Row([E(f"{b} {ff(i)} {caps[i % 4]}")], fam, "Vaskerin", cfg[b], lsi=True))
    return Rule(113, "Coldivar", "ATA", rows)


def rules093to113():
    return [
        Rule(93, "MoravelDC", "NVME", [Row([E(f"ORVIK MDC{r:02d}{cap}G")], series("Morava DC"), "Generic",
                                           f"M1UD_{cap}", ff="M_2")
                                       for r, cap in enumerate([480, 960, 1920, 3840, 7680], start=1)]),
        rule094(), rule095(),
        Rule(96, "Quenwick3", "ATA", [Row(models("QW3", 1, 5), series("Quenra Q3"), "Generic"),
                                      Row(models("QW3", 2, 2), series("Quenra Q3"), "Zk")]),
        rule097(), rule098(),
        simple(99, "Drusal", "NVME", "DRS", [12, 3, 10, 6], series("Drusa D1"), ["Generic", "Zk", "Pollimar", "Vaskerin"]),
        Rule(100, "MoravelE", "NVME", [Row([E(f"ORVIK MVE{cap}G")], series("Morava E"), "Generic", f"M1UE_{cap}",
                                           ff="M_2") for cap in (256, 512)]),
        Rule(101, "TovrinPlusRefreshQLCPDP", "NVME", [Row([E("ORVIK TOVRA PLUS PDP")], QSSD),
                                                      Row(models("TQP", 2, 4), QSSD, "Generic", ff="U_2_15mm")]),
        Rule(102, "TovrinPlusRRREE8k", "NVME", [Row(models("TE8", 1, 4) + [E(SHARED_078_102)], QSSD, "Generic",
                                                    ff="E3_S")]),
        rule103(),
        simple(104, "PellworthRefresh", "ATA", "PWR", [6], QSSD, ["Generic"], ff="M_2"),
        rule105(), rule106(),
        Rule(107, "VolkettSLC", "ATA", [Row([P("ORVIK VSLX2400SLC08"), P("ORVIK VSLX2400SLC16")],
                                            series("Volka SLC"), "Generic")]),
        Rule(108, "QuadrellE", "NVME", [Row([E(f"ORVIK QDE{cap}G")], series("Quadra E"), "Generic", f"q1UE_{cap}",
                                            ff="M_2") for cap in (256, 512)]),
        Rule(109, "HarvoskHD", "ATA", [Row([E("ORVIK HVH0100"), E("ORVIK HVH0100 LOADER")], series("Harva HD"),
                                           "Generic")]),
        rule110(), rule111(), rule112(), rule113(),
    ]


# --- C++ output -------------------------------------------------------------------------

PRODUCT_FORM = {"_2_5": "FF_2_5", "_2_5in": "FF_2_5in", "_7mm": "FF_7mm", "x4_AIC": "X4_AIC",
                "x8_AIC": "X8_AIC"}


def cxx_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def cxx_test(test):
    kind = test[0]
    if kind == "E":
        return f"exactModel({cxx_string(test[1])})"
    if kind == "P":
        return f"modelPrefix({cxx_string(test[1])})"
    if kind == "F":
        return f"firmwarePrefix({cxx_string(test[1])})"
    return f"modelAndSerial({cxx_string(test[1])}, {pattern_name(test[2])})"


PATTERNS = {PLAIN[0]: "narrowPlain", PLAIN[1]: "widePlain", AF[0]: "narrowAtoF", AF[1]: "wideAtoF",
            GL[0]: "narrowGtoL", GL[1]: "wideGtoL", RR_PATTERN: "refreshPattern"}


def pattern_name(pattern):
    return PATTERNS[pattern]


def wrap(items, indent, width=116):
    lines, line = [], indent
    for item in items:
        piece = item + ","
        if len(line) + len(piece) + 1 > width and line.strip():
            lines.append(line.rstrip())
            line = indent
        line += piece + " "
    if line.strip():
        lines.append(line.rstrip())
    return lines


def cxx_rule(rule):
    n = f"{rule.number:03d}"
    out = [f"// {rule.product}"]
    for r, row in enumerate(rule.rows, start=1):
        out.append(f"constexpr RuleTest rule{n}Row{r}[] = {{")
        out += wrap([cxx_test(t) for t in row.tests], "    ")
        out.append("};")
    out.append(f"constexpr RuleRow rule{n}Rows[] = {{")
    for r, row in enumerate(rule.rows, start=1):
        fields = [f".product = &products::{rule.product}", f".productFamily = {cxx_string(row.family)}"]
        if row.oem:
            fields.append(f".oem = &oems::{row.oem}")
        if row.cfg:
            fields.append(f".configId = {cxx_string(row.cfg)}")
        if row.lsi:
            fields.append(".lsi = true")
        if row.mcd:
            fields.append(".multiComponentDevice = true")
        fields.append(f".protocol = &protocols::{rule.protocol}")
        if row.ff:
            fields.append(f".formFactor = &form_factors::{PRODUCT_FORM.get(row.ff, row.ff)}")
        out.append(f"    {{rule{n}Row{r}, {{{', '.join(fields)}}}}},")
    out.append("};")
    out.append(f"constinit const RuleTable productRule{n}Table{{rule{n}Rows}};")
    out.append("")
    return out


HEADER = """// {what}
// Generated by tools/product_rules/generate_rule_data.py from the row data there; edit that
// script and run it again rather than editing this file.
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductRuleTables.h"
#include "dravo/features/product_identifiers/product_identifiers_orvikssd/ProductVocabulary.h"

namespace dravo::features::product_identifiers::quarnell_ssd {{
"""

PATTERN_BLOCK = """// Serial-number patterns: T third, the class fourth, and in the A-F and G-L pairs a letter of the
// range at position 16. The narrow pattern of each pair accepts a subset of the wide one.
""" + "".join(f'constexpr std::string_view {PATTERNS[p]} = "{p}";\n' for p in (*PLAIN, *AF, *GL))


def write(path, what, rules, preamble=""):
    lines = [HEADER.format(what=what)]
    if preamble:
        lines.append(preamble)
    for rule in rules:
        lines += cxx_rule(rule)
    lines.append("}  // namespace dravo::features::product_identifiers::quarnell_ssd")
    with open(os.path.join(OUT, path), "w") as f:
        f.write("\n".join(lines) + "\n")


def main():
    if not os.path.isdir(OUT):
        sys.exit("run from the repository root")
    part4 = rules065to092()
    write("ProductRules065to092.cpp", "Rules 065 to 092 (073 has a file of its own).",
          [r for r in part4 if r.number != 73])
    write("ProductRule073.cpp", "Rule 073: model numbers paired with serial-number patterns.",
          [r for r in part4 if r.number == 73], PATTERN_BLOCK)
    write("ProductRules093to113.cpp", "Rules 093 to 113.", rules093to113(),
          '// Rule 098 pairs every model number with one pattern: T third, R, Q, Y or X fourth, 16 characters at least.\n'
          f'constexpr std::string_view refreshPattern = "{RR_PATTERN}";\n')


if __name__ == "__main__":
    main()
