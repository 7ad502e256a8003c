#!/usr/bin/python3
"""Drives Corvala the way a screen reader does, through the accessibility bus.

Run it through tests/e2e/a11y_run, which gives it a session bus of its own;
the accessibility bus (at-spi2-core) starts on that bus when first asked for.
The run starts a real X server with a window manager, the demo shop and the
program (the installed one, or one built in the tree), with the toolkit's
accessibility switched on, and then works only through the accessibility
tree, as Orca would:

- the film list is a table with one row per film of the shop's catalogue and
  the list's column headers;
- a row's Chinese title reads as the catalogue has it;
- the tick box of a row is toggled through its accessible action, reads as
  checked, the row says it is ticked, and the selected capacity shows the
  film's size;
- the arrow keys move the focus, and the focus event names the cell the
  keys act on.

Message boxes are the toolkit's own and speak already: the run reads the
caption and text of the one that confirms an order. Checks that wait for
the window's named controls (the keyword edit by its name) are marked
pending: while they fail the run
says so and goes on; once they pass they must lose the mark.

Python's standard library, Debian's python3-pyatspi and the helpers of
customer_run.py are all it uses.
"""

import argparse
import os
import re
import sys
import time

sys.dont_write_bytecode = True  # the tree keeps no byte code of the helpers it imports
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import customer_run as cr  # noqa: E402

FILM_HEADERS = ["选中", "类别", "中文名 (单击可排序)", "英文名", "上映日期", "IMDB", "人气", "容量(G)",
                "格式", "字幕", "更新日期"]
TITLE_COLUMN = 2
TICKED = "已选中"
SELECTED_NAME = "已选容量"
KEYWORD_NAME = "关键词"
RECOMMENDED_FILTER = "本站推荐影片"
RECOMMENDED_PREFIX = "【推荐】"

# Checks that need what the window gets later (names of its controls). A
# pending check that fails is reported and does not fail the run; one that
# passes fails it, so that the mark goes as soon as the feature is there.
PENDING = set()


def import_pyatspi():
    # Imported only once the session bus is there: it connects on import.
    import pyatspi
    return pyatspi


class AccessibilityRun(cr.CustomerRun):
    def __init__(self, args):
        super().__init__(args)
        self.pyatspi = None
        self.app = None
        self.pending_failed = []

    # -- reporting ------------------------------------------------------

    def check_pending(self, key, ok, what):
        if key not in PENDING:
            return self.report.check(ok, what)
        if ok:
            self.report.check(False, f"{what} passes now: take \"{key}\" off PENDING in a11y_run.py")
        else:
            self.pending_failed.append(what)
            print(f"  wait  {what} (pending: comes with the window's control names)", flush=True)
        return ok

    # -- the accessibility tree ----------------------------------------

    def fresh(self, acc):
        """Drops what the client side remembers of an object: names and
        states are read again from the program."""
        try:
            acc.clearCache()
        except Exception:
            pass
        return acc

    def children(self, acc):
        self.fresh(acc)
        out = []
        for i in range(acc.childCount):
            try:
                c = acc.getChildAtIndex(i)
            except Exception:
                c = None
            if c is not None:
                out.append(c)
        return out

    def walk(self, root, limit=4000):
        """Every object under root, tables and pages not entered: a table
        manages its own cells (there are a million in a large catalogue) and
        the page views carry whole web documents."""
        P = self.pyatspi
        stack = [root]
        seen = 0
        while stack and seen < limit:
            acc = stack.pop()
            seen += 1
            yield acc
            try:
                role = acc.getRole()
                state = acc.getState()
            except Exception:
                continue
            if state.contains(P.STATE_MANAGES_DESCENDANTS) or role in (
                    P.ROLE_TABLE, P.ROLE_DOCUMENT_FRAME, P.ROLE_DOCUMENT_WEB, P.ROLE_INTERNAL_FRAME,
                    P.ROLE_EMBEDDED):
                continue
            stack.extend(reversed(self.children(acc)))

    def find_app(self, timeout):
        def look():
            desktop = self.pyatspi.Registry.getDesktop(0)
            for app in self.children(desktop):
                try:
                    if app.name == "corvala":
                        return app
                except Exception:
                    continue
            return None
        return cr.wait_for(look, timeout, 0.5)

    def tables(self):
        found = []
        for acc in self.walk(self.app):
            try:
                if acc.getRole() == self.pyatspi.ROLE_TABLE:
                    found.append(acc)
            except Exception:
                continue
        return found

    def headers(self, table):
        t = table.queryTable()
        names = []
        for c in range(t.nColumns):
            h = t.getColumnHeader(c)
            names.append(h.name if h is not None else None)
        return names

    def film_table(self):
        for table in self.tables():
            try:
                t = table.queryTable()
                if t.nColumns == len(FILM_HEADERS) and self.fresh(t.getColumnHeader(TITLE_COLUMN)).name == \
                        FILM_HEADERS[TITLE_COLUMN]:
                    return table
            except Exception:
                continue
        return None

    def selected_total(self):
        """The selected capacity as the screen reader reads it: the text of
        the value indicator named "已选容量" (the capacity gauge)."""
        P = self.pyatspi
        gauge = self.named(P.ROLE_PROGRESS_BAR, SELECTED_NAME)
        if gauge is None:
            return None
        try:
            return self.fresh(gauge).queryText().getText(0, -1)
        except Exception:
            return None

    def named(self, role, name):
        for acc in self.walk(self.app):
            try:
                if acc.getRole() == role and self.fresh(acc).name == name:
                    return acc
            except Exception:
                continue
        return None

    def action_names(self, acc):
        action = acc.queryAction()
        return [action.getName(i) for i in range(action.nActions)]

    def action_index(self, acc, name):
        # The toolkit names its actions with a capital ("Toggle", "Press").
        names = [n.lower() for n in self.action_names(acc)]
        return names.index(name.lower()) if name.lower() in names else -1

    # -- the facts of the shop --------------------------------------------

    def shown_title(self, film):
        """The Chinese title as the film list shows it: the shop's
        recommended films carry the "【推荐】" prefix in place of any they
        had."""
        name = film["chinese"]
        if film["id"] in self.filter_ids.get(RECOMMENDED_FILTER, set()):
            return RECOMMENDED_PREFIX + name.lstrip("【推荐】")
        return name

    # -- the steps -------------------------------------------------------

    def start_program(self):
        self.step("the program starts with the toolkit's accessibility on")
        env = self.program_env()
        env["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        # A program built in the tree carries the address sanitizer; its
        # leak report at exit is not what this run looks at.
        env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
        self.program = cr.Program(self.args.program, env, self.work)
        self.proc = self.program.start()
        self.main = self.display.wait_window("^Corvala", 90)
        self.report.require(self.main is not None, "the main window opens")
        loaded = cr.expected_title("loaded", self.shop_row, self.last_up)
        ok = cr.wait_for(lambda: self.display.title(self.main) == loaded, 120)
        self.report.require(ok, f"the catalogue is loaded: {loaded}")

        self.pyatspi = import_pyatspi()
        self.app = self.find_app(60)
        self.report.require(self.app is not None, "corvala is on the accessibility bus")
        print(f"  info  toolkit {self.app.get_toolkit_name()} {self.app.get_toolkit_version()}", flush=True)

    def film_list(self):
        self.step("the film list is a table of the catalogue")
        table = cr.wait_for(self.film_table, 30, 1.0)
        names = [self.headers(t) for t in self.tables()]
        self.report.require(table is not None, f"a table with the film list's headers (tables seen: {names})")
        t = table.queryTable()
        rows = cr.wait_for(lambda: self.fresh(table).queryTable().nRows == len(self.films), 30, 0.5)
        self.report.check(rows, f"{len(self.films)} rows, one per film of the catalogue (has {t.nRows})")
        headers = self.headers(table)
        self.report.check(headers == FILM_HEADERS, f"the headers are {FILM_HEADERS} (are {headers})")
        self.report.check(self.fresh(table).getState().contains(self.pyatspi.STATE_MANAGES_DESCENDANTS),
                          "the table manages its cells (a screen reader does not walk them all)")
        self.table = table

    def read_title(self):
        self.step("a row's Chinese title")
        newest = cr.newest_first(list(self.films.values()))[0]
        self.film = newest
        want = self.shown_title(newest)
        cell = self.fresh(self.table.queryTable().getAccessibleAt(0, TITLE_COLUMN))
        got = cell.name
        self.report.check(got == want, f"row 0 reads \"{want}\", the newest film (reads \"{got}\")")
        self.report.check(bool(re.search(r"[\u4e00-\u9fff]", got or "")), "the title is Chinese text")
        self.report.shot("a11y-film-list")

    def tick_by_action(self):
        self.step("the row's tick box toggled through its accessible action")
        P = self.pyatspi
        before = self.selected_total()
        self.report.require(before is not None, f"the selected capacity is read from the gauge \"{SELECTED_NAME}\"")
        self.report.check(before in ("0.0G", "0.00G"), f"nothing is selected yet (shows {before})")
        tick = self.fresh(self.table.queryTable().getAccessibleAt(0, 0))
        states = [s.value_nick for s in tick.getState().get_states()]
        self.report.check(tick.getRole() == P.ROLE_CHECK_BOX and not tick.getState().contains(P.STATE_CHECKED),
                          f"the tick box is a check box, not checked ({tick.getRoleName()}, {states})")
        index = self.action_index(tick, "toggle")
        self.report.require(index >= 0, f"the tick box offers the toggle action ({self.action_names(tick)})")
        tick.queryAction().doAction(index)

        want = "%.2fG" % self.film["size"]
        ok = cr.wait_for(lambda: self.selected_total() == want, 15, 0.3)
        self.report.check(ok, f"the selected capacity shows {want} (shows {self.selected_total()})")
        cell = self.fresh(self.table.queryTable().getAccessibleAt(0, 0))
        self.report.check(cell.getState().contains(P.STATE_CHECKED), "the tick box reads as checked")
        self.report.check(self.fresh(self.table.queryTable().getAccessibleAt(0, TITLE_COLUMN)).description == TICKED,
                          f"the row says \"{TICKED}\"")
        self.report.shot("a11y-film-ticked")

    def focus_follows_keys(self):
        self.step("the keys move the focus, and the screen reader hears where")
        P = self.pyatspi
        from gi.repository import GLib
        heard = []

        def on_focus(event):
            if event.detail1 != 1:
                return
            try:
                src = event.source
                heard.append((src.getRole(), src.getIndexInParent(), src.parent.getRole()))
            except Exception:
                pass

        listener = P.Registry.registerEventListener(on_focus, "object:state-changed:focused")
        try:
            self.table.queryComponent().grabFocus()
            self.display.activate(self.main)
            time.sleep(0.5)
            heard.clear()
            self.display.key("Home", "Down", "Down")
            context = GLib.MainContext.default()
            columns = len(FILM_HEADERS)
            want = (P.ROLE_CHECK_BOX, columns + 2 * columns, P.ROLE_TABLE)  # row 2, the tick column

            def arrived():
                while context.iteration(False):
                    pass
                return want in heard

            ok = cr.wait_for(arrived, 10, 0.2)
            rows = [(index - columns) // columns for role, index, parent in heard if parent == P.ROLE_TABLE]
            self.report.check(ok, f"the focus is heard on row 2's tick box after Home, Down, Down (rows heard {rows})")
        finally:
            P.Registry.deregisterEventListener(on_focus, "object:state-changed:focused")

    def keyword_edit(self):
        self.step(f"the keyword edit, found by its name \"{KEYWORD_NAME}\" and reached with Ctrl+F")
        P = self.pyatspi
        edit = self.named(P.ROLE_TEXT, KEYWORD_NAME) or self.named(P.ROLE_ENTRY, KEYWORD_NAME)
        if not self.check_pending("keyword edit", edit is not None, f"an edit named \"{KEYWORD_NAME}\""):
            return
        self.table.queryComponent().grabFocus()
        self.display.activate(self.main)
        self.display.key("ctrl+f")
        focused = cr.wait_for(lambda: self.fresh(edit).getState().contains(P.STATE_FOCUSED), 5, 0.2)
        self.check_pending("keyword edit", bool(focused), "Ctrl+F puts the focus in the keyword edit")
        if not focused:
            edit.queryComponent().grabFocus()
        word = self.film["english"].split()[0] if self.film["english"].split() else "Film"
        self.display.type(word)
        # Ctrl+F selected the old text, so the word replaces it.
        text = cr.wait_for(lambda: self.fresh(edit).queryText().getText(0, -1) == word, 5, 0.2)
        self.check_pending("keyword edit", bool(text), f"typed \"{word}\" reads back from the edit")

    def message_box(self):
        self.step("a message box announces its caption and text")
        P = self.pyatspi
        # Submitting with a film ticked asks for a confirmation first.
        button = self.named(P.ROLE_PUSH_BUTTON, "提交订单")
        self.report.require(button is not None, "the button \"提交订单\" is found by its caption")
        button.queryAction().doAction(self.action_index(button, "press"))

        def box():
            for a in self.children(self.app):
                try:
                    if a.getRole() in (P.ROLE_DIALOG, P.ROLE_ALERT) and (self.fresh(a).name or "").startswith("【"):
                        return a
                except Exception:
                    continue
            return None

        found = cr.wait_for(box, 15, 0.5)
        self.report.require(found is not None, "a box whose caption begins with 【 is on the accessibility bus")
        caption = found.name
        texts = [a.name.strip() for a in self.walk(found) if a.getRole() == P.ROLE_LABEL and a.name.strip()]
        buttons = [a.name for a in self.walk(found) if a.getRole() == P.ROLE_PUSH_BUTTON]
        print(f"  info  caption \"{caption}\", text {texts}, buttons {buttons}", flush=True)
        self.report.check(bool(texts), "the box's text is read")
        self.report.shot("a11y-message-box")
        # "否": nothing is sent to the shop.
        self.report.check(bool(self.box_answer(re.escape(caption), key="Escape")), "the box closes with Esc")
        self.report.check(cr.wait_for(lambda: box() is None, 10, 0.5), "the box has left the accessibility bus")

    def run(self):
        started = time.monotonic()
        try:
            self.display.start()
            print(f"a11y: X server {self.display.name}; screenshots in {self.screens}", flush=True)
            self.shop.start()
            self.shop_facts()
            print(f"a11y: shop {self.shop.url}, {len(self.films)} films", flush=True)
            self.start_program()
            self.film_list()
            self.read_title()
            self.tick_by_action()
            self.focus_follows_keys()
            self.keyword_edit()
            self.message_box()
        except Exception as e:  # a step that cannot go on stops the run
            self.stopped(e, "a11y")
        finally:
            self.tear_down()
        print(f"a11y: {time.monotonic() - started:.0f} s, screenshots in {self.screens}")
        print(f"a11y: {self.report.passed} passed, {self.report.failed} failed, "
              f"{len(self.pending_failed)} pending")
        return 0 if self.report.failed == 0 else 1


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--source", required=True, help="the source tree")
    p.add_argument("--work", required=True, help="scratch folder (home, documents, shop database)")
    p.add_argument("--screens", required=True, help="folder for the screenshots")
    p.add_argument("--program", default="/usr/bin/corvala")
    p.add_argument("--shop", default="/usr/bin/corvala-shopd")
    args = p.parse_args()
    if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        print("a11y: no session bus; run tests/e2e/a11y_run, which starts one", file=sys.stderr)
        return 2
    return AccessibilityRun(args).run()


if __name__ == "__main__":
    sys.exit(main())
