"""The practice system hands a patient over through the synchronisation file.

A peer in this process stands for the practice system: it writes the text
synchronisation file into the program's temporary folder, sends a datagram
ending in "<END>" from 127.0.0.1:7262 to 127.0.0.1:7263 and waits for "<OK>".
The program, started with the interface on (parameter 254 = 1), takes the
file over; the claim question is answered "Ja" as a user would. Afterwards
opx.mdb holds the patient and an unbilled claim, and the claim list shows it.
Loopback addresses only.
"""

import os
import socket
import sqlite3
import subprocess
import time

import pyatspi

from atspi_driver import A11yError, accept_message, find, log, scenario, table_rows, wait_for
from test_funds import start

LISTEN = ("127.0.0.1", 7263)
ANSWER = ("127.0.0.1", 7262)
FUND_CODE = "T1"
SURNAME = "O'Brien-Müller"
FIRST = "Zoë 100%_"
SYNC = (
    "Version=15\r\n"
    "ID=HOST-4711\r\n"
    f"Kunde={SURNAME}|{FIRST}||19800101|W|Hauptstraße 1|1010|Wien|0664 123|1234|AUT|\r\n"
    f"Kasse={FUND_CODE}\r\n"
)


def prepare(home, cli):
    """Before the program starts: the database with the interface on and a fund that lists the code."""
    for args in (["init"], ["param", "set", "254", "1"], ["param", "set", "505", "TXT"]):
        subprocess.run([cli, "--home", home, *args], check=True, capture_output=True)
    db = sqlite3.connect(os.path.join(home, "opx.mdb"))
    db.execute("INSERT INTO OPX_STKASS (KASSID, KBEZ, BEZ, FLGNR, EXTID) VALUES (1001, 'TKK', 'Testkasse', 0, ?)",
               (FUND_CODE,))
    db.commit()
    db.close()


def request(text):
    """Sends the datagram from the answer port and returns the answer, or None after a while."""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as peer:
        peer.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        peer.bind(ANSWER)
        peer.settimeout(5)
        peer.sendto(text.encode("cp1252"), LISTEN)
        try:
            answer, sender = peer.recvfrom(100)
        except socket.timeout:
            return None
        if sender[0] != "127.0.0.1":
            raise A11yError(f"answer from {sender}")
        return answer


def main(app):
    main_window = start(app)
    home = os.environ["OPX_A11Y_HOME"]
    with open(os.path.join(os.environ["OPX_A11Y_TMP"], "zorsync.txt"), "wb") as f:
        f.write(SYNC.encode("cp1252"))

    answer = request("Patient HOST-4711<END>")
    if answer != b"<OK>":
        raise A11yError(f"the program answered {answer!r}")
    question = accept_message(app, "Ja", timeout=30)
    wanted = f"Soll ein neuer Schein für '{SURNAME} {FIRST}' angelegt werden?"
    if wanted not in question:
        raise A11yError(f"asked {question!r}, not {wanted!r}")
    find(main_window, pyatspi.ROLE_LABEL, "Sync fertig.", prefix=True, timeout=30)

    db = sqlite3.connect(os.path.join(home, "opx.mdb"))
    db.row_factory = sqlite3.Row
    patients = db.execute("SELECT * FROM OPX_PAT WHERE EXTID = 'HOST-4711'").fetchall()
    if len(patients) != 1 or patients[0]["PNNAME"] != SURNAME or patients[0]["PVNAME"] != FIRST:
        raise A11yError(f"patients stored: {[dict(p) for p in patients]}")
    pid = patients[0]["PID"]
    claims = db.execute("SELECT * FROM OPX_SCHEIN WHERE PID = ?", (pid,)).fetchall()
    if len(claims) != 1 or claims[0]["KASSABRID"] != 0 or claims[0]["KASSID"] != 1001:
        raise A11yError(f"claims stored: {[dict(c) for c in claims]}")
    scheinid = str(claims[0]["SCHEINID"])

    grid = find(main_window, pyatspi.ROLE_TABLE, "Scheine")
    row = wait_for("the claim in the list",
                   lambda: next((r for r in table_rows(grid) if scheinid in r and SURNAME in " ".join(r)), None), 10)
    log(f"claim list row: {row}")

    # A datagram with the marker in small letters is only shown.
    if request("Patient HOST-4711<end>") is not None:
        raise A11yError("'<end>' was answered")
    time.sleep(1)
    if db.execute("SELECT COUNT(*) FROM OPX_SCHEIN").fetchone()[0] != 1:
        raise A11yError("'<end>' started a synchronisation")


if __name__ == "__main__":
    scenario(main)
