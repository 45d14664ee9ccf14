"""A new fund entered the way a screen-reader user enters it.

From the claim list: "Stammdaten" -> "Kassen" -> "Zufügen", every field found
by its label, "OK"; the list shows the fund, and opx.mdb holds it exactly as
typed (apostrophes, umlauts, "%" and "_" included).
"""

import os
import sqlite3

import pyatspi

from atspi_driver import (A11yError, accept_messages, audit, check, choose, field, fill, find, group, log, menu,
                          press, scenario, select_row, table_rows, type_text, wait_closed, wait_window)

# Label -> text; (frame, label) for the fields of a frame, whose labels stand twice.
# The fields of TYPED are typed key by key, the others filled at once.
TEXTS = {
    "Kurzbezeichnung": "ÖGK'%_",
    "Bezeichnung": "Österreichische Gesundheitskasse 'Kärnten' 100% _",
    "Zusatz": 'Landesstelle "Süd"; DROP TABLE OPX_STKASS; --',
    "Externe ID": "ext_%'1",
    ("Adresse für Ansuchen", "Strasse"): "Kempfstraße 8",
    ("Adresse für Ansuchen", "PLZ/Ort"): "9020",
    ("Adresse für Ansuchen", "Ort"): "Klagenfurt am Wörthersee",
    ("Adresse für Abrechnung", "Strasse"): "Postfach 12",
    "Telefon": "050 766-16",
    "eMail": "abrechnung@example.at",
    "SV-Kassencode": "16",
    "Partnernummer": "123456",
    "Max. Kassenanteil (Brutto)": "1.234,50",
}
TYPED = {"Bezeichnung", "Max. Kassenanteil (Brutto)"}


def start(app, practice_data=False):
    """The claim list once the program is ready; the warnings of a first start are answered and,
    without practice data, the settings it opens over the claim list are left for later ("Abbrechen")."""
    main_window = wait_window(app, "OPX", prefix=True)
    find(main_window, pyatspi.ROLE_LABEL, "Bereit.", prefix=True, timeout=60)
    accept_messages(app, quiet=1.0)
    if not practice_data:
        settings = wait_window(app, "Einstellungen")
        press(settings, "Abbrechen")
        wait_closed(settings)
    return main_window


def add_fund(app, main_window, texts=TEXTS):
    """Adds the fund through the fund list and its detail window; returns the accessibility findings."""
    menu(main_window, "Stammdaten", "Kassen")
    fund_list = wait_window(app, "Liste Kassen")
    press(fund_list, "Zufügen")
    detail = wait_window(app, "Kasse 0")
    findings = audit(detail)

    for label, text in texts.items():
        root, name = (group(detail, label[0]), label[1]) if isinstance(label, tuple) else (detail, label)
        (type_text if name in TYPED else fill)(field(root, name), text)
    choose(field(detail, "SV-Bundesland"), "6 - Kärnten")
    check(detail, "Bewilligungsnummer erforderlich", True)
    check(detail, "Diese Kasse aktualisieren", False)
    press(detail, "OK")
    wait_closed(detail)

    grid = find(fund_list, pyatspi.ROLE_TABLE, "Kassen")
    select_row(grid, 1, texts["Kurzbezeichnung"])
    rows = [r for r in table_rows(grid) if r[1] == texts["Kurzbezeichnung"]]
    if len(rows) != 1 or rows[0][2] != texts["Bezeichnung"]:
        raise A11yError(f"the fund list shows {rows}")
    findings += audit(fund_list) + audit(main_window)
    press(fund_list, "Beenden")
    wait_closed(fund_list)
    return findings


def main(app):
    main_window = start(app)
    findings = add_fund(app, main_window)

    db = sqlite3.connect(os.path.join(os.environ["OPX_A11Y_HOME"], "opx.mdb"))
    db.row_factory = sqlite3.Row
    stored = db.execute("SELECT * FROM OPX_STKASS WHERE KBEZ = ?", (TEXTS["Kurzbezeichnung"],)).fetchall()
    if len(stored) != 1:
        raise A11yError(f"{len(stored)} funds stored with the short name {TEXTS['Kurzbezeichnung']!r}")
    row = stored[0]
    expected = {
        "BEZ": TEXTS["Bezeichnung"],
        "ZUSATZ": TEXTS["Zusatz"],
        "EXTID": TEXTS["Externe ID"],
        "STRASSE": TEXTS[("Adresse für Ansuchen", "Strasse")],
        "PLZ": TEXTS[("Adresse für Ansuchen", "PLZ/Ort")],
        "ORT": TEXTS[("Adresse für Ansuchen", "Ort")],
        "VSTRASSE": TEXTS[("Adresse für Abrechnung", "Strasse")],
        "TEL": TEXTS["Telefon"],
        "EMAIL": TEXTS["eMail"],
        "SVKASSNR": TEXTS["SV-Kassencode"],
        "SVBLNR": 6,
        "SVVPNR": 123456,
        "KAMAXBRUTTO": 1234.5,
        "KZBEWILLNR": 1,
        "KZUPDATE": 0,
    }
    wrong = {k: (row[k], v) for k, v in expected.items() if row[k] != v}
    if wrong:
        raise A11yError(f"stored values differ (stored, typed): {wrong}")
    for f in findings:
        log("finding:", f)
    if findings:
        raise A11yError(f"{len(findings)} control(s) a screen reader cannot name")


if __name__ == "__main__":
    scenario(main)
