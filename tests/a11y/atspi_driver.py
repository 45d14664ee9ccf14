"""A small driver for the desktop program through the accessibility bus (AT-SPI).

It finds windows and controls the way a screen reader does, by role and
accessible name, and fields by the label that names them. Every wait has a
timeout and every failure says what was looked for and what was there.
"""

import os
import sys
import time

import pyatspi

TIMEOUT = float(os.environ.get("OPX_A11Y_TIMEOUT", "20"))
POLL = 0.05
# How long a call on the bus may take (the library's default is under a second,
# too little for a busy machine), and how long an action's answer is waited for.
CALL_TIMEOUT_MS = 15000
ACTION_REPLY_MS = 500
pyatspi.setTimeout(CALL_TIMEOUT_MS, CALL_TIMEOUT_MS)

# Roles of the windows an application shows.
WINDOW_ROLES = {pyatspi.ROLE_FRAME, pyatspi.ROLE_DIALOG, pyatspi.ROLE_ALERT, pyatspi.ROLE_WINDOW,
                pyatspi.ROLE_FILE_CHOOSER}
# Roles of the controls that take input; a field is one of these.
FIELD_ROLES = {pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY, pyatspi.ROLE_PASSWORD_TEXT, pyatspi.ROLE_COMBO_BOX,
               pyatspi.ROLE_SPIN_BUTTON, pyatspi.ROLE_DATE_EDITOR, pyatspi.ROLE_CHECK_BOX,
               pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_TABLE, pyatspi.ROLE_LIST, pyatspi.ROLE_TREE_TABLE,
               pyatspi.ROLE_SLIDER}
# Their children are rows and cells: searched only when asked for.
CONTAINER_ROLES = {pyatspi.ROLE_TABLE, pyatspi.ROLE_TREE_TABLE, pyatspi.ROLE_LIST, pyatspi.ROLE_TREE,
                   pyatspi.ROLE_COMBO_BOX}


class A11yError(AssertionError):
    pass


def log(*args):
    print("a11y:", *args, file=sys.stderr, flush=True)


def norm(text):
    """A caption as it is compared: mnemonic marks, a trailing colon and outer blanks removed."""
    if text is None:
        return ""
    out = []
    i = 0
    while i < len(text):
        c = text[i]
        if c == "&":
            if i + 1 < len(text) and text[i + 1] == "&":
                out.append("&")
                i += 2
                continue
            i += 1
            continue
        out.append(c)
        i += 1
    return "".join(out).strip().rstrip(":").strip()


def program_ended():
    """True when the program under test (OPX_A11Y_PID) has ended or crashed."""
    pid = os.environ.get("OPX_A11Y_PID")
    if not pid:
        return False
    try:
        with open(f"/proc/{pid}/stat") as f:
            state = f.read().rsplit(")", 1)[1].split()[0]
    except OSError:
        return True
    return state in ("Z", "X")


def wait_for(what, probe, timeout=None):
    """Calls probe until it returns something true and returns that; fails after the timeout,
    or at once when the program has ended."""
    deadline = time.monotonic() + (TIMEOUT if timeout is None else timeout)
    last_error = None
    while True:
        if program_ended():
            raise A11yError(f"the program ended while waiting for {what}")
        try:
            result = probe()
            if result:
                return result
        except Exception as e:  # objects go away while windows close
            last_error = e
        if time.monotonic() >= deadline:
            detail = f" (last error: {last_error})" if last_error else ""
            raise A11yError(f"timed out after {TIMEOUT if timeout is None else timeout:.0f} s waiting for {what}{detail}")
        time.sleep(POLL)


def _safe(fn, default=None):
    try:
        return fn()
    except Exception:
        return default


def name_of(acc):
    return _safe(lambda: acc.name, "") or ""


def role_of(acc):
    return _safe(lambda: acc.getRole(), None)


def role_name(acc):
    return _safe(lambda: acc.getRoleName(), "?")


def states(acc):
    return _safe(lambda: acc.getState(), None)


def has_state(acc, state):
    s = states(acc)
    return bool(s and s.contains(state))


def showing(acc):
    return has_state(acc, pyatspi.STATE_SHOWING)


def children(acc):
    n = _safe(lambda: acc.childCount, 0) or 0
    out = []
    for i in range(n):
        c = _safe(lambda i=i: acc.getChildAtIndex(i))
        if c is not None:
            out.append(c)
    return out


def walk(root, into_containers=False):
    """The objects below root, depth first; rows and cells of grids and lists only when asked."""
    stack = list(reversed(children(root)))
    while stack:
        acc = stack.pop()
        yield acc
        if into_containers or role_of(acc) not in CONTAINER_ROLES:
            stack.extend(reversed(children(acc)))


# --- applications and windows -------------------------------------------------------------------


def wait_app(name="OPX", pid=None, timeout=None):
    """The application on the accessibility bus: by process id when given, else by name."""
    if pid is None and os.environ.get("OPX_A11Y_PID"):
        pid = int(os.environ["OPX_A11Y_PID"])

    def probe():
        desktop = pyatspi.Registry.getDesktop(0)
        for app in children(desktop):
            if pid is not None:
                if _safe(lambda: app.get_process_id()) == pid:
                    return app
            elif name_of(app) == name:
                return app
        return None

    return wait_for(f"application {name!r}" + (f" (pid {pid})" if pid else ""), probe, timeout)


def windows(app):
    return [w for w in children(app) if role_of(w) in WINDOW_ROLES and showing(w)]


def _window_names(app):
    return ", ".join(f"{role_name(w)} {name_of(w)!r}" for w in windows(app)) or "none"


def wait_window(app, title, prefix=False, timeout=None):
    """The showing window called title (or starting with it); the newest one when there are several."""

    def probe():
        found = [w for w in windows(app) if (name_of(w).startswith(title) if prefix else name_of(w) == title)]
        return found[-1] if found else None

    try:
        return wait_for(f"window {title!r}", probe, timeout)
    except A11yError as e:
        raise A11yError(f"{e}; showing: {_window_names(app)}") from None


def wait_closed(win, timeout=None):
    """Waits until the window is no longer showing."""
    wait_for(f"window {name_of(win)!r} to close", lambda: not showing(win), timeout)


# --- finding controls ---------------------------------------------------------------------------


def find_all(root, role=None, name=None, prefix=False, into_containers=False, visible=True):
    """Every object below root with the role and accessible name (compared without "&" and colon)."""
    want = norm(name) if name is not None else None
    out = []
    for acc in walk(root, into_containers):
        if role is not None and role_of(acc) != role:
            continue
        if visible and not showing(acc):
            continue
        if want is not None:
            have = norm(name_of(acc))
            if not (have.startswith(want) if prefix else have == want):
                continue
        out.append(acc)
    return out


def find(root, role=None, name=None, prefix=False, into_containers=False, nth=0, timeout=None):
    """The nth object below root with the role and name; waits for it to appear."""
    kind = str(role).removeprefix("ROLE_").replace("_", " ").lower() if role is not None else "object"
    what = f"{kind} {name!r} in {name_of(root)!r}"

    def probe():
        found = find_all(root, role, name, prefix, into_containers)
        return found[nth] if len(found) > nth else None

    try:
        return wait_for(what, probe, timeout)
    except A11yError as e:
        if role is not None:
            seen = sorted({name_of(a) for a in find_all(root, role, into_containers=into_containers)})
            raise A11yError(f"{e}; there are: {seen}") from None
        raise


def group(root, title, timeout=None):
    """The frame (group box) titled title: fields of the same label in different frames are told apart by it."""
    return find(root, pyatspi.ROLE_PANEL, title, timeout=timeout)


def _labelled(acc):
    """The targets of a label's label-for relation."""
    out = []
    for rel in _safe(lambda: acc.getRelationSet(), []) or []:
        if rel.getRelationType() == pyatspi.RELATION_LABEL_FOR:
            out.extend(rel.getTarget(i) for i in range(rel.getNTargets()))
    return out


def labelled_by(acc):
    """The labels naming the control through its labelled-by relation."""
    out = []
    for rel in _safe(lambda: acc.getRelationSet(), []) or []:
        if rel.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            out.extend(rel.getTarget(i) for i in range(rel.getNTargets()))
    return out


def field(root, label, nth=0, timeout=None):
    """The field named by label: through a label's label-for relation, else by the field's own name."""
    want = norm(label)

    def probe():
        found = []
        for acc in walk(root):
            if not showing(acc):
                continue
            role = role_of(acc)
            if role == pyatspi.ROLE_LABEL and norm(name_of(acc)) == want:
                found.extend(t for t in _labelled(acc) if role_of(t) in FIELD_ROLES and t not in found)
            elif role in FIELD_ROLES and norm(name_of(acc)) == want and acc not in found:
                found.append(acc)
        return found[nth] if len(found) > nth else None

    try:
        return wait_for(f"field {label!r} in {name_of(root)!r}", probe, timeout)
    except A11yError as e:
        labels = sorted({name_of(a) for a in find_all(root, pyatspi.ROLE_LABEL)})
        raise A11yError(f"{e}; labels there: {labels}") from None


# --- acting -------------------------------------------------------------------------------------


def text_of(acc):
    """The text a field holds (its Text interface), else its name."""
    t = _safe(lambda: acc.queryText())
    if t is not None:
        return t.getText(0, -1)
    return name_of(acc)


def _editable(acc):
    """The editable text of a field; an editable drop-down list's is its line."""
    e = _safe(lambda: acc.queryEditableText())
    if e is not None:
        return acc, e
    for c in children(acc):
        if role_of(c) in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY):
            e = _safe(lambda c=c: c.queryEditableText())
            if e is not None:
                return c, e
    raise A11yError(f"{role_name(acc)} {name_of(acc)!r} takes no text")


def focus(acc):
    comp = _safe(lambda: acc.queryComponent())
    if comp is None or not comp.grabFocus():
        raise A11yError(f"{role_name(acc)} {name_of(acc)!r} cannot take the focus")
    wait_for(f"focus on {name_of(acc)!r}", lambda: has_state(acc, pyatspi.STATE_FOCUSED), 5)


def fill(acc, text):
    """Replaces the field's text and checks that the field holds it exactly."""
    if not has_state(acc, pyatspi.STATE_SENSITIVE):
        raise A11yError(f"field {name_of(acc)!r} is disabled")
    target, editable = _editable(acc)
    if not has_state(target, pyatspi.STATE_EDITABLE):
        raise A11yError(f"field {name_of(acc)!r} is read-only")
    editable.setTextContents(text)
    wait_for(f"field {name_of(acc)!r} to hold {text!r} (it holds {text_of(target)!r})",
             lambda: text_of(target) == text, 5)


def type_text(acc, text):
    """Types text into the field key by key, as a user does (the field's edit signals fire), then Tab."""
    target, editable = _editable(acc)
    editable.setTextContents("")
    focus(target)
    for i, c in enumerate(text):
        pyatspi.Registry.generateKeyboardEvent(0, c, pyatspi.KEY_STRING)
        # A letter missing from the keyboard map is put on a spare key for the
        # moment; the next one must wait until the program has read it.
        wait_for(f"{text[:i + 1]!r} in {name_of(acc)!r} (it holds {text_of(target)!r})",
                 lambda i=i: text_of(target) == text[:i + 1], 5)
    wait_for(f"field {name_of(acc)!r} to hold the typed {text!r} (it holds {text_of(target)!r})",
             lambda: text_of(target) == text, 5)
    key("Tab")


def _do(acc, names):
    """Runs the first of the named actions the object has.

    An action may open a modal window before it answers (a menu entry runs its
    command at once); so the answer is waited for only briefly, and a missing
    answer is no failure: callers wait for the effect instead.
    """
    action = _safe(lambda: acc.queryAction())
    if action is None:
        raise A11yError(f"{role_name(acc)} {name_of(acc)!r} has no actions")
    available = [action.getName(i) for i in range(action.nActions)]
    for wanted in names:
        for i, n in enumerate(available):
            if n.lower() == wanted.lower():
                pyatspi.setTimeout(ACTION_REPLY_MS, ACTION_REPLY_MS)
                try:
                    action.doAction(i)
                except Exception as e:
                    if "reply" not in str(e).lower():
                        raise
                finally:
                    pyatspi.setTimeout(CALL_TIMEOUT_MS, CALL_TIMEOUT_MS)
                return n
    raise A11yError(f"{role_name(acc)} {name_of(acc)!r}: none of {names} among its actions {available}")


def press(root, name, timeout=None):
    """Clicks the push button called name (without "&"); it must be enabled."""
    button = find(root, pyatspi.ROLE_PUSH_BUTTON, name, timeout=timeout)
    wait_for(f"button {name!r} to be enabled", lambda: has_state(button, pyatspi.STATE_SENSITIVE), timeout)
    _do(button, ["Press", "click", "activate"])
    return button


def check(root, name, on=True, timeout=None):
    """Ticks (or clears) the check box called name and waits until it shows that state."""
    box = find(root, pyatspi.ROLE_CHECK_BOX, name, timeout=timeout)
    if has_state(box, pyatspi.STATE_CHECKED) != on:
        _do(box, ["Toggle", "Press", "click"])
        wait_for(f"check box {name!r} to be {'ticked' if on else 'cleared'}",
                 lambda: has_state(box, pyatspi.STATE_CHECKED) == on, timeout)
    return box


def combo_items(combo):
    """The texts of a drop-down list's entries."""
    items = []
    for c in children(combo):
        if role_of(c) in (pyatspi.ROLE_LIST, pyatspi.ROLE_LIST_BOX, pyatspi.ROLE_MENU):
            items.extend(name_of(i) for i in children(c))
    return items


def click(acc):
    """Clicks the middle of the object with the mouse, as a user would."""
    comp = _safe(lambda: acc.queryComponent())
    if comp is None:
        raise A11yError(f"{role_name(acc)} {name_of(acc)!r} has no place on the screen")
    x, y, w, h = comp.getExtents(pyatspi.DESKTOP_COORDS)
    if w <= 0 or h <= 0:
        raise A11yError(f"{role_name(acc)} {name_of(acc)!r} has no size on the screen")
    pyatspi.Registry.generateMouseEvent(x + w // 2, y + h // 2, pyatspi.MOUSE_B1C)


def choose(combo, text):
    """Picks the entry text of a drop-down list with the mouse: opens the list and clicks the entry."""
    items = combo_items(combo)
    if text not in items:
        raise A11yError(f"drop-down {name_of(combo)!r} has no entry {text!r}; entries: {items}")
    if not has_state(combo, pyatspi.STATE_SENSITIVE):
        raise A11yError(f"drop-down {name_of(combo)!r} is disabled")
    click(combo)
    entry = wait_for(f"entry {text!r} of {name_of(combo)!r} to show", lambda: _shown_entry(combo, text), 5)
    click(entry)
    wait_for(f"drop-down {name_of(combo)!r} to show {text!r} (it shows {current_choice(combo)!r})",
             lambda: current_choice(combo) == text, 5)


def _shown_entry(combo, text):
    for c in children(combo):
        if role_of(c) in (pyatspi.ROLE_LIST, pyatspi.ROLE_LIST_BOX, pyatspi.ROLE_MENU) and showing(c):
            for i in children(c):
                if name_of(i) == text and showing(i):
                    return i
    return None


def current_choice(combo):
    """The entry the drop-down list shows: the toolkit names a list by its current entry, when it has one."""
    return name_of(combo)


# X key symbols of the keys the scenarios press.
KEYSYMS = {"Return": 0xFF0D, "Escape": 0xFF1B, "Tab": 0xFF09, "BackSpace": 0xFF08, "Delete": 0xFFFF,
           "Home": 0xFF50, "End": 0xFF57, "Up": 0xFF52, "Down": 0xFF54, "Left": 0xFF51, "Right": 0xFF53,
           "Page_Up": 0xFF55, "Page_Down": 0xFF56, "space": 0x20}
KEYSYMS.update({f"F{n}": 0xFFBE + n - 1 for n in range(1, 13)})


def key(name):
    """Presses and releases a key given by its X key name ("Return", "Escape", "F12", "a")."""
    if name in KEYSYMS:
        keysym = KEYSYMS[name]
    elif len(name) == 1 and ord(name) < 0x100:
        keysym = ord(name)
    else:
        raise A11yError(f"unknown key {name!r}")
    pyatspi.Registry.generateKeyboardEvent(keysym, None, pyatspi.KEY_SYM)
    time.sleep(0.05)


def table_rows(table):
    """The cell texts of a grid, row by row."""
    t = table.queryTable()
    return [[name_of(t.getAccessibleAt(r, c)) for c in range(t.nColumns)] for r in range(t.nRows)]


def select_row(table, column, text, timeout=None):
    """Makes the first row whose cell in column holds text the grid's current row; returns its index."""

    def probe():
        for r, cells in enumerate(table_rows(table)):
            if column < len(cells) and cells[column] == text:
                return r + 1
        return None

    row = wait_for(f"row with {text!r} in column {column} of {name_of(table)!r}", probe, timeout) - 1
    t = table.queryTable()
    cell = t.getAccessibleAt(row, column)
    comp = _safe(lambda: cell.queryComponent())
    if comp is None or not comp.grabFocus():
        t.addRowSelection(row)
    wait_for(f"row {row} of {name_of(table)!r} to be selected", lambda: t.isRowSelected(row), 5)
    return row


def menu(win, *path, timeout=None):
    """Opens the menu entries along path ("Stammdaten", "Kassen") from the window's menu bar."""
    bar = find(win, pyatspi.ROLE_MENU_BAR, timeout=timeout)
    current = bar
    for i, entry in enumerate(path):
        last = i == len(path) - 1
        item = wait_for(f"menu entry {entry!r}", lambda: _menu_entry(current, entry), timeout)
        if last:
            _do(item, ["Press", "click", "activate", "Toggle"])
        else:
            _do(item, ["Show Menu", "ShowMenu", "Press", "click"])
            current = wait_for(f"menu {entry!r} to open", lambda item=item: _open_menu(item), timeout)
    return current


def _menu_entry(parent, entry):
    for c in children(parent):
        if role_of(c) in (pyatspi.ROLE_MENU, pyatspi.ROLE_MENU_ITEM, pyatspi.ROLE_CHECK_MENU_ITEM,
                          pyatspi.ROLE_RADIO_MENU_ITEM) and norm(name_of(c)) == norm(entry):
            return c
    return None


def _open_menu(item):
    for c in children(item):
        if role_of(c) in (pyatspi.ROLE_MENU, pyatspi.ROLE_POPUP_MENU) and showing(c):
            return c
    return None


def message_text(box):
    return " ".join(name_of(l) for l in find_all(box, pyatspi.ROLE_LABEL) if name_of(l))


def accept_message(app, button=None, timeout=None):
    """Answers the message box that shows (its only or default button, or the one named); returns its text."""
    box = wait_for("a message box", lambda: _message_box(app), timeout)
    text = message_text(box)
    buttons = find_all(box, pyatspi.ROLE_PUSH_BUTTON)
    if button is not None:
        target = press(box, button)
    elif len(buttons) == 1:
        target = buttons[0]
        _do(target, ["Press", "click"])
    else:
        names = [name_of(b) for b in buttons]
        raise A11yError(f"message box {text!r} has buttons {names}; say which to press")
    log(f"message box {name_of(box)!r}: {text!r} -> {name_of(target)!r}")
    wait_closed(box)
    return text


def accept_messages(app, quiet=0.5):
    """Answers every message box that shows up until none has come for `quiet` seconds."""
    texts = []
    while True:
        try:
            wait_for("a message box", lambda: _message_box(app), quiet)
        except A11yError:
            return texts
        texts.append(accept_message(app))


def _message_box(app):
    for w in windows(app):
        if role_of(w) == pyatspi.ROLE_ALERT:
            return w
    return None


# --- looking ------------------------------------------------------------------------------------


def dump(root, depth=0, out=None, max_depth=12, into_containers=False):
    """The tree below root as indented lines: role, name, states that matter, label relations."""
    lines = out if out is not None else []
    marks = []
    if showing(root) is False and depth:
        marks.append("hidden")
    if not has_state(root, pyatspi.STATE_SENSITIVE) and depth:
        marks.append("disabled")
    if has_state(root, pyatspi.STATE_FOCUSED):
        marks.append("focused")
    if has_state(root, pyatspi.STATE_CHECKED):
        marks.append("checked")
    labels = [name_of(l) for l in labelled_by(root)]
    if labels:
        marks.append(f"labelled-by {labels}")
    text = ""
    if role_of(root) in (pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY):
        text = f" = {text_of(root)!r}"
    lines.append(f"{'  ' * depth}{role_name(root)} {name_of(root)!r}{text}" + (f" [{', '.join(marks)}]" if marks else ""))
    if depth < max_depth and (into_containers or depth == 0 or role_of(root) not in CONTAINER_ROLES):
        for c in children(root):
            dump(c, depth + 1, lines, max_depth, into_containers)
    if out is None:
        return "\n".join(lines)
    return lines


def audit(win):
    """What a screen reader cannot name in the window: controls without a name, fields without a label."""
    findings = []
    for acc in walk(win):
        if not showing(acc):
            continue
        role = role_of(acc)
        if role in (pyatspi.ROLE_PUSH_BUTTON, pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_RADIO_BUTTON) or role in FIELD_ROLES:
            name = norm(name_of(acc))
            if not name:
                findings.append(f"{name_of(win)!r}: {role_name(acc)} without a name")
            elif len(name) < 2 or not any(c.isalnum() for c in name):
                findings.append(f"{name_of(win)!r}: {role_name(acc)} is read as {name!r} only")
            elif role in FIELD_ROLES - {pyatspi.ROLE_CHECK_BOX, pyatspi.ROLE_RADIO_BUTTON, pyatspi.ROLE_TABLE,
                                        pyatspi.ROLE_LIST, pyatspi.ROLE_TREE_TABLE}:
                # A frame's title also labels the fields in it; only a label of the field's own counts.
                if not any(role_of(l) == pyatspi.ROLE_LABEL for l in labelled_by(acc)):
                    findings.append(f"{name_of(win)!r}: {role_name(acc)} {name!r} has no label relation")
    return findings


def quit_program(app, timeout=60):
    """Ends the program as its user does, "Datei" > "Beenden" in the main window, and waits
    until it has gone. The runner then checks how it ended: its exit code, and in a
    sanitizer build the reports written on the way out (leaks among them)."""
    main_window = wait_for("the main window",
                           lambda: next((w for w in windows(app) if name_of(w).startswith("OPX")), None))
    menu(main_window, "Datei", "Beenden")
    deadline = time.monotonic() + timeout
    while not program_ended():
        if time.monotonic() >= deadline:
            raise A11yError(f"the program has not ended {timeout} s after \"Beenden\"; windows: {_window_names(app)}")
        time.sleep(POLL)


def scenario(main):
    """Runs main(app), then ends the program through its menu; turns a failure into a clear
    message, the window tree and exit code 1."""
    app = None
    try:
        app = wait_app()
        main(app)
        quit_program(app)
    except Exception as e:  # report every kind of failure the same way
        log(f"FAILED: {e}")
        if app is not None:
            for w in windows(app):
                log("window tree:\n" + dump(w))
        sys.exit(1)
    log("passed")
