"""A fund billed the way a new user bills it.

The first start opens the settings over the claim list; the user enters the
address and leaves the rest. The claims of last month are in the database; from
the claim list: "Abrech. Neu" sends the user to the settings again (the bank
data are missing), then opens the billing window; last month chosen, the fund's row, "Abrechnung durchführen";
the cover sheet shows in the preview, the billing is archived, its claims are
marked, the fund leaves the list and the file buttons are on.
"""
import datetime
import os
import sqlite3

import pyatspi

from atspi_driver import (A11yError, accept_messages, choose, combo_items, field, fill, find, has_state, log,
                          press, scenario, select_row, table_rows, wait_closed, wait_window)


def seed(home):
    today = datetime.date.today()
    last = (today.replace(day=1) - datetime.timedelta(days=1))
    vdat = last.replace(day=5)
    db = sqlite3.connect(os.path.join(home, "opx.mdb"))
    db.execute("INSERT INTO OPX_STKASS (KASSID,KBEZ,BEZ,FLGNR,SBTYP,SBPRZ,SBABJ,SBMINBRUTTO,SBMINBRUTTO1,SBMINBRUTTO2,"
               "SBMINBRUTTO3,KAMAXBRUTTO,KZVERRPAT,SVKASSNR,SVBLNR,ABRBEZUG,KZBRIWERTE,KZBEWILLNR,KZUPDATE,STORNO,"
               "SVVPNR,SVADRCODE,UIDNR,VSTRASSE,VPLZ,VORT) VALUES (1,'GKK W','Gebietskasse Wien',0,'P',10,0,0,0,24.2,72.6,0,0,'11',9,1,0,0,1,0,"
               "123456,1,'ATU11111111','Wienerbergstraße 15','1100','Wien')")
    db.execute("INSERT INTO OPX_PAT (PID,PNNAME,PVNAME,PTITEL,PGEBDC10,PSVNR,PGESCH,PLAND,KASSID,SVKATNR,REZGEBFREI,"
               "KZNOSB,VNNAME,PSTRASSE,PPLZ,PORT) VALUES (1,'Adler','Anna','','07.03.1961','1237','2','AUT',1,1,0,0,'',"
               "'Gasse 2','1020','Wien')")
    for sid in (1001, 1002):
        db.execute("INSERT INTO OPX_SCHEIN (SCHEINID,PID,KASSID,KASSKBEZ,KASSBEZ,VDAT,DATBEW,DATEMP,DATABR,SBTYP,SBPRZ,"
                   "SBABJ,SBMINBRUTTO,KAMAXBRUTTO,KZNOSB,KZSIGN,KZVERRPAT,KASSABRID,GRP,ABRVERS,VPNUW,BHKZ,KZVORZ,"
                   "KZABG,DIAG,BEWNR) VALUES (?,1,1,'GKK W','Gebietskasse Wien',?,?,?,?,'P',10,0,0,0,0,1,0,0,0,12,0,0,0,0,"
                   "'Myopie','B-77')",
                   (sid, vdat.isoformat(), (vdat + datetime.timedelta(days=1)).isoformat(),
                    (vdat + datetime.timedelta(days=3)).isoformat(), (vdat + datetime.timedelta(days=3)).isoformat()))
        db.execute("INSERT INTO OPX_SCHEINPOS (SCHEINPOSID,SCHEINID,ANZ,POSNR,KBEZ,BEZ,TARIFNETTO,TARIFBRUTTO,SBBRUTTO,"
                   "MWSTSATZ,VART,RSPH,LSPH,KREG) VALUES (?,?,1,'KL01','Linse','Kontaktlinse',100,120,0,20,1,'-2,50','-2,25','1')",
                   (sid + 4000, sid))
    db.commit()
    return last


def main(app):
    home = os.environ["OPX_A11Y_HOME"]
    main_window = wait_window(app, "OPX", prefix=True)
    find(main_window, pyatspi.ROLE_LABEL, "Bereit.", prefix=True, timeout=60)
    log("start messages", accept_messages(app, quiet=1.0))
    settings = wait_window(app, "Einstellungen")
    fill(field(settings, "Name"), "Kontaktlinsen Österle")
    state = field(settings, "Bundesland")
    choose(state, [t for t in combo_items(state) if "Wien" in t][0])
    press(settings, "OK")
    log("first start", accept_messages(app, quiet=1.0))
    wait_closed(settings)
    last = seed(home)

    press(main_window, "Abrech. Neu")
    check = accept_messages(app, quiet=1.0)
    if check != ["Bankverbindung: BIC oder IBAN fehlt! Bitte ergänzen Sie die Benutzereinstellungen..."]:
        raise A11yError(f"the check said {check}")
    settings = wait_window(app, "Einstellungen")
    fill(field(settings, "Fachgebiet"), "57")
    fill(field(settings, "DVR-Nummer"), "1234567")
    fill(field(settings, "UID-Nummer"), "ATU13585627")
    fill(field(settings, "Bankverbindung BIC"), "BKAUATWW")
    fill(field(settings, "Bankverbindung IBAN"), "AT611904300234573201")
    press(settings, "OK")
    log("save", accept_messages(app, quiet=1.0))
    wait_closed(settings)

    press(main_window, "Abrech. Neu")
    win = wait_window(app, "Kassenabrechnung durchführen")
    names = ["Jänner", "Februar", "März", "April", "Mai", "Juni", "Juli", "August", "September", "Oktober",
             "November", "Dezember"]
    if last.year != datetime.date.today().year:
        # The year list has no label; it shows the current year.
        choose(find(win, pyatspi.ROLE_COMBO_BOX, datetime.date.today().strftime("%y")), last.strftime("%y"))
    choose(field(win, "Abrechnungszeitraum"), names[last.month - 1])
    grid = find(win, pyatspi.ROLE_TABLE, "Kassen")
    log("funds", table_rows(grid))
    select_row(grid, 2, "GKK W")
    press(win, "Abrechnung durchführen")
    preview = wait_window(app, "Druckvorschau", timeout=60)
    press(preview, "Beenden")
    wait_closed(preview)
    texts = accept_messages(app, quiet=1.5)
    if texts != ["Die Kassenabrechnung Nr. 1000 wurde erstellt!"]:
        raise A11yError(f"after the run: {texts}")
    if table_rows(grid):
        raise A11yError(f"the fund is still listed: {table_rows(grid)}")
    for caption in ("Protokoll", "Datei >> Diskette", "Datei >> ELDA"):
        if not has_state(find(win, pyatspi.ROLE_PUSH_BUTTON, caption), pyatspi.STATE_SENSITIVE):
            raise A11yError(f"{caption!r} is off after the billing")
    press(win, "Beenden")
    wait_closed(win)

    db = sqlite3.connect(os.path.join(home, "opx.mdb"))
    archived = db.execute("SELECT KASSABRID, KASSID, DATEIDHH FROM OPX_KASSABR").fetchall()
    if archived != [(1000, 1, "HH123456-KA1000.dat")]:
        raise A11yError(f"archive: {archived}")
    marked = db.execute("SELECT SCHEINID FROM OPX_SCHEIN WHERE KASSABRID = 1000 ORDER BY SCHEINID").fetchall()
    if marked != [(1001,), (1002,)]:
        raise A11yError(f"claims marked: {marked}")
    if not os.path.exists(os.path.join(home, "DHH", "HH123456-KA1000.dat")):
        raise A11yError("no billing file in the DHH folder")


if __name__ == "__main__":
    scenario(main)
