#!/usr/bin/python3
"""Drives the installed Corvala in a real X server the way a customer would.

scripts/e2e installs the packages, then runs this under Xvfb with a window
manager. Every step clicks and types with xdotool at places worked out from
the window's geometry and the main window's template (the same dialog units
the program lays its controls out in), takes a screenshot, and checks what it
can without looking at pixels: window titles, what the shop server received
(its request log and its database) and the files in the documents folder.

Only the Python standard library and Debian's python3-xdg are used.
"""

import argparse
import hashlib
import json
import os
import re
import shutil
import signal
import sqlite3
import subprocess
import sys
import time
import urllib.request

APP_ID = "org.corvala.Corvala"
MAIN_SHOP = 800001
# A demo member of corvala-shopd (corvala-shopd --help lists them).
MEMBER_CARD = "80001001"
MEMBER_PASSWORD = "123456"
BUYER = {
    "name": "王小明",
    "tel": "13912345678",
    "addre": "上海市漕溪北路100号",
    "bz": "周末送货",
}
DISK_WARNING = "【温馨提示】请去掉适量的电影"
ORDER_DONE = "【恭喜】提交定单成功!"
ROOM_LEFT = "【温馨提示】您的硬盘,还有"
CACHE_MESSAGE = "【温馨提示】获取远程影片列表超时！"
CACHE_TEXT_START = "现在工具显示得是本地缓存中的电影列表"
# The film list ticks a film with Space on its focused row; the first
# server filter sits after the five built-in entries of the filter combo.
FIRST_SERVER_FILTER = 5
USABLE_FRACTION = 0.93
WARNING_MARGIN_GB = 0.1


class StepFailed(Exception):
    pass


# --------------------------------------------------------------- reporting

class Report:
    def __init__(self, screens):
        self.screens = screens
        self.passed = 0
        self.failed = 0
        self.shots = 0
        self.display = None

    def check(self, ok, what):
        if ok:
            self.passed += 1
            print(f"  ok    {what}", flush=True)
        else:
            self.failed += 1
            print(f"  FAIL  {what}", flush=True)
        return ok

    def require(self, ok, what):
        if not self.check(ok, what):
            raise StepFailed(what)

    def shot(self, name, mark=None):
        """Saves the screen; `mark` rings the point the pointer is about to
        click, which the X server's picture does not show."""
        self.shots += 1
        path = os.path.join(self.screens, f"{self.shots:02d}-{name}.png")
        self.display.screenshot(path)
        if mark:
            x, y = mark
            self.display.run(["convert", path, "-fill", "none", "-stroke", "red", "-strokewidth", "3",
                              "-draw", f"circle {x},{y} {x + 14},{y}", path], check=True)
        print(f"  shot  {path}", flush=True)
        return path


def wait_for(predicate, timeout, interval=0.1):
    end = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= end:
            return value
        time.sleep(interval)


# ----------------------------------------------------------------- display

class Display:
    """One X server with a window manager, reached through xdotool."""

    def __init__(self, work):
        self.work = work
        self.procs = []
        self.env = dict(os.environ)
        # The test command runs the earlier suites offscreen and exports that
        # choice; the program here must draw on this X server instead.
        for name in ("QT_QPA_PLATFORM", "QT_SCALE_FACTOR", "WAYLAND_DISPLAY"):
            self.env.pop(name, None)
        self.name = None
        self.spare_keys = None

    def start(self):
        read_fd, write_fd = os.pipe()
        log = open(os.path.join(self.work, "xvfb.log"), "wb")
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1600x1000x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdout=log, stderr=subprocess.STDOUT)
        os.close(write_fd)
        self.procs.append(xvfb)
        number = b""
        with os.fdopen(read_fd, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    break
                number += chunk
        if not number.strip():
            raise StepFailed("Xvfb did not start (see xvfb.log)")
        self.name = ":" + number.decode().strip()
        self.env["DISPLAY"] = self.name
        wm_log = open(os.path.join(self.work, "openbox.log"), "wb")
        self.procs.append(subprocess.Popen(["openbox"], env=self.env, stdout=wm_log, stderr=subprocess.STDOUT))
        # The window manager is up once it announces itself on the root window.
        if not wait_for(lambda: "window id" in self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]), 20):
            raise StepFailed("the window manager did not start")

    def stop(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()

    def run(self, args, check=False):
        r = subprocess.run(args, env=self.env, capture_output=True, text=True)
        if check and r.returncode != 0:
            raise StepFailed(f"{' '.join(args)}: {r.stderr.strip()}")
        return r.stdout

    def xdo(self, *args):
        return self.run(["xdotool", *map(str, args)], check=True)

    def windows(self, pattern):
        """Visible windows whose title matches the regular expression."""
        out = self.run(["xdotool", "search", "--onlyvisible", "--name", pattern])
        return [int(w) for w in out.split()]

    def wait_window(self, pattern, timeout):
        found = wait_for(lambda: self.windows(pattern), timeout, 0.1)
        return found[0] if found else None

    def title(self, wid):
        return self.run(["xdotool", "getwindowname", str(wid)]).rstrip("\n")

    def client_rect(self, wid):
        """The window's client area in root coordinates (x, y, width, height).

        xwininfo's absolute position is the client's own; xdotool's
        getwindowgeometry adds the frame of a reparenting window manager."""
        out = self.run(["xwininfo", "-id", str(wid)])
        fields = {}
        for key, name in (("x", "Absolute upper-left X"), ("y", "Absolute upper-left Y"),
                          ("w", "Width"), ("h", "Height")):
            m = re.search(rf"^\s*{name}:\s*(-?\d+)", out, re.M)
            if not m:
                raise StepFailed(f"no geometry for window {wid}")
            fields[key] = int(m.group(1))
        return fields["x"], fields["y"], fields["w"], fields["h"]

    def viewable(self, wid):
        return "IsViewable" in self.run(["xwininfo", "-id", str(wid)])

    def frame_extents(self, wid):
        out = self.run(["xprop", "-id", str(wid), "_NET_FRAME_EXTENTS"])
        m = re.search(r"=\s*(\d+),\s*(\d+),\s*(\d+),\s*(\d+)", out)
        return tuple(int(v) for v in m.groups()) if m else None

    def active_window(self):
        out = self.run(["xdotool", "getactivewindow"]).strip()
        return int(out) if out.isdigit() else None

    def activate(self, wid):
        self.xdo("windowactivate", "--sync", wid)

    def click(self, x, y, repeat=1):
        self.xdo("mousemove", "--sync", int(x), int(y))
        self.xdo("click", "--repeat", repeat, "--delay", 80, 1)

    def key(self, *keys, delay=60):
        self.xdo("key", "--delay", delay, *keys)

    def bind_keys(self, text):
        """Binds the characters of text that the keyboard map lacks to spare
        keys, for good. xdotool would bind such a character just for its
        press, and a client that reads the press after the binding is undone
        sees nothing; and presses and clicks near a change of the map were
        seen to go astray. So the run binds everything it will type once,
        before the program starts. Spare keys are those without symbols and
        those of multimedia keys no one presses here."""
        if self.spare_keys is None:
            table = self.run(["xmodmap", "-pke"])
            empty, media = [], []
            for m in re.finditer(r"^keycode\s+(\d+)\s*=(.*)$", table, re.M):
                symbols = m.group(2).split()
                if not symbols:
                    empty.append(int(m.group(1)))
                elif all(s.startswith("XF86") or s == "NoSymbol" for s in symbols):
                    media.append(int(m.group(1)))
            self.spare_keys = empty + media
            self.bound = {}
        wide = sorted({c for c in text if ord(c) > 126} - set(self.bound))
        if not wide:
            return
        free = [k for k in self.spare_keys if k not in self.bound.values()]
        if len(wide) > len(free):
            raise StepFailed(f"too few spare keys to type {text!r}")
        args = ["xmodmap"]
        for code, c in zip(free, wide):
            args += ["-e", f"keycode {code} = U{ord(c):04X}"]
            self.bound[c] = code
        self.run(args, check=True)
        time.sleep(0.5)

    def type(self, text):
        self.bind_keys(text)
        self.xdo("type", "--delay", 60, text)

    def screenshot(self, path):
        self.run(["import", "-window", "root", path], check=True)


# ---------------------------------------------------------------- template

class Template:
    """The main window's controls in dialog units, read from the template
    the program is built from, and their pixels for a given window."""

    SPEC = re.compile(r'ControlSpec\{(ctl::\w+|-?\w+),\s*K::(\w+),\s*u"((?:[^"\\]|\\.)*)",\s*'
                      r'\{(\d+),\s*(\d+),\s*(\d+),\s*(\d+)\}')

    def __init__(self, source_dir):
        base = os.path.join(source_dir, "src", "gui", "mainwindow")
        with open(os.path.join(base, "main_template.cpp"), encoding="utf-8") as f:
            body = f.read()
        with open(os.path.join(base, "main_template.h"), encoding="utf-8") as f:
            header = f.read()
        self.width_units = int(re.search(r"kWidthUnits\s*=\s*(\d+)", header).group(1))
        self.height_units = int(re.search(r"kHeightUnits\s*=\s*(\d+)", header).group(1))
        self.controls = {}
        for m in self.SPEC.finditer(body):
            # Controls by their names in the program (ctl::FilmList, ...);
            # the unnamed labels are of no use here.
            ident = m.group(1)
            if not ident.startswith("ctl::"):
                continue
            self.controls[ident[len("ctl::"):]] = {"kind": m.group(2), "caption": m.group(3),
                                         "units": tuple(int(m.group(i)) for i in range(4, 8))}
        if len(self.controls) < 20:
            raise StepFailed("the main window template could not be read")
        self.base = None
        self.origin = None

    @staticmethod
    def _scale(units, base, divisor):
        # The dialog manager's rounding: halves away from zero.
        product = units * base
        return (product + divisor // 2) // divisor

    def fit(self, client):
        """Finds the base units the window was built with from its size."""
        x, y, w, h = client
        bx = [b for b in range(1, 64) if self._scale(self.width_units, b, 4) == w]
        by = [b for b in range(1, 64) if self._scale(self.height_units, b, 8) == h]
        if not bx or not by:
            raise StepFailed(f"window size {w}x{h} is not the template's size in any base units")
        self.base = (bx[0], by[0])
        self.origin = (x, y)

    def rect(self, ident):
        left, top, width, height = self.controls[ident]["units"]
        if self.controls[ident]["kind"] == "Combo":
            height = 13  # the template gives a combo's dropped height
        bx, by = self.base
        l, t = self._scale(left, bx, 4), self._scale(top, by, 8)
        r, b = self._scale(left + width, bx, 4), self._scale(top + height, by, 8)
        return self.origin[0] + l, self.origin[1] + t, r - l, b - t

    def centre(self, ident):
        x, y, w, h = self.rect(ident)
        return x + w // 2, y + h // 2

    def list_row(self, ident, row, column_x):
        """A point in data row `row` of a list control: rows are as tall as
        the header, one line of the dialog font plus 13 pixels."""
        x, y, w, h = self.rect(ident)
        row_height = self.base[1] + 13
        return x + 1 + column_x, y + 1 + row_height * (row + 1) + row_height // 2


# -------------------------------------------------------------------- shop

class Shop:
    def __init__(self, binary, work):
        self.binary = binary
        self.work = work
        self.db = os.path.join(work, "shop.db")
        self.proc = None
        self.url = None

    def start(self, faults=()):
        out_path = os.path.join(self.work, "shop.out")
        out = open(out_path, "wb")
        args = [self.binary, "--listen", "127.0.0.1:0", "--db", self.db, "--control"]
        for f in faults:
            args += ["--fault", f]
        self.proc = subprocess.Popen(args, stdout=out, stderr=subprocess.STDOUT)

        def listening():
            with open(out_path, encoding="utf-8", errors="replace") as f:
                m = re.search(r"^listening on (http://\S+)", f.read(), re.M)
            return m.group(1) if m else (None if self.proc.poll() is None else "dead")

        url = wait_for(listening, 60)
        if not url or url == "dead":
            raise StepFailed("corvala-shopd did not start (see shop.out)")
        self.url = url
        return url

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(20)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()

    def requests(self, path=None):
        url = self.url + "/_control/requests"
        if path:
            url += "?path=" + urllib.request.quote(path)
        with urllib.request.urlopen(url, timeout=10) as r:
            return json.load(r)

    def get(self, path):
        with urllib.request.urlopen(self.url + path, timeout=10) as r:
            return r.read()

    def query(self, sql, *params):
        # Read-only next to the running server (WAL lets both go on).
        con = sqlite3.connect(f"file:{self.db}?mode=ro", uri=True, timeout=10)
        try:
            return con.execute(sql, params).fetchall()
        finally:
            con.close()


def pairs(request, part):
    return {k: v for k, v in request.get(part, [])}


# ------------------------------------------------------------------- files

class IniFile:
    """The program's INI files as the private-profile rules read them:
    "[SECTION]" lines and "KEY=value" lines, the first of each name winning,
    any other line ignored. Names compare without case."""

    def __init__(self, text):
        self.sections = {}
        current = None
        for line in text.splitlines():
            stripped = line.strip()
            if stripped.startswith("[") and "]" in stripped:
                current = self.sections.setdefault(stripped[1:stripped.index("]")].strip().upper(), {})
            elif current is not None and "=" in line:
                key, value = line.split("=", 1)
                current.setdefault(key.strip().upper(), value.strip())

    def get(self, section, key, fallback=None):
        return self.sections.get(section.upper(), {}).get(key.upper(), fallback)

    def items(self, section):
        return self.sections.get(section.upper(), {})


def read_ini(path):
    """The program writes UTF-16LE with a mark; UTF-8 is read too."""
    with open(path, "rb") as f:
        raw = f.read()
    text = raw.decode("utf-16") if raw[:2] in (b"\xff\xfe", b"\xfe\xff") else raw.decode("utf-8-sig")
    return IniFile(text), raw


def film_lines(path):
    with open(path, encoding="utf-8-sig", errors="replace") as f:
        return [line for line in f.read().splitlines() if line.count("|") >= 13]


# ------------------------------------------------------------- the program

class Program:
    def __init__(self, binary, env, work):
        self.binary = binary
        self.env = env
        self.work = work
        self.runs = 0

    def start(self):
        self.runs += 1
        out = open(os.path.join(self.work, f"corvala-{self.runs}.out"), "wb")
        return subprocess.Popen([self.binary], env=self.env, stdout=out, stderr=subprocess.STDOUT)


def expected_title(moment, shop_row, last_up, member_name=""):
    show_shop, web_url = shop_row
    if moment == "loaded":
        return f"Corvala-> {web_url}（ 更新至【{last_up}】）" if show_shop else f"Corvala（ 更新至【{last_up}】）"
    if moment == "out":
        return f"Corvala-> {web_url}（更新至【{last_up}】）" if show_shop else f"Corvala（更新至【{last_up}】）"
    return (f"Corvala -> {web_url} -> 欢迎您，尊敬的会员：{member_name}！（更新至【{last_up}】）" if show_shop
            else f"Corvala -> 欢迎您，尊敬的会员：{member_name}！（更新至【{last_up}】）")


def newest_first(films):
    """The film list's order after a filter or a search: newest update date
    first (text order), equal dates by ascending id."""
    by_id = sorted(films, key=lambda f: f["id"])
    return sorted(by_id, key=lambda f: f["update"], reverse=True)


# ------------------------------------------------------------------ the run

class CustomerRun:
    def __init__(self, args):
        self.args = args
        self.work = os.path.abspath(args.work)
        self.screens = os.path.abspath(args.screens)
        for d in (self.work, self.screens):
            shutil.rmtree(d, ignore_errors=True)
            os.makedirs(d)
        self.report = Report(self.screens)
        self.display = Display(self.work)
        self.report.display = self.display
        self.template = Template(args.source)
        self.shop = Shop(args.shop, self.work)
        self.docs = os.path.join(self.work, "documents")
        self.home = os.path.join(self.work, "home")
        self.main = None
        self.proc = None

    # -- setting up

    def program_env(self):
        env = dict(self.display.env)
        runtime = os.path.join(self.work, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        os.makedirs(self.home, exist_ok=True)
        for var in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"):
            env.pop(var, None)
        env.update({
            "HOME": self.home,
            "XDG_RUNTIME_DIR": runtime,
            "LANG": "C.UTF-8",
            "CORVALA_SHOP_HOST": self.shop.url.split("://", 1)[1],
            "CORVALA_DOCUMENTS_DIR": self.docs,
        })
        if os.geteuid() == 0:
            # The page views' engine refuses to run as root with its sandbox.
            env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"
        return env

    def shop_facts(self):
        films = [{"id": r[0], "category": r[1], "english": r[2], "chinese": r[3], "size": float(r[4] or 0),
                  "format": r[5], "update": r[6], "star": r[7] or ""}
                 for r in self.shop.query(
                     "SELECT f.id, f.category, f.english_name, f.chinese_name, f.size_gb, f.format, "
                     "f.update_date, s.star_text FROM films f LEFT JOIN stars s ON s.film_id = f.id")]
        self.films = {f["id"]: f for f in films}
        self.last_up = self.shop.query("SELECT value FROM meta WHERE key = 'LAST_UP'")[0][0]
        show_shop, web_url = self.shop.query("SELECT show_shop, web_url FROM shops WHERE proxy_id = ?", MAIN_SHOP)[0]
        # The window shows the shop's web text up to its first "▂".
        self.shop_row = (show_shop, web_url.split("\u2582", 1)[0])
        self.smallest_disk = self.shop.query(
            "SELECT label FROM disk_types WHERE proxy_id = ? ORDER BY position LIMIT 1", MAIN_SHOP)[0][0]
        # The filters in the order the client lists them: the shop's filter file.
        self.filter_names = []
        self.filter_ids = {}
        for line in self.shop.get("/tool/hdfilter.txt").decode("utf-8-sig").splitlines():
            if "|" in line:
                name, ids = line.split("|", 1)
                self.filter_names.append(name)
                self.filter_ids[name] = {int(i) for i in ids.split(",") if i.strip().isdigit()}

    def matches(self, film, keyword):
        return any(keyword.lower() in film[k].lower()
                   for k in ("chinese", "category", "english", "format", "star"))

    def plan_selection(self):
        """Picks a filter and a keyword from the shop's own data so that the
        run does not depend on one demo catalogue: the filter's newest film
        is ticked first, then the keyword's films from the top until the
        smallest disk is full."""
        disk_gb = float(re.match(r"[\d.]+", self.smallest_disk).group(0))
        self.capacity = disk_gb * USABLE_FRACTION
        words = {}
        for f in self.films.values():
            for word in re.split(r"[/ ]", f["category"]):
                if len(word) >= 2 and not word.isascii():
                    words[word] = words.get(word, 0) + 1
        for word, _ in sorted(words.items(), key=lambda kv: (-kv[1], kv[0])):
            listed = newest_first([f for f in self.films.values() if self.matches(f, word)])
            for index, name in enumerate(self.filter_names):
                members = [self.films[i] for i in self.filter_ids[name] if i in self.films]
                if not members:
                    continue
                first = newest_first(members)[0]
                if self.matches(first, word) or self.capacity - first["size"] < WARNING_MARGIN_GB:
                    continue
                total = first["size"]
                ticks = []
                for f in listed:
                    ticks.append(f)
                    total = round(total + f["size"], 2)
                    if self.capacity - total < WARNING_MARGIN_GB:
                        break
                else:
                    continue  # never fills the disk: another keyword
                if len(ticks) < 2:
                    continue
                self.filter_index = index
                self.filter_film = first
                self.keyword = word
                self.ticks_to_warning = ticks
                return
        raise StepFailed("no filter and keyword in the shop's data fill the smallest disk")

    def dialogs(self):
        """The program's visible windows besides the main window."""
        out = self.display.run(["xdotool", "search", "--onlyvisible", "--class", "^corvala$"])
        found = []
        for w in (int(x) for x in out.split()):
            if w != self.main and self.display.client_rect(w)[2] > 20:
                found.append(w)
        return found

    def support_log(self):
        log = os.path.join(self.home, ".local", "state", "corvala", "corvala.log")
        if not os.path.isfile(log):
            return ""
        with open(log, encoding="utf-8", errors="replace") as f:
            return f.read()

    def click_control(self, ident):
        x, y = self.template.centre(ident)
        self.display.click(x, y)

    def main_keys(self, *keys):
        self.display.activate(self.main)
        self.display.key(*keys)

    def box_answer(self, pattern, key="Return", timeout=15):
        """Waits for a message box by its caption and answers it."""
        box = self.display.wait_window(pattern, timeout)
        if box:
            self.display.activate(box)
            self.display.key(key)
            wait_for(lambda: not self.display.windows(pattern), 10)
        return box

    # -- the steps

    def step(self, title):
        print(f"== {title}", flush=True)

    def first_start(self):
        self.step("first start: progress bar, catalogue downloaded and listed")
        env = self.program_env()
        self.program = Program(self.args.program, env, self.work)
        self.proc = self.program.start()
        self.main = self.display.wait_window("^Corvala", 90)
        self.report.require(self.main is not None, "the main window opens")
        # The catalogue answer is held back a little by the shop (a slow
        # line), so the start is still running when the picture is taken.
        cache = os.path.join(self.docs, "hdfilmnew.dat")
        asked = wait_for(lambda: self.shop.requests("/tool/ypxx_query.php"), 30)
        self.report.check(bool(asked), "the catalogue is requested from the shop")
        # The bar moves once a second; give it a few steps.
        time.sleep(2.5)
        self.report.shot("first-start-progress")
        self.report.check(not os.path.exists(cache), "the picture was taken while the catalogue was on its way")

        ok = wait_for(lambda: os.path.isfile(cache) and self.shop.requests("/tool/hdfilter.txt"), 90)
        self.report.require(bool(ok), "the catalogue is downloaded and cached, then the filters")
        loaded = expected_title("loaded", self.shop_row, self.last_up)
        ok = wait_for(lambda: self.display.title(self.main) == loaded, 30)
        self.report.require(ok, f"the title shows the shop and its update date: {loaded}"
                            + ("" if ok else f" (shows: {self.display.title(self.main)!r}, window {self.main})"))
        time.sleep(1.5)
        self.report.shot("catalogue-listed")
        # The window opens larger than its template; at its smallest it is
        # exactly the template's size, where every control sits where the
        # template puts it. Asked for less, the window manager keeps it there.
        self.display.xdo("windowsize", self.main, 1, 1)
        sizes = []

        def settled():
            sizes.append(self.display.client_rect(self.main))
            return len(sizes) >= 5 and len(set(sizes[-5:])) == 1

        wait_for(settled, 10, 0.2)
        self.template.fit(self.display.client_rect(self.main))

        asked = self.shop.requests("/tool/ypxx_query.php")
        ids = pairs(asked[0], "form").get("post_ypid", "") if asked else ""
        wanted = {int(i) for i in ids.split(",") if i.strip().isdigit()}
        self.report.check(wanted == set(self.films), f"the catalogue request asks for all {len(self.films)} films")
        for path in ("/tool/get_id.htm", "/tool/get_base.php", "/tool/hdfilmver.txt", "/tool/hdfilter.txt"):
            self.report.check(bool(self.shop.requests(path)), f"the start asks for {path}")
        ok = len(film_lines(cache)) == len(self.films)
        self.report.check(ok, f"hdfilmnew.dat holds the {len(self.films)} films")
        settings = os.path.join(self.docs, "hdconfig.ini")
        ok = False
        if os.path.isfile(settings):
            ini, raw = read_ini(settings)
            ok = raw[:2] == b"\xff\xfe" and ini.get("BASE_CFG", "LAST_UP", fallback="") == self.last_up
        self.report.check(ok, "hdconfig.ini (UTF-16LE) records the catalogue's update date")

    def choose_disk(self):
        self.step(f"disk size: {self.smallest_disk}")
        # The size combo lists the shop's disk types, smallest first; Up from
        # wherever it stands reaches the smallest.
        self.click_control("DiskSizeCombo")
        self.main_keys(*["Up"] * 8)
        time.sleep(0.5)
        self.report.shot("disk-size")

    def change_filter(self):
        name = self.filter_names[self.filter_index]
        self.step(f"filter change to \"{name}\", its newest film ticked")
        self.click_control("FilterCombo")
        self.main_keys("F4")
        time.sleep(0.5)
        self.display.key(*(["Home"] + ["Down"] * (FIRST_SERVER_FILTER + self.filter_index)), "Return")
        time.sleep(1.0)
        self.report.shot("filter-changed")
        self.focus_film_list()
        self.main_keys("Home", "space")
        time.sleep(0.5)
        self.report.check(not self.display.windows(re.escape(DISK_WARNING)), "one film does not fill the disk")
        self.report.shot("filter-film-ticked")

    def focus_film_list(self):
        # A click on the category cell of the second row: it selects a row
        # without following the title's link; Home then goes to the top.
        x, y = self.template.list_row("FilmList", 1, 21 + 12)
        self.display.click(x, y)
        time.sleep(0.3)

    def search_keyword(self):
        self.step(f"keyword \"{self.keyword}\" typed, Enter")
        # Star texts take part in the search: wait until they are in.
        ok = wait_for(lambda: os.path.isfile(os.path.join(self.docs, "hdstar.dat")), 60)
        self.report.check(bool(ok), "the star texts arrived (hdstar.dat)")
        time.sleep(1.0)
        self.click_control("KeywordEdit")
        time.sleep(0.3)
        self.display.type(self.keyword)
        self.main_keys("Return")
        time.sleep(1.5)
        self.report.shot("keyword-search")

    def tick_until_warning(self):
        self.step("ticking films until the disk warning")
        self.focus_film_list()
        self.main_keys("Home")
        warned = None
        ticks = 0
        limit = len(self.ticks_to_warning) + 10
        while ticks < limit:
            self.main_keys("space")
            ticks += 1
            warned = wait_for(lambda: self.display.windows(re.escape(DISK_WARNING)), 0.4, 0.1)
            if warned:
                break
            self.display.key("Down")
        self.report.require(bool(warned), f"the disk warning \"{DISK_WARNING}\" appears")
        self.report.check(ticks == len(self.ticks_to_warning),
                          f"it appears at the tick that fills the disk ({ticks} of {len(self.ticks_to_warning)})")
        time.sleep(0.5)
        self.report.shot("disk-warning")
        self.box_answer(re.escape(DISK_WARNING))
        # Taking the last film off again leaves room on the disk.
        self.main_keys("space")
        time.sleep(0.5)
        self.report.check(not self.display.windows(re.escape(DISK_WARNING)), "unticking the last film warns no more")
        self.ordered = [self.filter_film] + self.ticks_to_warning[:ticks - 1]
        self.report.shot("last-film-unticked")

    def related_films_off(self):
        self.step("related films off: the panel with the member and buyer fields comes back")
        # The list of related films under the selected film takes the
        # panel's room; the customer switches the recommendations off.
        self.click_control("ShowRelated")
        record = os.path.join(self.docs, "rudavur(580927).txt")

        def stored():
            if not os.path.isfile(record):
                return False
            ini, _ = read_ini(record)
            return ini.get("TEMP_ORDER", "SHOW_RELATIVE", fallback=None) == "0"

        self.report.check(bool(wait_for(stored, 10)), "the personal record keeps SHOW_RELATIVE=0")
        time.sleep(0.5)
        self.report.shot("related-films-off")

    def login(self):
        self.step(f"login as member {MEMBER_CARD}")
        name = self.shop.query("SELECT name FROM members WHERE card_number = ? AND proxy_id = 0", MEMBER_CARD)
        self.member_name = name[0][0] if name else ""
        self.click_control("CardNumber")
        time.sleep(0.3)
        self.display.type(MEMBER_CARD)
        time.sleep(0.3)
        self.click_control("Password")
        time.sleep(0.3)
        self.display.type(MEMBER_PASSWORD)
        time.sleep(0.3)
        self.main_keys("Return")
        title = expected_title("in", self.shop_row, self.last_up, self.member_name)
        ok = wait_for(lambda: self.display.title(self.main) == title, 30)
        self.report.require(ok, f"the title greets the member: {title}")
        # The greeting box has no caption of its own: the window manager
        # shows the program's name over it.
        box = wait_for(self.dialogs, 15)
        self.report.require(bool(box), "a message box greets the member")
        time.sleep(1.0)
        self.report.shot("logged-in")
        self.report.check('MESSAGE "" 会员登录成功' in self.support_log(), "the box says 会员登录成功")
        self.display.activate(box[0])
        self.display.key("Return")
        wait_for(lambda: not self.display.viewable(box[0]), 10)
        asked = self.shop.requests("/tool/get_member_info.php")
        query = pairs(asked[-1], "query") if asked else {}
        digest = hashlib.md5(MEMBER_PASSWORD.encode()).hexdigest()
        self.report.check(query.get("vip") == MEMBER_CARD and query.get("pwd") == digest,
                          "the shop received the card number and the password's digest")

    def submit_order(self):
        self.step("order with the buyer's fields")
        for ident, key in (("BuyerName", "name"), ("BuyerTel", "tel"), ("BuyerAddress", "addre"), ("Remark", "bz")):
            self.click_control(ident)
            time.sleep(0.3)
            self.display.key("ctrl+a")
            self.display.type(BUYER[key])
            # The presses are read before the next text rebinds the keys.
            time.sleep(0.5)
        time.sleep(0.3)
        self.report.shot("buyer-fields")
        self.click_control("SubmitButton")
        # Room left on the disk is asked about; the customer sends anyway.
        deadline = time.monotonic() + 60
        done = None
        while time.monotonic() < deadline and not done:
            done = self.display.windows(re.escape(ORDER_DONE))
            room = self.display.windows("^" + re.escape(ROOM_LEFT))
            if room:
                self.report.shot("room-left-question")
                self.box_answer("^" + re.escape(ROOM_LEFT))
            time.sleep(0.1)
        self.report.require(bool(done), f"the order is confirmed: \"{ORDER_DONE}\"")
        time.sleep(0.5)
        self.report.shot("order-submitted")
        self.box_answer(re.escape(ORDER_DONE))

        asked = self.shop.requests("/tool/order_submit.php")
        self.report.require(len(asked) == 1, "the shop received one order form")
        form = pairs(asked[0], "form")
        for key, value in BUYER.items():
            self.report.check(form.get(key) == value, f"order field {key} = {value}")
        ids = [int(i) for i in form.get("select_yp", "").split(",") if i.strip().isdigit()]
        wanted = sorted(f["id"] for f in self.ordered)
        self.report.check(ids == wanted,
                          f"the order holds the filter's film and the keyword's films ticked ({len(wanted)})")
        total = sum(f["size"] for f in self.ordered)
        self.report.check(abs(float(form.get("select_rl", "nan")) - total) < 0.005,
                          f"the order's total is {total:.2f}G")
        self.report.check(form.get("member_card") == MEMBER_CARD and form.get("hd_type") == "1"
                          and form.get("hd_count") == "1",
                          f"the order names the member's card and one {self.smallest_disk} disk")
        rows = self.shop.query("SELECT order_number, buyer_name, buyer_tel, buyer_address, remark, film_count "
                               "FROM orders WHERE member_card = ? ORDER BY submitted_at DESC, rowid DESC LIMIT 1",
                               MEMBER_CARD)
        self.order_number = rows[0][0] if rows else ""
        self.report.check(bool(rows) and rows[0][1:] == (BUYER["name"], BUYER["tel"], BUYER["addre"],
                                                           BUYER["bz"], len(wanted)),
                          f"the shop's database keeps order {self.order_number} with the buyer's fields")
        stored = sorted(r[0] for r in self.shop.query(
            "SELECT film_id FROM order_films WHERE order_number = ?", self.order_number))
        self.report.check(stored == wanted, "the shop's database keeps the order's films")
        record = os.path.join(self.docs, f"rudavur({MEMBER_CARD}).txt")
        ini = read_ini(record)[0] if os.path.isfile(record) else IniFile("")
        self.report.check(self.order_number in ini.items("SUBMIT_ORDER").values(),
                          f"the member's record in the documents folder lists order {self.order_number}")
        ordered = {int(i) for i in ini.get("ALREADY_SET", "SYS_SET", "").split(",") if i.strip().isdigit()}
        self.report.check(set(wanted) <= ordered, "the member's record counts the ordered films as watched")
        settings, _ = read_ini(os.path.join(self.docs, "hdconfig.ini"))
        self.report.check(settings.get("BASE_CFG", "RAND_ID", fallback="").isdigit(),
                          "hdconfig.ini records the time of the submission")

    def history_double_click(self):
        self.step("order history: double click")
        before = len(self.shop.requests("/tool/get_order_info.php"))
        x, y = self.template.list_row("HistoryList", 0, 30)
        self.display.xdo("mousemove", "--sync", x, y)
        self.report.shot("history-double-click", mark=(x, y))
        self.display.xdo("click", "--repeat", 2, "--delay", 60, 1)
        asked = wait_for(lambda: self.shop.requests("/tool/get_order_info.php")[before:], 20)
        mine = {r[0] for r in self.shop.query("SELECT order_number FROM orders WHERE member_card = ?", MEMBER_CARD)}
        number = pairs(asked[-1], "query").get("order_id") if asked else None
        self.report.check(number in mine, f"the shop was asked for the details of the member's order {number}")
        time.sleep(1.5)
        self.report.shot("history-order-browsed")

    def logout(self):
        self.step("logout")
        self.click_control("LoginButton")
        title = expected_title("out", self.shop_row, self.last_up)
        ok = wait_for(lambda: self.display.title(self.main) == title, 15)
        self.report.check(ok, f"the title drops the member: {title}")
        time.sleep(0.5)
        self.report.shot("logged-out")

    def close_with_close_box(self):
        self.step("close with the window's close box")
        x, y, w, h = self.display.client_rect(self.main)
        extents = self.display.frame_extents(self.main)
        self.report.require(extents is not None and extents[2] > 0, "the window manager framed the window")
        left, right, top, _ = extents
        # The close box is the last button of the title bar, a square as tall
        # as the bar less its padding.
        bx = x + w + right - 3 - (top - 6) // 2
        by = y - top + top // 2
        self.display.xdo("mousemove", "--sync", bx, by)
        time.sleep(0.3)
        self.report.shot("close-box", mark=(bx, by))
        self.display.xdo("click", 1)
        try:
            code = self.proc.wait(30)
        except subprocess.TimeoutExpired:
            code = None
        self.report.require(code == 2, f"the program ends with exit code 2 (Cancel), got {code}")
        self.report.shot("closed")
        leftovers = [n for n in os.listdir(self.docs) if re.search(r"\.[A-Za-z0-9]{6}$|\.moving$", n)]
        self.report.check(not leftovers, f"no temporary files left in the documents folder {leftovers}")

    def offline_start(self):
        self.step("second start with the shop stopped: the cache")
        self.shop.stop()
        self.proc = self.program.start()
        box = self.display.wait_window(re.escape(CACHE_MESSAGE), 90)
        self.report.require(box is not None, f"the cache message \"{CACHE_MESSAGE}\" appears")
        time.sleep(0.5)
        self.report.shot("offline-cache-message")
        self.box_answer(re.escape(CACHE_MESSAGE))
        self.main = self.display.wait_window("^Corvala", 30)
        # Offline the title carries the cached catalogue's date.
        dated = re.compile(r"^Corvala.*（ 更新至【" + re.escape(self.last_up) + r"】）$")
        ok = self.main and wait_for(lambda: dated.match(self.display.title(self.main)), 30)
        self.report.require(bool(ok), f"the title shows the cached catalogue's date {self.last_up}: "
                            f"{self.display.title(self.main) if self.main else None}")
        time.sleep(1.0)
        self.report.shot("offline-catalogue")
        text = self.support_log()
        self.report.check(CACHE_TEXT_START in text, "the support log keeps the message shown")
        secret = hashlib.md5(MEMBER_PASSWORD.encode()).hexdigest()
        self.report.check(secret not in text and f"pwd={MEMBER_PASSWORD}" not in text,
                          "the support log holds no password or digest")

    def second_instance(self):
        self.step("a second instance raises the first")
        self.display.xdo("windowminimize", "--sync", self.main)
        wait_for(lambda: not self.display.viewable(self.main), 10)
        self.report.check(not self.display.viewable(self.main), "the first window is minimised")
        self.report.shot("first-minimised")
        second = self.program.start()
        try:
            code = second.wait(60)
        except subprocess.TimeoutExpired:
            second.kill()
            code = None
        self.report.check(code == 1, f"the second start ends with exit code 1, got {code}")
        ok = wait_for(lambda: self.display.viewable(self.main), 10)
        self.report.check(bool(ok), "the first window is shown again")
        active = wait_for(lambda: self.display.active_window() == self.main, 10)
        self.report.check(bool(active), "the first window is the active one")
        self.report.check(len(self.display.windows("^Corvala")) == 1, "there is still one main window")
        time.sleep(0.5)
        self.report.shot("first-raised")
        self.display.activate(self.main)
        self.display.key("Escape")
        try:
            code = self.proc.wait(30)
        except subprocess.TimeoutExpired:
            code = None
        self.report.check(code == 2, f"Esc ends the offline run with exit code 2, got {code}")

    def desktop_menu(self):
        self.step("desktop menu entry")
        entry = f"/usr/share/applications/{APP_ID}.desktop"
        self.report.require(os.path.isfile(entry), f"{entry} is installed")
        r = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
        self.report.check(r.returncode == 0, "desktop-file-validate accepts it" + (": " + r.stdout.strip()
                                                                                   if r.stdout.strip() else ""))
        owner = subprocess.run(["dpkg", "-S", self.args.program], capture_output=True, text=True).stdout
        self.report.check(owner.startswith("corvala:"), f"{self.args.program} belongs to the package corvala")
        menu = subprocess.run([sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                             "menu_entry.py"), APP_ID],
                              capture_output=True, text=True,
                              env=dict(os.environ, LANG="zh_CN.UTF-8", LC_ALL="", LANGUAGE="zh_CN"))
        found = {}
        for line in menu.stdout.splitlines():
            if "=" in line:
                k, v = line.split("=", 1)
                found[k] = v
        self.report.check(bool(found.get("menu")), f"the desktop menu lists it under {found.get('menu')!r}"
                          + (f" ({menu.stderr.strip()})" if menu.returncode else ""))
        self.report.check(found.get("name") == "Corvala 影片选购", f"its Chinese name is {found.get('name')!r}")
        icon = found.get("icon", "")
        self.report.check(icon.startswith("/usr/share/icons/hicolor/") and os.path.isfile(icon),
                          f"its icon is found in the hicolor theme: {icon}")
        exec_ok = shutil.which(found.get("exec", "").split(" ")[0] or "-") == self.args.program
        self.report.check(exec_ok, f"it starts {self.args.program}")

    # -- running it all

    def stopped(self, e, tag="e2e"):
        """A step that cannot go on stops the run: why, and the screen."""
        if not isinstance(e, StepFailed):
            import traceback
            traceback.print_exc()
        print(f"{tag}: stopped: {e}", flush=True)
        try:
            self.report.shot("failure")
        except Exception:
            pass
        if self.report.failed == 0:
            self.report.failed += 1

    def tear_down(self):
        """Ends the program, the shop and the X server, however far the run got."""
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(20)
            except subprocess.TimeoutExpired:
                self.proc.kill()
        self.shop.stop()
        self.display.stop()

    def run(self):
        started = time.monotonic()
        try:
            self.display.start()
            print(f"e2e: X server {self.display.name} with openbox; screenshots in {self.screens}", flush=True)
            # The demo shop answers the catalogue in a blink; a slow line
            # keeps the first start's progress bar up long enough to see it.
            self.shop.start(faults=["/tool/ypxx_query.php=delay:6000x1"])
            self.shop_facts()
            self.plan_selection()
            self.display.bind_keys(self.keyword + "".join(BUYER.values()))
            print(f"e2e: shop {self.shop.url}, {len(self.films)} films; filter "
                  f"\"{self.filter_names[self.filter_index]}\", keyword \"{self.keyword}\", "
                  f"{len(self.ticks_to_warning)} ticks fill {self.capacity:.0f}G", flush=True)
            self.first_start()
            self.choose_disk()
            self.change_filter()
            self.search_keyword()
            self.tick_until_warning()
            self.related_films_off()
            self.login()
            self.submit_order()
            self.history_double_click()
            self.logout()
            self.close_with_close_box()
            self.offline_start()
            self.second_instance()
            self.desktop_menu()
        except Exception as e:  # a step that cannot go on stops the run
            self.stopped(e)
        finally:
            self.tear_down()
        print(f"e2e: {time.monotonic() - started:.0f} s, screenshots in {self.screens}")
        print(f"e2e: {self.report.passed} passed, {self.report.failed} failed")
        return 0 if self.report.failed == 0 else 1


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--source", required=True, help="the source tree (for the window's template)")
    p.add_argument("--work", required=True, help="scratch folder (home, documents, shop database)")
    p.add_argument("--screens", required=True, help="folder for the screenshots")
    p.add_argument("--program", default="/usr/bin/corvala")
    p.add_argument("--shop", default="/usr/bin/corvala-shopd")
    return CustomerRun(p.parse_args()).run()


if __name__ == "__main__":
    sys.exit(main())
