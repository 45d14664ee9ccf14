"""A practice's first day, from an empty program folder, through the windows only.

The program starts on a new database and opens "Einstellungen" first; the
practice enters its data, its partner number and specialty code. Then
"Kassendaten aktualisieren" imports the supplier's tariff file, "Schein
zufügen" creates the patient and the claim with a position, approval,
hand-over and signature; the billing window tests the fund, bills it, copies
the file out ("Datei >> Diskette") and saves the protocol as PDF. The file,
its copy, the PDF and the billed claim are checked on disk and in opx.mdb.

With OPX_A11Y_SHOTS set to a folder, screenshots of the main steps are put
there (the README's "Erste Schritte" shows them).
"""

import datetime
import os
import sqlite3
import subprocess

import pyatspi

from atspi_driver import (A11yError, accept_messages, audit, check, choose, click, combo_items, field, fill, find, group, key,
                          log, menu, name_of, press, scenario, select_row, table_rows, wait_closed, wait_window, windows)
from test_claims import pick, svnr

PRACTICE = {
    "Name": "Kontaktlinsen Österle",
    "Strasse": "Mariahilfer Straße 12",
    "PLZ/Ort": "1060",
    "Ort": "Wien",
    "VPNR LeistErbr.": "130000",
    "Fachgebiet": "57",
    "VPNR Verordner": "130002",
    "DVR-Nummer": "0000000",
    "UID-Nummer": "ATU13585627",
    "Bankverbindung BIC": "BKAUATWW",
    "Bankverbindung IBAN": "AT611904300234573201",
}
FUND = 11
BIRTH = "07.03.1961"


def tariff_lines():
    """The supplier's tariff file: one fund with two positions."""
    fund = ["K", "10", str(FUND), "ÖGK W", "Österreichische Gesundheitskasse Wien", "", "E11", "Wienerbergstraße 15",
            "1100", "Wien", "Postfach 1", "1101", "Wien", "050766", "", "", "", "0", "10", "0", "P", "F1", "24,20",
            "0", "11", "", "9", "1", "24,20", "24,20", "72,60", "1", "0", "1", "ATU16250401"]
    positions = [
        ["P", "20", str(FUND), "1101", "KL01", "KL weich", "Kontaktlinse weich", "120,00", "0", "20", "0", "1", "1",
         "0", "0", "0"],
        ["P", "20", str(FUND), "1102", "KL02", "KL form", "Kontaktlinse formstabil", "150,00", "0", "20", "0", "1",
         "1", "0", "0", "0"],
    ]
    return ["T|00|OPX-Tarif|1", "|".join(fund)] + ["|".join(p) for p in positions]


def tariff_path(home):
    """Where the practice saved the supplier's file (not the program folder, which start-up reads itself)."""
    return os.path.join(home, "Downloads", "tarif.txt")


def prepare(home, cli):
    os.makedirs(os.path.dirname(tariff_path(home)))
    with open(tariff_path(home), "wb") as f:
        f.write("".join(line + "\r\n" for line in tariff_lines()).encode("cp1252"))


def shot(name):
    folder = os.environ.get("OPX_A11Y_SHOTS")
    if folder:
        os.makedirs(folder, exist_ok=True)
        subprocess.run(["import", "-window", "root", os.path.join(folder, name + ".png")], check=True)


def settings_first(app):
    """The settings window the first start opens; every field the billing needs."""
    settings = wait_window(app, "Einstellungen", timeout=60)
    findings = audit(settings)
    for label, text in PRACTICE.items():
        fill(field(settings, label), text)
    state = field(settings, "Bundesland")
    choose(state, [t for t in combo_items(state) if "Wien" in t][0])
    shot("erste-schritte-1-einstellungen")
    press(settings, "OK")
    log("settings", accept_messages(app, quiet=1.0))
    wait_closed(settings)
    return findings


def choose_file(app, title, path):
    """Types the path into the file dialog titled title and accepts it."""
    dialog = wait_window(app, title)
    fill(find(dialog, pyatspi.ROLE_TEXT, timeout=10), path)
    key("Return")
    accept_messages(app)
    wait_closed(dialog)


def import_tariff(app, main_window, home):
    menu(main_window, "Stammdaten", "Kassendaten aktualisieren")
    win = wait_window(app, "Kassenimport")
    press(win, "Tarifdatei wählen")
    choose_file(app, "Datei öffnen", tariff_path(home))
    press(win, "Diskette")
    texts = accept_messages(app, quiet=2.0)
    log("tariff", texts)
    if not any("Datenabgleich abgeschlossen!" in t for t in texts):
        raise A11yError(f"the tariff file was not applied: {texts}")
    press(win, "Beenden")
    wait_closed(win)


def enter_claim(app, main_window):
    press(main_window, "Schein zufügen")
    editor = wait_window(app, "Schein Nr. ", prefix=True)
    findings = audit(editor)
    press(editor, "Neu")
    patient = wait_window(app, "Patient Nr. 0")
    own = group(patient, "Patient")
    fill(field(own, "Nachname"), "Adler")
    fill(field(own, "Vorname"), "Anna")
    fill(field(own, "Geburtsdatum"), BIRTH)
    fill(field(own, "SV-Nummer"), svnr(123, BIRTH)[:4])
    pick(field(own, "Geschlecht"), "weiblich")
    pick(field(own, "Kasse"), "Gesundheitskasse Wien")
    press(patient, "OK")
    log("patient", accept_messages(app))
    wait_closed(patient)

    fill(field(editor, "Diagnose"), "Myopie")
    press(editor, "Zufügen")
    choice = wait_window(app, "Wähle Kassenposition")
    grid = find(choice, pyatspi.ROLE_TABLE, "Kassenpositionen")
    log("positions", table_rows(grid))
    select_row(grid, 0, "KL02")
    press(choice, "Wählen")
    accept_messages(app)
    wait_closed(choice)
    # The fund asks for spectacle values: they go into the position.
    positions = find(editor, pyatspi.ROLE_TABLE, "Kassenpostionen:")
    rows = table_rows(positions)
    log("claim positions", rows)
    select_row(positions, 1, "Kontaktlinse formstabil")
    # The second "Bearbeiten" is the positions' (the first the patient's).
    click(find(editor, pyatspi.ROLE_PUSH_BUTTON, "Bearbeiten", nth=1))
    detail = wait_window(app, "Kassenposition")
    fill(field(detail, "Sph. rechts"), "-2,50")
    fill(field(detail, "Sph. links"), "-2,25")
    press(detail, "OK")
    accept_messages(app)
    wait_closed(detail)
    check(editor, "bewilligt am", True)
    check(editor, "Übergabe am", True)
    check(editor, "Unterschrift des Patienten auf Verordnung vorhanden", True)
    shot("erste-schritte-2-schein")
    press(editor, "OK")
    log("claim", accept_messages(app))
    wait_closed(editor)
    return findings


def save_pdf(app, preview, path):
    press(preview, "Als PDF speichern …", timeout=30)
    choose_file(app, "Als PDF speichern", path)


def bill(app, main_window, home):
    press(main_window, "Abrech. Neu")
    log("check", accept_messages(app, quiet=1.0))
    win = wait_window(app, "Kassenabrechnung durchführen")
    grid = find(win, pyatspi.ROLE_TABLE, "Kassen")
    log("funds", table_rows(grid))
    select_row(grid, 2, "ÖGK W")
    press(win, "Abrechnung testen")
    log("test", accept_messages(app, quiet=2.0))
    errors = table_rows(find(win, pyatspi.ROLE_TABLE, "Fehler"))
    log("test rows", errors)
    if any(row[1] == "Fehler" for row in errors):
        raise A11yError(f"the test run found errors: {errors}")

    select_row(grid, 2, "ÖGK W")
    press(win, "Abrechnung durchführen")
    preview = wait_window(app, "Druckvorschau", timeout=60)
    shot("erste-schritte-3-abrechnung")
    press(preview, "Beenden")
    wait_closed(preview)
    log("billing", accept_messages(app, quiet=1.0))

    press(win, "Datei >> Diskette")
    log("copy", accept_messages(app, quiet=1.0))

    press(win, "Protokoll")
    preview = wait_window(app, "Druckvorschau", timeout=60)
    pdf = os.path.join(home, "protokoll.pdf")
    save_pdf(app, preview, pdf)
    press(preview, "Beenden")
    wait_closed(preview)
    press(win, "Beenden")
    wait_closed(win)
    return pdf


def main(app):
    home = os.environ["OPX_A11Y_HOME"]
    main_window = wait_window(app, "OPX", prefix=True)
    # The warnings of a start without practice data come first, then the settings window.
    log("start messages", accept_messages(app, quiet=2.0))
    findings = settings_first(app)
    find(main_window, pyatspi.ROLE_LABEL, "Bereit.", prefix=True, timeout=60)
    caption = main_window.name
    if "Tarifversion: \u2013" not in caption:
        raise A11yError(f"a new database shows a tariff version: {caption!r}")

    import_tariff(app, main_window, home)
    findings += enter_claim(app, main_window)
    pdf = bill(app, main_window, home)

    db = sqlite3.connect(os.path.join(home, "opx.mdb"))
    billed = db.execute("SELECT KASSABRID FROM OPX_SCHEIN").fetchall()
    if len(billed) != 1 or not billed[0][0]:
        raise A11yError(f"the claim is not billed: {billed}")
    name = f"HH{PRACTICE['VPNR LeistErbr.']}-KA{billed[0][0]}.dat"
    found = [os.path.join(d, f) for d, _, files in os.walk(home) for f in files if f == name]
    if len(found) != 2:
        raise A11yError(f"{name} should be in the billing folder and in the copy folder: {found}")
    with open(found[0], "rb") as a, open(found[1], "rb") as b:
        if a.read() != b.read():
            raise A11yError("the copy differs from the billing file")
    with open(pdf, "rb") as f:
        if not f.read(5) == b"%PDF-":
            raise A11yError("the protocol was not saved as PDF")
    for f in findings:
        log("finding:", f)
    if findings:
        raise A11yError(f"{len(findings)} control(s) a screen reader cannot name")


if __name__ == "__main__":
    scenario(main)
