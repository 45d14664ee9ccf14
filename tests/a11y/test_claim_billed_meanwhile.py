"""A claim billed at another workstation while it is open in the claim editor.

The claim of last month is open in the editor ("Schein ändern"), a note typed;
another workstation (opx-cli) runs the real billing of its fund. "OK" then
writes nothing: the message names the billing, "Nein" keeps the editor open
with the typing, "Abbrechen" closes it. The claim stays billed once.
"""
import datetime
import os
import sqlite3
import subprocess

import pyatspi

from atspi_driver import (A11yError, accept_message, click, field, fill, find, log, name_of, press, scenario,
                          select_row, text_of, wait_closed, wait_for, wait_window, windows)
from test_funds import start

PRACTICE = {100: "123456", 264: "Kontaktlinsen Österle", 266: "Hauptstraße 1", 267: "1010", 268: "Wien",
            272: "9", 275: "4", 276: "BKAUATWW", 277: "AT611904300234573201", 501: "1234567", 502: "57",
            503: "ATU12345678"}


def last_month():
    return datetime.date.today().replace(day=1) - datetime.timedelta(days=1)


def prepare(home, cli):
    """Before the program starts: the practice, a fund, a patient and a claim ready for billing."""
    subprocess.run([cli, "--home", home, "init"], check=True, capture_output=True)
    for number, value in PRACTICE.items():
        subprocess.run([cli, "--home", home, "param", "set", str(number), value], check=True, capture_output=True)
    vdat = last_month().replace(day=5)
    day = datetime.timedelta(days=1)
    db = sqlite3.connect(os.path.join(home, "opx.mdb"))
    db.execute("INSERT INTO OPX_STKASS (KASSID,KBEZ,BEZ,FLGNR,SBTYP,SBPRZ,SBABJ,SBMINBRUTTO,SBMINBRUTTO1,SBMINBRUTTO2,"
               "SBMINBRUTTO3,KAMAXBRUTTO,KZVERRPAT,SVKASSNR,SVBLNR,ABRBEZUG,KZBRIWERTE,KZBEWILLNR,KZUPDATE,STORNO,"
               "SVVPNR,SVADRCODE,UIDNR,VSTRASSE,VPLZ,VORT) VALUES (1,'GKK W','Gebietskasse Wien',0,'P',10,0,0,0,24.2,"
               "72.6,0,0,'11',9,1,0,0,1,0,123456,1,'ATU11111111','Wienerbergstraße 15','1100','Wien')")
    db.execute("INSERT INTO OPX_PAT (PID,PNNAME,PVNAME,PTITEL,PGEBDC10,PSVNR,PGESCH,PLAND,KASSID,SVKATNR,REZGEBFREI,"
               "KZNOSB,VNNAME,PSTRASSE,PPLZ,PORT) VALUES (1,'Adler','Anna','','07.03.1961','1237','2','AUT',1,1,0,0,'',"
               "'Gasse 2','1020','Wien')")
    db.execute("INSERT INTO OPX_SCHEIN (SCHEINID,PID,KASSID,KASSKBEZ,KASSBEZ,VDAT,DATBEW,DATEMP,DATABR,SBTYP,SBPRZ,"
               "SBABJ,SBMINBRUTTO,KAMAXBRUTTO,KZNOSB,KZSIGN,KZVERRPAT,KASSABRID,GRP,ABRVERS,VPNUW,BHKZ,KZVORZ,KZABG,"
               "DIAG,BEWNR,TXT) VALUES (1001,1,1,'GKK W','Gebietskasse Wien',?,?,?,?,'P',10,0,0,0,0,1,0,0,0,12,130002,"
               "0,0,0,'Myopie','B-77','alt')",
               (vdat.isoformat(), (vdat + day).isoformat(), (vdat + 3 * day).isoformat(),
                (vdat + 3 * day).isoformat()))
    db.execute("INSERT INTO OPX_SCHEINPOS (SCHEINPOSID,SCHEINID,ANZ,POSNR,KBEZ,BEZ,TARIFNETTO,TARIFBRUTTO,SBBRUTTO,"
               "MWSTSATZ,VART,RSPH,LSPH,KREG,GRP) VALUES (5001,1001,1,'KL01','Linse','Kontaktlinse',100,120,0,20,1,"
               "'-2,50','-2,25','1',0)")
    db.commit()
    db.close()


def bill_at_another_workstation(home):
    """The real billing of last month for the fund, run by opx-cli beside the program."""
    cli = os.path.join(os.path.dirname(os.readlink(f"/proc/{os.environ['OPX_A11Y_PID']}/exe")), "opx-cli")
    last = last_month()
    run = subprocess.run([cli, "--home", home, "bill", "--fund", "1", "--period", str(last.month), "--year",
                          last.strftime("%y")], capture_output=True, text=True)
    log("opx-cli bill:", run.returncode, run.stdout.strip()[-200:], run.stderr.strip()[-200:])
    if run.returncode != 0:
        raise A11yError(f"the billing at the other workstation failed: {run.stdout} {run.stderr}")


def stored(home, sql):
    db = sqlite3.connect(os.path.join(home, "opx.mdb"))
    try:
        return db.execute(sql).fetchall()
    finally:
        db.close()


def main(app):
    home = os.environ["OPX_A11Y_HOME"]
    main_window = start(app, practice_data=True)
    grid = find(main_window, pyatspi.ROLE_TABLE, "Scheine")
    row = select_row(grid, 1, "1001")
    click(grid.queryTable().getAccessibleAt(row, 1))  # the row the list's buttons act on
    press(main_window, "Schein ändern")
    editor = wait_window(app, "Schein Nr. 1001", prefix=True)
    note = field(editor, "Mitteilungen an die Kasse")
    fill(note, "Bitte um Rückruf")

    bill_at_another_workstation(home)
    if stored(home, "SELECT KASSABRID FROM OPX_SCHEIN WHERE SCHEINID = 1001") != [(1000,)]:
        raise A11yError("the other workstation did not bill the claim")

    press(editor, "OK")
    text = accept_message(app, "Nein", timeout=30)
    wanted = "Der Schein wurde inzwischen an einem anderen Arbeitsplatz abgerechnet (Abrechnung Nr. 1000, zuletzt von "
    if wanted not in text or "Neu laden? (Nein: weiter bearbeiten)" not in text:
        raise A11yError(f"the message says {text!r}")
    # Editing goes on: the window is still open, the typing still there.
    wait_for("the editor after the refused save",
             lambda: next((w for w in windows(app) if name_of(w).startswith("Schein Nr. 1001")), None))
    if text_of(note) != "Bitte um Rückruf":
        raise A11yError(f"the note now reads {text_of(note)!r}")
    press(editor, "Abbrechen")
    # The typing was not saved: the editor asks, "Nein" throws it away.
    asked = accept_message(app, "Nein")
    if asked != "Die Änderungen wurden nicht gespeichert. Jetzt speichern?":
        raise A11yError(f"closing asked {asked!r}")
    wait_closed(editor)

    claim = stored(home, "SELECT KASSABRID, TXT FROM OPX_SCHEIN WHERE SCHEINID = 1001")
    if claim != [(1000, "alt")]:
        raise A11yError(f"the claim is now {claim}")
    billings = stored(home, "SELECT KASSABRID FROM OPX_KASSABR")
    if billings != [(1000,)]:
        raise A11yError(f"billings: {billings}")


if __name__ == "__main__":
    scenario(main)
