"""A first claim entered the way a screen-reader user enters it.

From the claim list: "Schein zufügen" -> the claim editor -> "Neu" for a new
patient, the patient editor's fields by their labels, "OK"; then the claim's
fields by their labels, "OK"; the list shows the claim and opx.mdb holds it.
The fund comes first, through the fund list as in test_funds.
"""

import os
import sqlite3

import pyatspi

from atspi_driver import (A11yError, accept_messages, audit, check, choose, combo_items, field, fill, find, group,
                          log, press, scenario, table_rows, wait_closed, wait_window)
from test_funds import TEXTS as FUND, add_fund, start

BIRTH = "01.01.1980"
PATIENT = {
    "Nachname": "O'Brien-Müller",
    "Vorname": "Zoë 100%_",
}
CLAIM = {
    "Bewilligungsnummer": "B'12%_3",
    "Zuweiser-Nummer": "130002",
    "Diagnose": "Keratokonus 'links' 50%",
    "Mitteilungen an die Kasse": "Bitte um \"rasche\" Erledigung; 100% _",
}


def svnr(serial, birth):
    """A social-insurance number with a right check digit: three digits, the check digit, ddmmyy."""
    dd, mm, yyyy = birth.split(".")
    digits = [int(c) for c in f"{serial:03d}" + "0" + dd + mm + yyyy[2:]]
    weights = [3, 7, 9, 0, 5, 8, 4, 2, 1, 6]
    check_digit = sum(d * w for d, w in zip(digits, weights)) % 11
    if check_digit == 10:
        return svnr(serial + 1, birth)
    return f"{serial:03d}{check_digit}{dd}{mm}{yyyy[2:]}"


def pick(combo, wanted):
    """The entry of a drop-down list that contains wanted."""
    for item in combo_items(combo):
        if wanted in item:
            choose(combo, item)
            return item
    raise A11yError(f"no entry with {wanted!r} in {combo_items(combo)}")


def main(app):
    main_window = start(app)
    findings = add_fund(app, main_window)

    press(main_window, "Schein zufügen")
    editor = wait_window(app, "Schein Nr. ", prefix=True)
    findings += audit(editor)

    press(editor, "Neu")
    patient = wait_window(app, "Patient Nr. 0")
    findings += audit(patient)
    # "Nachname" and the others stand twice: for the patient and for the main insured person.
    own = group(patient, "Patient")
    for label, text in PATIENT.items():
        fill(field(own, label), text)
    fill(field(own, "Geburtsdatum"), BIRTH)
    # The field holds the serial number and check digit; the birth date completes the number.
    fill(field(own, "SV-Nummer"), svnr(123, BIRTH)[:4])
    pick(field(own, "Geschlecht"), "weiblich")
    pick(field(own, "Kasse"), FUND["Bezeichnung"])
    press(patient, "OK")
    accept_messages(app)
    wait_closed(patient)

    for label, text in CLAIM.items():
        fill(field(editor, label), text)
    check(editor, "Unterschrift des Patienten auf Verordnung vorhanden", True)
    press(editor, "OK")
    accept_messages(app)
    wait_closed(editor)

    grid = find(main_window, pyatspi.ROLE_TABLE, "Scheine")
    rows = table_rows(grid)
    # The patient editor writes names in its own capitals ("O'brien-müller").
    if not any(PATIENT["Nachname"].casefold() in " ".join(r).casefold() for r in rows):
        raise A11yError(f"the claim list does not show the claim: {rows}")

    db = sqlite3.connect(os.path.join(os.environ["OPX_A11Y_HOME"], "opx.mdb"))
    db.row_factory = sqlite3.Row
    claims = db.execute(
        "SELECT s.*, p.PNNAME FROM OPX_SCHEIN s JOIN OPX_PAT p ON p.PID = s.PID JOIN OPX_STKASS k ON k.KASSID = s.KASSID"
        " WHERE k.KBEZ = ?", (FUND["Kurzbezeichnung"],)).fetchall()
    if len(claims) != 1:
        raise A11yError(f"{len(claims)} claims stored for the fund")
    row = claims[0]
    if row["PNNAME"].casefold() != PATIENT["Nachname"].casefold():
        raise A11yError(f"patient stored as {row['PNNAME']!r}")
    expected = {
        "BEWNR": CLAIM["Bewilligungsnummer"],
        "VPNUW": CLAIM["Zuweiser-Nummer"],
        "DIAG": CLAIM["Diagnose"],
        "TXT": CLAIM["Mitteilungen an die Kasse"],
        "KZSIGN": 1,
    }
    wrong = {k: (row[k], v) for k, v in expected.items() if str(row[k]) != str(v)}
    if wrong:
        raise A11yError(f"stored values differ (stored, typed): {wrong}")
    for f in findings:
        log("finding:", f)
    if findings:
        raise A11yError(f"{len(findings)} control(s) a screen reader cannot name")


if __name__ == "__main__":
    scenario(main)
