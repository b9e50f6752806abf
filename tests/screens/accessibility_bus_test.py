#!/usr/bin/env python3
"""What a screen reader reaches of the desk, read over the accessibility bus.

Starts the desk (accessibility_bus_probe) on a virtual X display with its own
session bus and accessibility bus, and reads its tree with the AT-SPI client
library the way a screen reader does: a value label's name, description and
text; a list's name, text and items with their states; a chart as its table
(title, total, header and cells, also through the table interface). It operates the desk
through the same bus (pressing the rail, list items and table cells).

Usage: accessibility_bus_test.py PROBE
       accessibility_bus_test.py --qt-test TEST
       accessibility_bus_test.py --qt-test-walked TEST
The second form runs a Qt Test program in the same setting, on the xcb
platform with the accessibility bridge active, instead of reading the probe.
The third does the same while a client walks the program's whole tree over
the bus, again and again, until the program ends (reads of what has just
gone are expected to fail and are counted, not failed on).
Exits 77 (skipped) when xvfb-run, dbus-run-session, the accessibility bus or
the AT-SPI client library is missing; every wait is bounded and polled.
"""

import json
import os
import select
import shutil
import subprocess
import sys
import time
import warnings

# The client names actions with a call it marks deprecated in favour of one
# its Python binding does not expose.
warnings.simplefilter("ignore", DeprecationWarning)

SKIP = 77
INNER = "--inside-session"


CLIENT_CHECK = "import gi; gi.require_version('Atspi', '2.0'); from gi.repository import Atspi"


def python_with_client():
    """This python, or the system's, whichever can load the AT-SPI client
    library (python3-gi and gir1.2-atspi-2.0 are the system's packages)."""
    for candidate in (sys.executable, "/usr/bin/python3"):
        if candidate and os.path.exists(candidate):
            check = subprocess.run([candidate, "-c", CLIENT_CHECK], capture_output=True, timeout=60)
            if check.returncode == 0:
                return candidate
    return None


def outer(args):
    missing = [t for t in ("xvfb-run", "xauth", "dbus-run-session") if not shutil.which(t)]
    if not os.path.exists("/usr/share/dbus-1/services/org.a11y.Bus.service"):
        missing.append("at-spi2-core")
    python = python_with_client()
    if not python:
        missing.append("python3-gi with gir1.2-atspi-2.0")
    if missing:
        print("skipped: missing " + ", ".join(missing))
        return SKIP
    # Inside: a fresh session bus (the accessibility bus is started on it on
    # demand) and a 1366x768 X display of its own.
    # xvfb-run -a looks for a free display number from the one given; a start
    # of its own keeps it apart from other displays starting at the same time.
    first_display = str(100 + os.getpid() % 4000)
    command = ["dbus-run-session", "--", "xvfb-run", "-a", "-n", first_display,
               "-s", "-screen 0 1366x768x24 -nolisten tcp",
               python, os.path.abspath(__file__), INNER] + args
    try:
        return subprocess.run(command, timeout=300).returncode
    except subprocess.TimeoutExpired:
        print("FAIL: the run inside the virtual display did not end within 300 s")
        return 1


# ---------------------------------------------------------------------------
# Inside the session.

def inner(args):
    import gi

    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi

    # Connecting the client starts the accessibility bus, which the program's
    # bridge looks for when it starts.
    Atspi.init()
    env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
    env.pop("QT_ACCESSIBILITY", None)
    if args[0] == "--qt-test-walked":
        return walked(Atspi, args[1], env)
    if args[0] == "--qt-test":
        try:
            return subprocess.run([args[1], "-platform", "xcb"], env=env, timeout=240).returncode
        except subprocess.TimeoutExpired:
            print("FAIL: %s did not end within 240 s" % args[1])
            return 1
    probe = args[0]
    desk = subprocess.Popen([probe], env=env, stdout=subprocess.PIPE, text=True)
    try:
        return Reader(Atspi, desk).run()
    finally:
        desk.terminate()
        try:
            desk.wait(timeout=10)
        except subprocess.TimeoutExpired:
            desk.kill()
            desk.wait()


class Failure(Exception):
    pass


def walked(A, program, env):
    """Runs the Qt Test `program` while reading its tree over the bus as a
    screen reader does: every node's name, description, role, states, text,
    actions and children, from the top, over and over."""
    test = subprocess.Popen([program, "-platform", "xcb"], env=env)
    deadline = time.monotonic() + 240
    read = gone = passes = 0

    def the_program():
        desktop = A.get_desktop(0)
        for i in range(desktop.get_child_count()):
            app = desktop.get_child_at_index(i)
            if app is not None and app.get_process_id() == test.pid:
                return app
        return None

    while test.poll() is None and time.monotonic() < deadline:
        try:
            app = the_program()
        except Exception:
            app = None
        if app is None:
            time.sleep(0.05)
            continue
        app.set_cache_mask(A.Cache.NONE)
        stack = [app]
        while stack and test.poll() is None:
            acc = stack.pop()
            try:
                acc.get_name()
                acc.get_description()
                acc.get_role()
                acc.get_state_set()
                if acc.get_text_iface() is not None:
                    A.Text.get_text(acc, 0, -1)
                if acc.get_action_iface() is not None:
                    for i in range(A.Action.get_n_actions(acc)):
                        A.Action.get_action_name(acc, i)
                n = acc.get_child_count()
                stack.extend(c for c in (acc.get_child_at_index(i) for i in range(min(n, 2000))) if c is not None)
                read += 1
            except Exception:  # it went while being read
                gone += 1
        passes += 1
    if test.poll() is None:
        test.kill()
        test.wait()
        print("FAIL: %s did not end within 240 s" % program)
        return 1
    print("walked the tree %d times: %d nodes read, %d gone while read" % (passes, read, gone))
    if test.returncode == 0 and read == 0:
        print("FAIL: the walk never reached %s" % program)
        return 1
    return test.returncode


def wait_for(what, probe, timeout=20.0):
    """Polls `probe` until it returns something true; fails after `timeout`."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            found = probe()
        except Exception:  # the tree changes under a walk; look again
            found = None
        if found:
            return found
        if time.monotonic() > deadline:
            raise Failure("timed out waiting for " + what)
        time.sleep(0.1)


class Reader:
    def __init__(self, atspi, desk):
        self.A = atspi
        self.desk = desk
        self.failures = []
        self.checks = 0
        self.failed_checks = 0

    # -- reading --------------------------------------------------------------

    def role(self, acc):
        return acc.get_role()

    def states(self, acc):
        return acc.get_state_set()

    def selected(self, acc):
        return self.states(acc).contains(self.A.StateType.SELECTED)

    def showing(self, acc):
        return self.states(acc).contains(self.A.StateType.SHOWING)

    def text(self, acc):
        """The accessible's text, or None when it offers no text interface."""
        if acc.get_text_iface() is None:
            return None
        return self.A.Text.get_text(acc, 0, -1)

    def children(self, acc):
        return [acc.get_child_at_index(i) for i in range(acc.get_child_count())]

    def walk(self, root):
        stack = [root]
        while stack:
            acc = stack.pop()
            if acc is None:
                continue
            yield acc
            stack.extend(reversed(self.children(acc)))

    def find_all(self, root, role, name=None):
        # Names from the records come wrapped in direction isolates.
        return [a for a in self.walk(root)
                if self.role(a) == role and (name is None or strip_isolates(a.get_name()) == name)]

    def find(self, root, role, name, showing=True):
        def look():
            for a in self.find_all(root, role, name):
                if not showing or self.showing(a):
                    return a
            return None

        return wait_for("%s '%s'" % (role.value_nick, name), look)

    def press(self, acc, action="press"):
        names = [self.A.Action.get_action_name(acc, i) for i in range(self.A.Action.get_n_actions(acc))]
        for i, n in enumerate(names):
            if n.lower() == action:
                self.A.Action.do_action(acc, i)
                return
        raise Failure("'%s' offers no %s (actions %s)" % (acc.get_name(), action, names))

    def open_page(self, app, label):
        """Opens a page with its rail destination, which toggles like a tab."""
        self.press(self.button(app, label), "toggle")

    def button(self, root, name):
        roles = (self.A.Role.PUSH_BUTTON, self.A.Role.TOGGLE_BUTTON, self.A.Role.CHECK_BOX)

        def look():
            for a in self.walk(root):
                if self.role(a) in roles and a.get_name() == name and self.showing(a):
                    return a
            return None

        return wait_for("button '%s'" % name, look)

    # -- checking ---------------------------------------------------------------

    def check(self, ok, what):
        self.checks += 1
        if not ok:
            self.failed_checks += 1
            self.failures.append(what)
            print("FAIL: " + what)

    def expect(self, got, want, what):
        self.check(got == want, "%s: got %r, want %r" % (what, got, want))

    # -- the run --------------------------------------------------------------

    def run(self):
        line = wait_for("the desk to start", self.read_line, timeout=60)
        texts = json.loads(line)
        pid = self.desk.pid

        def the_desk():
            desktop = self.A.get_desktop(0)
            for i in range(desktop.get_child_count()):
                app = desktop.get_child_at_index(i)
                if app is not None and app.get_process_id() == pid and app.get_child_count() > 0:
                    return app
            return None

        try:
            app = wait_for("the desk on the accessibility bus", the_desk, timeout=60)
            # Read everything fresh from the desk, as changes happen.
            app.set_cache_mask(self.A.Cache.NONE)
            self.lists(app, texts)
            self.charts(app, texts)
            self.dialogs(app, texts)
        except Failure as e:
            self.failures.append(str(e))
            print("FAIL: " + str(e))
        print("%d passed, %d failed" % (self.checks - self.failed_checks, len(self.failures)))
        return 1 if self.failures else 0

    def read_line(self):
        if self.desk.poll() is not None:
            raise SystemExit("the desk ended early with %d" % self.desk.returncode)
        ready, _, _ = select.select([self.desk.stdout], [], [], 0.2)
        line = self.desk.stdout.readline().strip() if ready else ""
        return line if line.startswith("{") else None

    def list_reads(self, combo, label, chosen):
        """A list reads its label as name and the chosen item as description
        and text; the chosen item is the one selected child, and shows."""
        self.expect(combo.get_name(), label, label + " list name")
        self.expect(combo.get_description(), chosen, label + " list description")
        self.expect(self.text(combo), chosen, label + " list text")
        items = self.children(combo)
        selected = [i for i in items if self.selected(i)]
        self.expect([i.get_name() for i in selected], [chosen], label + " list: selected items")
        self.expect([i.get_name() for i in items if self.showing(i)], [chosen], label + " list: items showing")

    def lists(self, app, texts):
        A = self.A
        self.open_page(app, "Add Student")
        stage = self.find(app, A.Role.COMBO_BOX, "Stage")
        self.list_reads(stage, "Stage", "Select Stage")
        self.expect(stage.get_child_count(), 13, "Stage list: items")

        third = [i for i in self.children(stage) if i.get_name() == texts["thirdSecondary"]]
        self.check(len(third) == 1, "Stage list has the item %r" % texts["thirdSecondary"])
        self.press(third[0])
        wait_for("the chosen stage", lambda: self.selected(third[0]))
        self.list_reads(stage, "Stage", texts["thirdSecondary"])

        branch = self.find(app, A.Role.COMBO_BOX, "Branch")
        self.list_reads(branch, "Branch", "2dby")
        sport = [i for i in self.children(branch) if i.get_name() == "3elmy riadah"]
        self.check(len(sport) == 1, "Branch list has the item '3elmy riadah'")
        self.press(sport[0])
        wait_for("the chosen branch", lambda: self.selected(sport[0]))
        self.list_reads(branch, "Branch", "3elmy riadah")

        # On a page that does not show, neither the lists nor their chosen
        # items show.
        self.open_page(app, "Rooms")
        wait_for("the Add Student page to hide", lambda: not self.showing(stage))
        for combo, label in ((stage, "Stage"), (branch, "Branch")):
            self.expect([i.get_name() for i in self.children(combo) if self.showing(i)], [],
                        label + " list on a hidden page: items showing")
            self.check(bool(self.text(combo)), label + " list on a hidden page still reads its choice")
        self.open_page(app, "Add Student")
        wait_for("the Add Student page to show", lambda: self.showing(stage))
        self.list_reads(stage, "Stage", texts["thirdSecondary"])

    def value_labels(self, dialog, expected, what):
        """Each value label is named by its caption and tells what it shows in
        its description and its text."""
        labels = self.find_all(dialog, self.A.Role.LABEL)
        for caption, shown in expected:
            named = [l for l in labels if l.get_name() == caption]
            read = [(l.get_description(), strip_isolates(self.text(l))) for l in named]
            self.check((shown, shown) in [(d, t) for d, t in ((strip_isolates(d), t) for d, t in read)],
                       "%s: label '%s' reads %r as (description, text), want %r" % (what, caption, read, shown))

    def dialogs(self, app, texts):
        A = self.A
        self.press(self.button(app, texts["showAll"]))
        table = self.find(app, A.Role.TABLE, None)
        cell = self.find(table, A.Role.TABLE_CELL, "Omar Khaled")
        self.press(cell)
        dialog = self.find(app, A.Role.DIALOG, "Student")
        self.value_labels(dialog, [("Name", "Omar Khaled"), ("ID", "1007"), ("Phone", "0101"),
                                   ("Parent Phone", "0155")], "student dialog")
        self.press(self.button(dialog, "Close"))
        wait_for("the student dialog to close", lambda: not self.find_all(app, A.Role.DIALOG, "Student"))

        cell = self.find(table, A.Role.TABLE_CELL, "Mr. Omar")
        self.press(cell)
        dialog = self.find(app, A.Role.DIALOG, "Teachers")
        self.value_labels(dialog, [("Teachers", "Mr. Omar")], "teachers dialog")

    def charts(self, app, texts):
        """A chart reads as its table: named by its title, described by its
        total, its header cells first, then each row's cells by their texts."""
        A = self.A
        self.open_page(app, "Charts")
        chart = self.find(app, A.Role.TABLE, texts["chartByHour"])
        self.check("100.0" in (chart.get_description() or ""),
                   "hours chart description %r holds the day's total" % chart.get_description())
        names = [strip_isolates(c.get_name()) for c in self.children(chart)]
        self.expect(names[0] if names else None, texts["chartHour"], "hours chart: first header cell")
        self.check("09:00" in names and names.index("09:00") + 1 < len(names)
                   and names[names.index("09:00") + 1] == "100.0",
                   "hours chart reads the row 09:00 as 100.0 (cells %r)" % names[:8])
        self.expect(A.Table.get_n_rows(chart), 12, "hours chart: rows over the table interface")
        cell = A.Table.get_accessible_at(chart, 1, 1)
        self.expect(strip_isolates(cell.get_name()) if cell else None, "100.0",
                    "hours chart: row 1, column 1 over the table interface")
        self.open_page(app, "Add Student")
        wait_for("the Charts page to hide", lambda: not self.showing(chart))


def strip_isolates(s):
    return None if s is None else s.replace("\u2068", "").replace("\u2069", "")


if __name__ == "__main__":
    if len(sys.argv) >= 3 and sys.argv[1] == INNER:
        sys.exit(inner(sys.argv[2:]))
    if len(sys.argv) not in (2, 3) or (len(sys.argv) == 3 and sys.argv[1] not in ("--qt-test", "--qt-test-walked")):
        print(__doc__)
        sys.exit(2)
    sys.exit(outer(sys.argv[1:]))
