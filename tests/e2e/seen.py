#!/usr/bin/python3
"""Prints what a running program shows its user, read over the accessibility bus (AT-SPI)
the way a screen reader reads it. The program must run with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
on the same session bus.

Usage: seen.py PID WHAT [ARG] [--wait SECONDS]
       seen.py --serve   (requests "PID<TAB>WHAT[<TAB>ARG...]" on standard input, see main)
  tree      the tree's items, one a line: depth, TAB, text, TAB, "selected" or ""
  status    the status bar's panels, one a line (an empty panel as an empty line)
  alerts    every open message box: caption, TAB, text, TAB, buttons joined by "|"
  windows   the top-level windows: role, TAB, name, TAB, "showing" or "hidden"
  focus     role, TAB, name, TAB, "editable" or "" of the widget that has the keyboard focus
  edit      the text of the editable text box (the one the user types into)
  geom WHAT screen x, y, width, height (for clicks) of the first showing object that is
            ROLE:NAME, "log" (the shown read-only text), "edit" (the editable text) or NAME

Exits 0 with the text; 2 when the program is not on the bus, 3 when WHAT is not found.
With --wait, keeps trying until the answer is not empty or the time is up.
"""
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402


def safe(fn, default=None):
    try:
        return fn()
    except (GLib.GError, Exception):  # noqa: BLE001 (objects of a closing window raise odd things)
        return default


def children(acc):
    n = safe(acc.get_child_count, 0) or 0
    for i in range(n):
        c = safe(lambda: acc.get_child_at_index(i))
        if c is not None:
            yield c


def walk(acc, depth=0):
    yield acc, depth
    if depth > 40:
        return
    for c in children(acc):
        yield from walk(c, depth + 1)


def role(acc):
    return safe(acc.get_role_name, "") or ""


def name(acc):
    return safe(acc.get_name, "") or ""


def states(acc):
    ss = safe(acc.get_state_set)
    return (lambda s: ss is not None and ss.contains(s))


def text_of(acc):
    if "Text" in (safe(acc.get_interfaces, []) or []):
        return safe(lambda: Atspi.Text.get_text(acc, 0, -1), "") or ""
    return ""


def find_app(pid):
    desk = Atspi.get_desktop(0)
    for app in children(desk):
        if safe(app.get_process_id, -1) == pid:
            safe(app.clear_cache)
            return app
    return None


def tree(app):
    out = []
    for acc, _ in walk(app):
        if role(acc) != "tree":
            continue
        # Qt shows a tree as a flat grid of cells; the nesting comes back from each cell's
        # indentation on the screen.
        cells = [c for c in children(acc) if role(c) in ("tree item", "table cell")]
        xs = []
        rows = []
        for c in cells:
            e = safe(lambda: Atspi.Component.get_extents(c, Atspi.CoordType.SCREEN))
            x = e.x if e is not None else 0
            xs.append(x)
            has = states(c)
            rows.append((x, name(c), "selected" if has(Atspi.StateType.SELECTED) else ""))
        levels = sorted(set(xs))
        out += ["%d\t%s\t%s" % (levels.index(x), n, s) for x, n, s in rows]
    return out


def status(app):
    out = []
    for acc, _ in walk(app):
        if role(acc) != "status bar":
            continue
        for c, _ in walk(acc):
            if c is acc:
                continue
            # Every panel counts, an empty one too, so that line N is panel N.
            if role(c) in ("label", "text", "static"):
                out.append((text_of(c) or name(c)).replace("\n", " "))
    return out


def alerts(app):
    out = []
    for win in children(app):
        if role(win) not in ("alert", "dialog"):
            continue
        has = states(win)
        if not has(Atspi.StateType.SHOWING) and not has(Atspi.StateType.VISIBLE):
            continue
        texts, buttons = [], []
        for c, _ in walk(win):
            r = role(c)
            if r == "push button":
                buttons.append(name(c))
            elif r == "label" and (text_of(c) or name(c)):
                texts.append(text_of(c) or name(c))
        out.append("%s\t%s\t%s" % (name(win), " ".join(texts), "|".join(buttons)))
    return out


def windows(app):
    out = []
    for win in children(app):
        has = states(win)
        shown = "showing" if has(Atspi.StateType.SHOWING) else "hidden"
        out.append("%s\t%s\t%s" % (role(win), name(win), shown))
    return out


def is_edit(acc):
    return role(acc) == "text" and states(acc)(Atspi.StateType.EDITABLE)


# Qt marks the current item of a view (a tree's current row, the current tab of a tab bar) as
# focused whether or not its view has the keyboard focus; only a widget's own state says where
# the keys go.
ITEM_ROLES = ("table cell", "tree item", "list item", "page tab", "table column header")


def focus(app):
    for acc, _ in walk(app):
        if role(acc) not in ITEM_ROLES and states(acc)(Atspi.StateType.FOCUSED):
            return ["%s\t%s\t%s" % (role(acc), name(acc), "editable" if is_edit(acc) else "")]
    return []


def edit(app):
    for acc, _ in walk(app):
        if is_edit(acc) and states(acc)(Atspi.StateType.SHOWING):
            # An empty box still answers: one empty line.
            return [text_of(acc).replace("\n", "\\n")]
    return []


def matches(acc, want):
    if want == "log":
        return role(acc) == "text" and not states(acc)(Atspi.StateType.EDITABLE)
    if want == "edit":
        return is_edit(acc)
    if ":" in want:
        r, n = want.split(":", 1)
        return role(acc) == r and name(acc) == n
    return name(acc) == want


def geom(app, want):
    for acc, _ in walk(app):
        if matches(acc, want) and states(acc)(Atspi.StateType.SHOWING):
            e = safe(lambda: Atspi.Component.get_extents(acc, Atspi.CoordType.SCREEN))
            if e is not None and e.width > 0 and e.height > 0:
                return ["%d %d %d %d" % (e.x, e.y, e.width, e.height)]
    return []


def answer(argv):
    """One request: argv is [PID, WHAT, args..., maybe --wait S]. Returns (lines, rc)."""
    pid, what = int(argv[0]), argv[1]
    rest = list(argv[2:])
    wait = 0.0
    if "--wait" in rest:
        i = rest.index("--wait")
        wait = float(rest[i + 1])
        del rest[i:i + 2]
    readers = {"tree": tree, "status": status, "alerts": alerts, "windows": windows,
               "focus": focus, "edit": edit, "geom": lambda app: geom(app, rest[0] if rest else "")}
    if what not in readers:
        return ["seen.py: no reader %s" % what], 64
    deadline = time.monotonic() + wait
    while True:
        app = find_app(pid)
        lines = readers[what](app) if app is not None else []
        if lines or time.monotonic() >= deadline:
            break
        time.sleep(0.2)
    if app is None:
        return [], 2
    return lines, 0 if lines else 3


def main(argv):
    Atspi.set_timeout(3000, 15000)
    if argv[1:] == ["--serve"]:
        # One request a line, its fields separated by TABs; each answer ends with a line of
        # the record separator and the exit code. Saves the start-up of one process a read.
        for request in sys.stdin:
            request = request.rstrip("\n")
            try:
                lines, rc = answer(request.split("\t"))
            except (ValueError, IndexError) as e:
                lines, rc = ["seen.py: bad request %r: %s" % (request, e)], 64
            for line in lines:
                print(line)
            print("\x1e%d" % rc, flush=True)
        return 0
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 64
    lines, rc = answer(argv[1:])
    if rc == 2:
        print("seen.py: process %s is not on the accessibility bus" % argv[1], file=sys.stderr)
    for line in lines:
        print(line, file=sys.stderr if rc == 64 else sys.stdout)
    return rc


if __name__ == "__main__":
    sys.exit(main(sys.argv))
