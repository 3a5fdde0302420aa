"""Walks the accessible tree as a screen reader does, from the desktop down to a control named on the command
line, and back up from it to the desktop. Prints the path and the control's value; exits 1 if either way fails."""
import sys

import pyatspi


def find(node, name, path):
    here = path + [f"[{node.getRoleName()}] {node.name!r}"]
    if node.name.lower() == name.lower() and node.getRoleName() == "slider":
        return node, here
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            found = find(child, name, here)
            if found:
                return found
    return None


def main():
    name = sys.argv[1]
    desktop = pyatspi.Registry.getDesktop(0)
    found = find(desktop, name, [])
    if not found:
        print(f"FAIL: no slider named {name!r} under the desktop; the applications there:")
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            print(f"    {app.name!r} with {app.childCount} children")
        return 1
    slider, path = found
    print("from the desktop:")
    for depth, step in enumerate(path):
        print("  " * (depth + 1) + step)

    value = slider.queryValue()
    attributes = dict(a.split(":", 1) for a in slider.getAttributes() if ":" in a)
    print(f"{slider.name}: value {value.currentValue} ({value.minimumValue} to {value.maximumValue}), "
          f"text {attributes.get('valuetext', '')!r}")

    up, steps = slider, 0
    while up is not None and up.getRoleName() != "desktop frame" and steps < 100:
        up, steps = up.parent, steps + 1
    if up is None or up.getRoleName() != "desktop frame":
        print(f"FAIL: going up from {slider.name!r} ends after {steps} steps short of the desktop")
        return 1
    if not value.minimumValue <= value.currentValue <= value.maximumValue:
        print(f"FAIL: {slider.name!r} reads {value.currentValue}, outside its range")
        return 1
    print(f"going up from {slider.name!r} reaches the desktop in {steps} steps")
    return 0


sys.exit(main())
