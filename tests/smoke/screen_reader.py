#!/usr/bin/python3
# What a screen reader finds in the running program through AT-SPI: the main window a frame named
# by its title, every control that takes the keyboard named (no "&" of a mnemonic in it), the level
# sliders reading the levels shown, and the production status window's verdict announced as a
# notification while the keyboard stays in the main window.
import sys
import time

import pyatspi
from gi.repository import GLib

failures = []


def fail(text):
    failures.append(text)
    print("FAIL:", text)


def find_app():
    for _ in range(150):
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and app.name == "Kravix Tool" and app.childCount > 0:
                return app
        time.sleep(0.1)
    return None


def walk(obj, visit):
    if obj is None:
        return
    visit(obj)
    for i in range(obj.childCount):
        walk(obj.getChildAtIndex(i), visit)


def find(root, role, name):
    found = []
    walk(root, lambda o: found.append(o) if o.getRoleName() == role and o.name == name else None)
    return found[0] if found else None


app = find_app()
if app is None:
    print("FAIL: the program never appeared on the accessibility bus")
    sys.exit(1)
main = app.getChildAtIndex(0)
if main.getRoleName() != "frame" or main.name != "Kravix Tool":
    fail("main window is %s %r" % (main.getRoleName(), main.name))

focusable = []


def check_named(o):
    state = o.getState()
    if state.contains(pyatspi.STATE_FOCUSABLE) and state.contains(pyatspi.STATE_SHOWING):
        focusable.append(o.name)
        if not o.name.strip():
            fail("a focusable %s without a name" % o.getRoleName())
        if "&" in o.name:
            fail("a mnemonic read aloud: %r" % o.name)


walk(main, check_named)
if len(focusable) < 10:
    fail("only %d focusable controls: %s" % (len(focusable), focusable))

for name, level in (("Power On Level", 254), ("Reduction Level 1", 127), ("Reduction Level 2", 63)):
    slider = find(main, "slider", name)
    if slider is None:
        fail("no slider named %r" % name)
    elif slider.queryValue().currentValue != level:
        fail("%s reads %s, the window shows %d" % (name, slider.queryValue().currentValue, level))

# A production run started through the button's action, as a reader's user presses it.
spoken = []


def on_event(event):
    try:
        if event.source.getRoleName() == "notification" and event.detail1 == 1:
            spoken.append(event.source.name)
    except Exception:  # an object gone meanwhile
        pass


pyatspi.Registry.registerEventListener(on_event, "object:state-changed:showing")
active_before = main.getState().contains(pyatspi.STATE_ACTIVE)
start = find(main, "push button", "permanent parametrisation start")
start.queryAction().doAction(0)
loop = GLib.MainLoop()


def done():
    if "successful parametrised" in spoken:
        loop.quit()
        return False
    return True


GLib.timeout_add(100, done)
GLib.timeout_add(30000, loop.quit)
loop.run()
if "successful parametrised" not in spoken:
    fail("no verdict announced; notifications: %s" % spoken)
# (Without a window manager the window may never have been active.)
if active_before and not main.getState().contains(pyatspi.STATE_ACTIVE):
    fail("the main window lost the keyboard to the status window")
print("main window active before the run: %s" % active_before)

print("focusable controls named: %d; announced: %s" % (len(focusable), spoken[:4]))
sys.exit(1 if failures else 0)
