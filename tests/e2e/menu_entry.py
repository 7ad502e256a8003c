#!/usr/bin/python3
"""Looks a program up in the desktop's application menu as a freedesktop.org
menu builds it (python3-xdg over the system's applications menu), in the
locale of the environment.

    menu_entry.py APP_ID   prints menu=, name=, icon=, exec= of the entry
"""

import glob
import sys

import xdg.IconTheme
import xdg.Menu


def walk(menu, path):
    for item in menu.getEntries():
        if isinstance(item, xdg.Menu.Menu):
            yield from walk(item, path + [item.getName()])
        elif isinstance(item, xdg.Menu.MenuEntry):
            yield path, item


def main():
    wanted = sys.argv[1] + ".desktop"
    files = sorted(glob.glob("/etc/xdg/menus/*applications.menu"))
    if not files:
        print("no applications menu in /etc/xdg/menus", file=sys.stderr)
        return 1
    menu = xdg.Menu.parse(files[0])
    for path, entry in walk(menu, []):
        if entry.DesktopFileID != wanted:
            continue
        desktop = entry.DesktopEntry
        icon = xdg.IconTheme.getIconPath(desktop.getIcon(), 48, "hicolor") or ""
        print("menu=" + " / ".join(path))
        print("name=" + desktop.getName())
        print("icon=" + icon)
        print("exec=" + desktop.getExec())
        return 0
    print(f"{wanted} is in no menu of {files[0]}", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
