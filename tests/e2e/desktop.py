"""A private X desktop for driving the built program from outside.

Xvfb and openbox on a free display, the program started with Qt's
accessibility bridge on, real input through xdotool, and what the program
shows read back through the accessibility tree (AT-SPI), X window
properties, the clipboard and the files it writes.

Run under `isolated()`: it gives the run its own D-Bus session
(dbus-run-session), home and runtime folders, a time limit, and ends every
process the run started, by its id, even when the run fails or hangs.
"""

import ctypes
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

SCREEN = (1280, 1024)
MAIN_TITLE = "Torvane Software Office Pelmora 2010 - Documento1"
CHOOSER_TITLE = "Selecione um tipo de texto"
LIST_TITLE = "Criar uma Lista"
SPLASH_TITLE = "Pelmora 2010"
# Letters the checks type besides ASCII, each with its capital.
TYPED_LETTERS = "çãõáéíóúâêôàüñ"

_INNER_MARK = "PELMORA_E2E_INNER"


# --------------------------------------------------------------------------
# The isolated run: a private session bus, folders and a time limit.

def _children_of(pid):
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == pid:
            found.append(int(entry))
    return found


def _end_leftovers():
    """Ends the processes left behind under this one, by id. We are their
    reaper: each one ended hands its own children to us, for the next round."""
    for _ in range(10):
        leftovers = _children_of(os.getpid())
        if not leftovers:
            return
        for sig in (signal.SIGTERM, signal.SIGKILL):
            for pid in leftovers:
                try:
                    os.kill(pid, sig)
                except ProcessLookupError:
                    pass
            deadline = time.monotonic() + 3
            while leftovers and time.monotonic() < deadline:
                time.sleep(0.05)
                leftovers = [p for p in leftovers if _reap(p)]
            if not leftovers:
                break


def end_process(process, timeout=5):
    """Asks `process` to end, and kills it if it has not within `timeout` s."""
    if process is None or process.poll() is not None:
        return
    process.terminate()
    try:
        process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


def _reap(pid):
    """True while `pid` still runs."""
    try:
        done, _ = os.waitpid(pid, os.WNOHANG)
        return done == 0
    except ChildProcessError:
        return os.path.exists(f"/proc/{pid}")


# What the session bus, the accessibility services and the X clients say
# about themselves when they start and when the display goes away.
_NOISE = re.compile(rb"^(dbus-daemon\[\d+\]|SpiRegistry daemon|X connection to \S+ broken|"
                    rb"<frozen importlib._bootstrap>.*ImportWarning|QStandardPaths: )")


def _pass_on(stream):
    try:
        for line in iter(stream.readline, b""):
            if not _NOISE.match(line):
                sys.stderr.buffer.write(line)
                sys.stderr.flush()
    except (OSError, ValueError):  # closed under us
        pass


def isolated(script, argv, limit_seconds):
    """Runs `script` again under its own session bus and folders, at most
    `limit_seconds`; returns its exit status. Inside that run it returns None
    at once, and the caller goes on with the real work."""
    if os.environ.get(_INNER_MARK):
        return None
    # Orphans of the run (the accessibility bus is started detached) come to
    # us, so that we can end and reap them by id.
    ctypes.CDLL(None, use_errno=True).prctl(36, 1, 0, 0, 0)  # PR_SET_CHILD_SUBREAPER
    home = tempfile.mkdtemp(prefix="pelmora-e2e-")
    env = {k: v for k, v in os.environ.items()
           if k not in ("DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XAUTHORITY",
                        "SESSION_MANAGER", "AT_SPI_BUS_ADDRESS", "LC_ALL", "LANGUAGE")}
    runtime = os.path.join(home, "run")
    os.mkdir(runtime, 0o700)
    env.update({
        _INNER_MARK: "1",
        "HOME": home,
        "XDG_RUNTIME_DIR": runtime,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "LANG": "C.UTF-8",
    })
    command = ["dbus-run-session", "--", "/usr/bin/python3", os.path.abspath(script), *argv]
    status = 1
    run = subprocess.Popen(command, env=env, cwd=home, stderr=subprocess.PIPE)
    relay = threading.Thread(target=_pass_on, args=(run.stderr,), daemon=True)
    relay.start()
    try:
        try:
            status = run.wait(timeout=limit_seconds)
        except subprocess.TimeoutExpired:
            print(f"e2e: the run took longer than {limit_seconds} s; ending it", file=sys.stderr, flush=True)
            end_process(run, timeout=10)
            status = 124
    finally:
        _end_leftovers()
        relay.join(timeout=5)  # the services that shared the pipe are gone now
        run.stderr.close()
        if os.environ.get("PELMORA_E2E_KEEP"):
            print(f"e2e: the run's files (program log, saved files, PDFs) are kept in {home}", file=sys.stderr)
        else:
            shutil.rmtree(home, ignore_errors=True)
    return status


# --------------------------------------------------------------------------
# Small tools

def poll(probe, timeout, interval=0.1):
    """Calls `probe` until it returns (True, seen) or `timeout` seconds pass;
    returns (ok, seen) from the last call. `seen` describes what was there,
    for the failure message."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            ok, seen = probe()
        except Exception as error:  # a window going away while it is read
            ok, seen = False, f"{type(error).__name__}: {error}"
        if ok or time.monotonic() >= deadline:
            return ok, seen
        pump()
        time.sleep(interval)


_glib = None  # set once the accessibility library is loaded


def pump():
    """Lets the accessibility library take in the events queued for it."""
    if _glib:
        context = _glib.MainContext.default()
        for _ in range(200):
            if not context.iteration(False):
                break


def run_tool(*command, timeout=15, check=True, env=None, input=None):
    result = subprocess.run(command, capture_output=True, timeout=timeout, env=env, input=input)
    if check and result.returncode != 0:
        raise RuntimeError(f"{' '.join(command)} exited {result.returncode}: "
                           f"{result.stderr.decode(errors='replace').strip()}")
    return result


# --------------------------------------------------------------------------
# The display: Xvfb and openbox

class Display:
    def __init__(self, workdir):
        self.workdir = workdir
        self.name = None
        self.env = None
        self._xvfb = None
        self._wm = None

    def start(self):
        read_end, write_end = os.pipe()
        with open(os.path.join(self.workdir, "xvfb.log"), "wb") as log:
            self._xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24",
                 "-nolisten", "tcp", "-noreset"],
                pass_fds=(write_end,), stdout=log, stderr=log)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + 20
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], max(0.0, deadline - time.monotonic()))
            chunk = os.read(read_end, 16) if ready else b""
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        if not number.strip():
            raise RuntimeError(f"Xvfb did not report a display; see {self.workdir}/xvfb.log")
        self.name = ":" + number.decode().strip()
        self.env = dict(os.environ, DISPLAY=self.name)
        os.environ["DISPLAY"] = self.name
        # The accessibility bus is started by D-Bus activation: give it the display.
        run_tool("dbus-update-activation-environment", f"DISPLAY={self.name}", check=False)

        self._map_letters(TYPED_LETTERS)

        with open(os.path.join(self.workdir, "openbox.log"), "wb") as log:
            self._wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env, stdout=log, stderr=log)
        ok, seen = poll(lambda: (b"window id" in self.xprop_root("_NET_SUPPORTING_WM_CHECK").encode(), "no WM"), 20)
        if not ok:
            raise RuntimeError("openbox did not take the display")

    def _map_letters(self, letters):
        """Puts the accented letters on keys of their own. Left to itself,
        xdotool binds each such letter to a spare key for one stroke and
        takes it back at once; a program that reads the keyboard map after
        that sees a key with no letter, and the letter is lost."""
        x11 = ctypes.CDLL("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XGetKeyboardMapping.restype = ctypes.POINTER(ctypes.c_ulong)
        x11.XGetKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int,
                                            ctypes.POINTER(ctypes.c_int)]
        x11.XChangeKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                               ctypes.POINTER(ctypes.c_ulong), ctypes.c_int]
        x11.XDisplayKeycodes.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
        x11.XFree.argtypes = [ctypes.c_void_p]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        connection = x11.XOpenDisplay(self.name.encode())
        if not connection:
            raise RuntimeError(f"cannot open {self.name}")
        try:
            low, high = ctypes.c_int(), ctypes.c_int()
            x11.XDisplayKeycodes(connection, ctypes.byref(low), ctypes.byref(high))
            per = ctypes.c_int()
            count = high.value - low.value + 1
            table = x11.XGetKeyboardMapping(connection, low.value, count, ctypes.byref(per))
            free = [low.value + i for i in range(count)
                    if all(table[i * per.value + j] == 0 for j in range(per.value))]
            x11.XFree(table)
            pairs = [(ch, ch.upper()) for ch in dict.fromkeys(letters.lower())]
            if len(free) < len(pairs):
                raise RuntimeError(f"only {len(free)} free keys for {len(pairs)} letters")
            for keycode, (lower, upper) in zip(free, pairs):
                syms = (ctypes.c_ulong * 2)(*(ord(c) if ord(c) < 0x100 else 0x1000000 | ord(c) for c in (lower, upper)))
                x11.XChangeKeyboardMapping(connection, keycode, 2, syms, 1)
            x11.XSync(connection, 0)
        finally:
            x11.XCloseDisplay(connection)

    def stop(self):
        for process in (self._wm, self._xvfb):
            end_process(process)

    # X tools
    def x(self, *command, timeout=15, check=True):
        return run_tool(*command, timeout=timeout, check=check, env=self.env).stdout.decode(errors="replace")

    def xprop_root(self, *props):
        return self.x("xprop", "-root", *props, check=False)

    def xdotool(self, *args, timeout=30):
        return self.x("xdotool", *map(str, args), timeout=timeout)

    def windows(self, visible_only=True):
        """The program's top-level X windows: list of (id, name)."""
        args = ["xdotool", "search"] + (["--onlyvisible"] if visible_only else []) + ["--classname", "pelmora"]
        out = self.x(*args, check=False)
        found = []
        for line in out.split():
            wid = int(line)
            name = self.x("xdotool", "getwindowname", str(wid), check=False).strip()
            found.append((wid, name))
        return found

    def main_window_id(self):
        """The frame's window; its title gains the name of a maximized document."""
        for wid, title in self.windows(False):
            if title.startswith(MAIN_TITLE):
                return wid
        return None

    def window_id(self, name, visible_only=False):
        for wid, title in self.windows(visible_only):
            if title == name:
                return wid
        return None

    def window_info(self, wid):
        info = {}
        for line in self.x("xwininfo", "-id", str(wid), check=False).splitlines():
            if ":" in line:
                key, _, value = line.strip().partition(":")
                info[key.strip()] = value.strip()
        return info

    def popups(self):
        """Visible override-redirect windows of the program (menus, tips)."""
        shown = []
        for wid, name in self.windows():
            info = self.window_info(wid)
            if info.get("Override Redirect State") == "yes":
                shown.append((wid, name, info.get("Absolute upper-left X"), info.get("Absolute upper-left Y"),
                              info.get("Width"), info.get("Height")))
        return shown

    def prop(self, wid, name):
        """A window property's value as xprop writes it; "" when it is not set."""
        out = self.x("xprop", "-id", str(wid), name, check=False).strip()
        if not out.startswith(name + "(") or ")" not in out:
            return ""  # "NAME:  not found."
        value = out.split(")", 1)[1].lstrip()
        return value[1:].strip() if value[:1] in ("=", ":") else value

    def stacking(self):
        """Managed windows, bottom to top."""
        out = self.xprop_root("_NET_CLIENT_LIST_STACKING")
        ids = out.partition("#")[2]
        return [int(w.strip(), 16) for w in ids.split(",") if w.strip()]

    def active_window(self):
        out = self.xprop_root("_NET_ACTIVE_WINDOW").partition("#")[2].strip()
        return int(out.split(",")[0], 16) if out else None

    def is_minimized(self, wid):
        return ("_NET_WM_STATE_HIDDEN" in self.prop(wid, "_NET_WM_STATE")
                or self.window_info(wid).get("Map State") != "IsViewable")

    # Input
    def click(self, x, y, button=1, repeat=1, holding=()):
        """Clicks at (x, y), with the keys in `holding` (such as "ctrl") held down."""
        # The server takes the move before the click: no need to wait for it
        # (xdotool's --sync waits for ever when the pointer is already there).
        down = [arg for key in holding for arg in ("keydown", key)]
        up = [arg for key in reversed(holding) for arg in ("keyup", key)]
        self.xdotool("mousemove", int(x), int(y), *down, "click", "--repeat", repeat, "--delay", 80, button, *up)

    def key(self, *keys):
        self.xdotool("key", "--delay", 60, *keys)

    def type(self, text, delay=100):
        # xdotool types a line feed as a key Qt does not take for Return.
        for index, line in enumerate(text.split("\n")):
            if index:
                self.key("Return")
            if line:
                self.xdotool("type", "--delay", delay, line, timeout=30 + len(line) * delay / 500)

    def drag(self, start, end, steps=12):
        x0, y0 = start
        x1, y1 = end
        self.xdotool("mousemove", int(x0), int(y0), "mousedown", 1)
        time.sleep(0.2)
        for i in range(1, steps + 1):
            self.xdotool("mousemove", int(x0 + (x1 - x0) * i / steps), int(y0 + (y1 - y0) * i / steps))
            time.sleep(0.04)
        time.sleep(0.2)
        self.xdotool("mouseup", 1)

    def screenshot(self, path, wid=None):
        target = hex(wid) if wid else "root"
        run_tool("/usr/bin/import", "-window", target, path, env=self.env, timeout=30)

    def clipboard(self):
        result = run_tool("xclip", "-selection", "clipboard", "-o", timeout=10, check=False, env=self.env)
        return result.stdout.decode(errors="replace") if result.returncode == 0 else None


# --------------------------------------------------------------------------
# The accessibility tree

class Tree:
    """Reads the program's accessibility tree. The library's cache is off, so
    every read asks the program."""

    def __init__(self):
        global _glib
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi, GLib
        _glib = GLib
        self.Atspi = Atspi
        self.desktop = Atspi.get_desktop(0)
        self.desktop.set_cache_mask(Atspi.Cache.NONE)

    def application(self, pid):
        for i in range(self.desktop.get_child_count()):
            app = self.desktop.get_child_at_index(i)
            try:
                if app is not None and app.get_process_id() == pid:
                    app.set_cache_mask(self.Atspi.Cache.NONE)
                    return app
            except Exception:
                continue
        return None


class Node:
    """An accessible object with the few reads the tests need."""

    def __init__(self, acc):
        self.acc = acc

    def __eq__(self, other):
        return isinstance(other, Node) and self.path == other.path

    def __hash__(self):
        return hash(self.path)

    @property
    def path(self):
        return self.acc.path

    @property
    def role(self):
        return self.acc.get_role_name()

    @property
    def name(self):
        return self.acc.get_name() or ""

    def children(self):
        out = []
        for i in range(self.acc.get_child_count()):
            child = self.acc.get_child_at_index(i)
            if child is not None:
                out.append(Node(child))
        return out

    def states(self):
        from gi.repository import Atspi
        state_set = self.acc.get_state_set()
        return {s.value_nick for s in Atspi.StateType.__enum_values__.values() if state_set.contains(s)}

    @property
    def showing(self):
        from gi.repository import Atspi
        return self.acc.get_state_set().contains(Atspi.StateType.SHOWING)

    @property
    def focused(self):
        from gi.repository import Atspi
        return self.acc.get_state_set().contains(Atspi.StateType.FOCUSED)

    @property
    def extents(self):
        from gi.repository import Atspi
        r = self.acc.get_extents(Atspi.CoordType.SCREEN)
        return (r.x, r.y, r.width, r.height)

    @property
    def center(self):
        x, y, w, h = self.extents
        return (x + w // 2, y + h // 2)

    @property
    def text(self):
        count = self.acc.get_character_count()
        return self.acc.get_text(0, count) if count > 0 else ""

    @property
    def value(self):
        return self.acc.get_current_value()

    # Subtrees no check looks into: item views, menus, scroll bars. Leaving
    # them out keeps a search to a few dozen objects.
    OPAQUE = frozenset({"combo box", "list", "tree", "tree table", "table", "menu bar", "popup menu",
                        "split pane", "scroll bar", "status bar"})

    def iter_find(self, role=None, name=None, showing_only=True, depth=40):
        def walk(node, level):
            for child in node.children():
                try:
                    if showing_only and not child.showing:
                        continue
                    child_role = child.role
                    if (role is None or child_role == role) and (name is None or child.name == name):
                        yield child
                    descend = level < depth and child_role not in self.OPAQUE
                except Exception:  # gone while it was read
                    continue
                if descend:
                    yield from walk(child, level + 1)

        return walk(self, 0)

    def find_all(self, role=None, name=None, showing_only=False, depth=40):
        return list(self.iter_find(role, name, showing_only, depth))

    def find(self, role=None, name=None, showing_only=True, depth=40):
        return next(self.iter_find(role, name, showing_only, depth), None)

    def __repr__(self):
        try:
            return f"[{self.role} {self.name!r} {self.extents}]"
        except Exception:
            return "[gone]"


def describe(nodes):
    return ", ".join(repr(n) for n in nodes) or "nothing"


# --------------------------------------------------------------------------
# The program

class Program:
    """One run of the built program on the display, seen from outside."""

    def __init__(self, executable, display, tree, workdir, env=None):
        self.executable = executable
        self.extra_env = dict(env or {})  # on top of the display's, for every start
        self.display = display
        self.tree = tree
        self.workdir = workdir
        self.process = None
        self.app = None
        self.timeline = []  # (seconds since start, sorted names of visible windows)

    def start(self, watch_until=None, timeout=15, settle=1.0, args=()):
        """Starts the program (with `args`) and records which of its windows are visible, as
        they change, until `watch_until(names)` has been true for `settle`
        seconds, or for `timeout` seconds."""
        env = dict(self.display.env, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                   QT_ACCESSIBILITY="1", **self.extra_env)
        env.pop("QT_SCALE_FACTOR", None)
        started = time.monotonic()
        with open(os.path.join(self.workdir, "pelmora.log"), "ab") as log:
            self.process = subprocess.Popen([self.executable, *args], env=env, cwd=self.workdir, stdout=log, stderr=log)
        self.timeline = []
        self.splash_frame = None
        last = None
        deadline = started + timeout
        settled = None
        while watch_until and time.monotonic() < deadline and self.process.poll() is None:
            shown = self.display.windows()
            names = tuple(sorted(name for _, name in shown))
            if names != last:
                self.timeline.append((round(time.monotonic() - started, 2), names))
                last = names
            for wid, name in shown:
                if name == SPLASH_TITLE:
                    # The window manager sets the frame's extents once it manages the window.
                    self.splash_frame = self.display.prop(wid, "_NET_FRAME_EXTENTS") or self.splash_frame
            if not watch_until(names):
                settled = None
            elif settled is None:
                settled = time.monotonic() + settle
            elif time.monotonic() >= settled:
                break
            time.sleep(0.03)
        ok, seen = poll(self._find_application, 30, interval=0.2)
        if not ok:
            raise RuntimeError(f"the program did not appear in the accessibility tree: {seen}")
        return self

    def _find_application(self):
        if self.process.poll() is not None:
            return False, f"the program exited with status {self.process.returncode}"
        app = self.tree.application(self.process.pid)
        if app is None or app.get_child_count() == 0:
            return False, "no application of that process"
        self.app = Node(app)
        return True, self.app

    def running(self):
        return self.process is not None and self.process.poll() is None

    def stop(self):
        end_process(self.process)

    def wait_exit(self, timeout):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    # Windows in the accessibility tree
    def top_windows(self, showing_only=True):
        out = []
        for node in self.app.children():
            try:
                if not showing_only or node.showing:
                    out.append(node)
            except Exception:
                continue
        return out

    def window(self, name, showing_only=True):
        for node in self.top_windows(showing_only):
            if node.name == name:
                return node
        return None

    def main_window(self):
        for node in self.top_windows(False):
            if node.role == "frame":
                return node
        return None

    def document_area(self):
        return self.main_window().find("layered pane", "Documentos", showing_only=False, depth=3)

    def documents(self):
        """Document windows in the document area, in the area's order."""
        area = self.document_area()
        return [n for n in area.children() if n.role in ("frame", "internal frame")]

    def editor(self, document):
        return document.find("text", "Documento", showing_only=False)

    def toolbars(self):
        return [n for n in self.main_window().children() if n.role == "tool bar"]

    def toolbar_button(self, name):
        for bar in self.toolbars():
            for node in bar.children():
                if node.role == "push button" and node.name == name and node.showing:
                    return node
        return None

    def wait_window(self, name, timeout=8):
        """Waits until the window is on the screen: shown in the accessibility
        tree (what the program believes) and mapped on the display."""
        def probe():
            node = self.window(name)
            mapped = [title for _, title in self.display.windows()]
            return (node is not None and name in mapped,
                    f"the program shows {describe(self.top_windows())}; the display shows {mapped}")

        ok, seen = poll(probe, timeout)
        if not ok:
            raise AssertionError(f"window {name!r} did not show: {seen}")
        return self.window(name)

    def wait_gone(self, name, timeout=8):
        ok, seen = poll(lambda: (self.window(name) is None, describe(self.top_windows())), timeout)
        return ok

    def modal_dialogs(self):
        return [n for n in self.top_windows() if n.role in ("dialog", "alert", "file chooser")
                and n.name not in (CHOOSER_TITLE, LIST_TITLE)]

    # Input aimed at what the tree shows
    def click(self, node, button=1, repeat=1):
        x, y, w, h = node.extents
        if w <= 0 or h <= 0:
            raise AssertionError(f"cannot click {node!r}: it has no place on the screen")
        self.display.click(x + w // 2, y + h // 2, button, repeat)

    def menu(self, *path):
        """Opens main-menu items by clicking them, e.g. menu('Arquivo', 'Sair')."""
        bar = self.main_window().find("menu bar", showing_only=False, depth=1)
        node = bar
        for level, caption in enumerate(path):
            parent = node
            ok, item = poll(lambda: self._menu_item(parent, caption, level == 0), 5)
            if not ok:
                raise AssertionError(f"menu item {caption!r} is not showing under {describe([parent])}")
            self.click(item)
            node = item
        return node

    @staticmethod
    def _menu_item(parent, caption, top):
        candidates = parent.children() if top else [
            c for popup in parent.children() if popup.role == "popup menu" for c in popup.children()]
        for item in candidates:
            if item.role == "menu item" and item.name == caption and item.showing and item.extents[2] > 0:
                return True, item
        return False, None

    def close_stray_windows(self):
        """Escape out of menus and modal dialogs left open by a failed check."""
        for _ in range(6):
            if not self.display.popups() and not self.modal_dialogs():
                return
            self.display.key("Escape")
            time.sleep(0.3)
