"""Qtractor's properties window of the plug-in, driven and read as a screen reader reads it: through the
accessible tree Qt gives the desktop (QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1), with mouse and keys from xdotool.
  qtractor-form.py open            opens the window from the plug-in's menu in the track's plug-in list
  qtractor-form.py read            prints each parameter's value as the window shows it: "Name<TAB>value"
  qtractor-form.py preset NAME     chooses a preset from the window's own preset list
  qtractor-form.py edit            opens the plug-in's editor from the window
Exits 1, saying why, when what it looks for is not there."""
import subprocess
import sys
import time

import pyatspi

WINDOW = "YW Tindrel - Voz"   # Qtractor names the window after the plug-in and its track


def nodes(node):
    yield node
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from nodes(child)


def qtractor():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == "Qtractor":
            return app
    return None


def find(root, role, name):
    for node in nodes(root):
        if node.getRoleName() == role and node.name == name:
            return node
    return None


def centre(node):
    box = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return str(box.x + box.width // 2), str(box.y + box.height // 2)


def xdotool(*arguments):
    subprocess.run(["xdotool", *arguments], check=True)


def form():
    app = qtractor()
    return find(app, "filler", WINDOW) if app is not None else None


def raise_form():
    """Puts the window above Qtractor's main window, which a click into the session may have brought up."""
    subprocess.run(["xdotool", "search", "--name", "^" + WINDOW, "windowraise"], check=False)
    time.sleep(0.3)


def wait_for(what, attempts=50):
    for _ in range(attempts):
        found = what()
        if found is not None:
            return found
        time.sleep(0.2)
    return None


def open_form():
    app = qtractor()
    item = find(app, "list item", "YW Tindrel") if app is not None else None
    if item is None:
        print("FAIL: the track's plug-in list shows no YW Tindrel")
        return 1
    # The plug-in's menu ends Properties…, Edit, Import…, Export…: from its top, Up goes round to the last.
    xdotool("mousemove", *centre(item), "click", "3")
    time.sleep(0.5)
    xdotool("key", "Up", "Up", "Up", "Up", "Return")
    if wait_for(form) is None:
        print("FAIL: the plug-in's Properties window did not open")
        return 1
    return 0


def shown_values(window):
    """Each parameter widget is a label ("Mix:"), a slider over 0…10000 and a spin box holding the range; the
    slider is read, as the spin box shows whole numbers only."""
    values = {}
    for node in nodes(window):
        if node.getRoleName() != "filler" or node.childCount < 3:
            continue
        label, slider, spin = (node.getChildAtIndex(i) for i in range(3))
        if label.getRoleName() != "label" or slider.getRoleName() != "slider" or spin.getRoleName() != "spin button":
            continue
        position, extent = slider.queryValue(), spin.queryValue()
        fraction = (position.currentValue - position.minimumValue) / (position.maximumValue - position.minimumValue)
        values[label.name.rstrip(":")] = extent.minimumValue + fraction * (extent.maximumValue - extent.minimumValue)
    return values


def read():
    window = form()
    if window is None:
        print("FAIL: the plug-in's Properties window is not open")
        return 1
    # The parameters spread over pages; the tree holds the widgets of the page shown.
    raise_form()
    values = {}
    tabs = [node for node in nodes(window) if node.getRoleName() == "page tab" and node.name.startswith("Page ")]
    for tab in tabs or [None]:
        if tab is not None:
            xdotool("mousemove", *centre(tab), "click", "1")
            time.sleep(0.3)
        values.update(shown_values(form()))
    for name, value in sorted(values.items()):
        print(f"{name}\t{value:.6f}")
    return 0


def choose_preset(name):
    window = form()
    box = next((n for n in nodes(window) if n.getRoleName() == "combo box"), None) if window is not None else None
    field = next((n for n in nodes(box) if n.getRoleName() == "text"), None) if box is not None else None
    if field is None:
        print("FAIL: the Properties window has no preset list")
        return 1
    raise_form()
    # The list is an editable box: the name typed and Return load the preset, as choosing it from the list does.
    xdotool("mousemove", *centre(field), "click", "--repeat", "3", "1")
    xdotool("key", "ctrl+a")
    xdotool("type", "--delay", "20", name)
    xdotool("key", "Return")
    return 0


def open_editor():
    window = form()
    button = find(window, "check box", "Edit") if window is not None else None
    if button is None:
        print("FAIL: the Properties window has no Edit button")
        return 1
    raise_form()
    xdotool("mousemove", *centre(button), "click", "1")
    return 0


def main():
    command = sys.argv[1]
    if command == "open":
        return open_form()
    if command == "read":
        return read()
    if command == "edit":
        return open_editor()
    if command == "preset":
        return choose_preset(sys.argv[2])
    print(f"FAIL: no command {command!r}")
    return 1


sys.exit(main())
