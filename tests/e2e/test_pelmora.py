#!/usr/bin/python3
"""End-to-end checks of the built program on a real X display.

The program runs under its own Xvfb and openbox, is driven only by real
input (xdotool) and is checked only from outside: the accessibility tree,
X window properties, the clipboard, the files it saves (read back with
pelmora-rtf) and the PDFs it prints.

One program start serves the whole sequence; the steps run in their
numbered order, and each one makes the documents it works on.

    PELMORA_PROGRAM=build/.../app/pelmora PELMORA_RTF_TOOL=build/.../pelmora-rtf \\
        /usr/bin/python3 tests/e2e/test_pelmora.py [-v] [Pelmora.test_09_accented_bold_text_saved]
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop  # noqa: E402
from desktop import CHOOSER_TITLE, LIST_TITLE, MAIN_TITLE, SPLASH_TITLE, describe, poll  # noqa: E402

PROGRAM = os.environ.get("PELMORA_PROGRAM", "")
RTF_TOOL = os.environ.get("PELMORA_RTF_TOOL", "")
DRAG_SOURCE = os.environ.get("PELMORA_DRAG_SOURCE", "")

# Chooser button -> caption of the document window it opens.
KINDS = {
    "Pagina em Branco": "Novo Documento",
    "Declaração": "Declaração",
    "Certidão": "Certidão",
    "Comunicado": "Comunicado",
    "Contrato": "Contrato",
    "Anúncio": "Anuncio",
}
CHOOSER_BUTTONS = [*KINDS, "Cancelar"]
TOOLBAR_BUTTONS = {
    "ToolBar1": ["Novo", "Abrir", "Salvar", "Salvar Como", "Imprimir"],
    "ToolBar3": ["Alinhar à Esquerda", "Alinhar à Direita", "Centralizar"],
    "ToolBar4": ["Negrito", "Itálico", "Sublinhado"],
    "ToolBar5": ["F+", "F-"],
    "ToolBar2": ["Apagar Tudo", "Recortar", "Copiar", "Colar"],
}
ABOUT_TEXT = "Torvane Software Office Pelmora 2010 Home Basic Versão 2.6 Release 2"
IMPORT_BAR = "Clique Aqui para importar uma lista"

display = None
tree = None
workdir = None


def setUpModule():
    global display, tree, workdir
    for path, what in ((PROGRAM, "PELMORA_PROGRAM"), (RTF_TOOL, "PELMORA_RTF_TOOL")):
        if not os.access(path, os.X_OK):
            raise RuntimeError(f"{what} must name the built executable (got {path!r})")
    workdir = tempfile.mkdtemp(prefix="run-", dir=os.environ.get("HOME"))
    display = desktop.Display(workdir)
    try:
        display.start()
        tree = desktop.Tree()  # starts the accessibility bus before the program needs it
    except BaseException:
        display.stop()
        raise


def tearDownModule():
    if display:
        display.stop()


def rtf_tool(command, path):
    result = subprocess.run([RTF_TOOL, command, path], capture_output=True, timeout=30)
    if result.returncode != 0:
        raise AssertionError(f"pelmora-rtf {command} {path} failed: {result.stderr.decode(errors='replace')}")
    return result.stdout.decode()


def pdf_words(path):
    out = subprocess.run(["pdftotext", "-bbox", path, "-"], capture_output=True, timeout=30, check=True).stdout.decode()
    page = re.search(r'<page width="([\d.]+)" height="([\d.]+)"', out)
    words = [(m.group(5), *map(float, m.group(1, 2, 3, 4))) for m in re.finditer(
        r'<word xMin="([-\d.]+)" yMin="([-\d.]+)" xMax="([-\d.]+)" yMax="([-\d.]+)">([^<]*)</word>', out)]
    return (float(page.group(1)), float(page.group(2))) if page else None, words


def pdf_title(path):
    out = subprocess.run(["pdfinfo", path], capture_output=True, timeout=30).stdout.decode(errors="replace")
    match = re.search(r"^Title:\s*(.*)$", out, re.M)
    return match.group(1).strip() if match else None


def gray_rows(path, box):
    """The pixels of `box` (x, y, width, height) in the screenshot at `path`,
    as rows of grey levels."""
    x, y, w, h = box
    raw = subprocess.run(["convert", path, "-crop", f"{w}x{h}+{x}+{y}", "+repage", "-colorspace", "Gray",
                          "-depth", "8", "gray:-"], capture_output=True, timeout=30, check=True).stdout
    return [raw[i * w:(i + 1) * w] for i in range(h)]


def differing_pixels(upper, lower, shift):
    """Pixels that differ (by more than a faint shade) between `lower` and
    `upper` moved up by `shift` rows, over the rows both show."""
    count = 0
    for row in range(max(0, -shift), min(len(lower), len(upper) - shift)):
        a, b = upper[row + shift], lower[row]
        if a != b:
            count += sum(1 for p, q in zip(a, b) if abs(p - q) > 48)
    return count


def closest_shift(before, after, most):
    """The scroll (in rows, -most..most) that best takes `before` to `after`,
    and how many pixels still differ then."""
    def rows_differing(shift):
        return sum(1 for row in range(max(0, -shift), min(len(after), len(before) - shift))
                   if before[row + shift] != after[row])
    likely = sorted(range(-most, most + 1), key=lambda shift: (rows_differing(shift), abs(shift)))[:3]
    return min(((shift, differing_pixels(before, after, shift)) for shift in likely),
               key=lambda found: (found[1], abs(found[0])))


def cell_look(attributes):
    """A table cell of LibreOffice's HTML export as it looks: its spans, its
    four borders (the shorthand spread over them) and its background."""
    style = {}
    declarations = re.search(r'style="([^"]*)"', attributes)
    for declaration in (declarations.group(1).split(";") if declarations else []):
        if ":" in declaration:
            name, value = declaration.split(":", 1)
            style[name.strip().lower()] = value.strip().lower()

    def attribute(name, default):
        found = re.search(name + r'="([^"]*)"', attributes, re.I)
        return found.group(1).lower() if found else default

    borders = tuple(style.get("border-" + side, style.get("border", "none"))
                    for side in ("top", "bottom", "left", "right"))
    background = style.get("background") or attribute("bgcolor", "")
    return (attribute("colspan", "1"), attribute("rowspan", "1"), *borders, background.replace("transparent", ""))


def libreoffice_reading(paths, folder):
    """What LibreOffice shows of each file: its text without white space,
    its tables, list items, and each table cell in order with its spans,
    four borders and background, from its text and HTML exports."""
    soffice = shutil.which("soffice")
    if soffice is None:
        raise unittest.SkipTest("LibreOffice (soffice) is not installed")
    profile = "file://" + os.path.join(folder, "lo-profile")
    for target in ("txt:Text (encoded):UTF8", "html:HTML (StarWriter)"):
        subprocess.run([soffice, f"-env:UserInstallation={profile}", "--headless", "--convert-to", target,
                        "--outdir", folder, *paths], capture_output=True, timeout=300, check=True)
    readings = []
    for path in paths:
        stem = os.path.join(folder, os.path.splitext(os.path.basename(path))[0])
        with open(stem + ".txt", encoding="utf-8-sig") as text_file:
            text = re.sub(r"\s+", "", text_file.read())
        with open(stem + ".html", encoding="utf-8") as html_file:
            html = html_file.read()
        cells = [cell_look(td.group(1)) for td in re.finditer(r"<td\b([^>]*)>", html, re.I)]
        readings.append({"text": text, "tables": len(re.findall(r"<table\b", html, re.I)),
                         "list items": len(re.findall(r"<li\b", html, re.I)), "cells": cells})
    return readings


class Pelmora(unittest.TestCase):
    """The program as a user meets it, in one run."""

    maxDiff = None

    @classmethod
    def setUpClass(cls):
        cls.program = desktop.Program(PROGRAM, display, tree, workdir, env=cls.desktop_opener())
        cls.first_start = cls.start_program()

    @classmethod
    def desktop_opener(cls):
        """The desktop's opener as the program finds it (Qt's generic Unix
        services run the first xdg-open on the PATH, before $BROWSER): a
        stand-in that writes each address it is given as a line of a file."""
        folder = os.path.join(workdir, "opener")
        os.makedirs(folder, exist_ok=True)
        cls.opened_log = os.path.join(workdir, "opened.txt")
        script = os.path.join(folder, "xdg-open")
        with open(script, "w") as out:
            out.write(f'#!/bin/sh\nprintf "%s\\n" "$*" >> "{cls.opened_log}"\n')
        os.chmod(script, 0o755)
        return {"PATH": folder + os.pathsep + os.environ.get("PATH", "/usr/bin:/bin"), "BROWSER": "",
                "DEFAULT_BROWSER": ""}

    def opened(self):
        try:
            with open(self.opened_log) as log:
                return log.read().splitlines()
        except FileNotFoundError:
            return []

    @classmethod
    def start_program(cls):
        """Starts the program; returns what that start showed over time and
        the splash's frame. A start that leaves the chooser off the screen
        fails the first step; the others get a start that shows it, so that
        each still reports on what it checks."""
        def started(names):
            return MAIN_TITLE in names and CHOOSER_TITLE in names

        # The splash takes a second; ten leave room for a loaded machine.
        cls.program.start(watch_until=started, timeout=10)
        first = (cls.program.timeline, cls.program.splash_frame)
        for _ in range(2):
            shown = cls.program.timeline[-1][1] if cls.program.timeline else ()
            if CHOOSER_TITLE in shown:
                break
            print(f"\n  (the start ended with {list(shown)} on the screen; starting again)", file=sys.stderr)
            cls.program.stop()
            cls.program.start(watch_until=started, timeout=10)
        return first

    @classmethod
    def tearDownClass(cls):
        cls.program.stop()

    def setUp(self):
        if not self._testMethodName.startswith("test_01"):
            self.start_again_if_ended()
        if self.program.running():
            self.program.close_stray_windows()

    def start_again_if_ended(self):
        """A check that ended the program leaves a fresh one to the next."""
        if not self.program.running():
            print(f"\n  (the program had ended with status {self.program.process.returncode}; starting it again)",
                  file=sys.stderr)
            self.start_program()

    # ----------------------------------------------------------------------
    # helpers

    @property
    def p(self):
        return self.program

    def chooser(self):
        return self.p.window(CHOOSER_TITLE)

    def show_chooser(self):
        """Asks for the chooser with the toolbar's blank-page button and waits
        until it is in front, so its buttons can be clicked."""
        self.p.click(self.button("Novo"))
        chooser = self.p.wait_window(CHOOSER_TITLE)
        wid = display.window_id(CHOOSER_TITLE)
        if not self.chooser_in_front(wid):
            display.xdotool("windowactivate", wid)
            poll(lambda: (self.chooser_in_front(wid), None), 3)
        return chooser

    def chooser_in_front(self, wid):
        main = display.main_window_id()
        order = display.stacking()
        return wid in order and main in order and order.index(wid) > order.index(main)

    def button(self, name):
        ok, node = poll(lambda: (self.p.toolbar_button(name) is not None, self.p.toolbar_button(name)), 3)
        if not ok:
            self.fail(f"toolbar button {name!r} is not showing; toolbars: {self.toolbar_report()}")
        return node

    def toolbar_report(self):
        return "; ".join(f"{bar.name} {bar.extents}: {describe(bar.children())}" for bar in self.p.toolbars())

    def new_document(self, kind="Pagina em Branco"):
        before = self.p.documents()
        chooser = self.show_chooser()
        self.p.click(chooser.find("push button", kind))
        ok, seen = poll(lambda: (len(self.p.documents()) > len(before), describe(self.p.documents())), 6)
        self.assertTrue(ok, f"choosing {kind!r} made no new document window; documents: {seen}")
        document = self.p.documents()[-1]
        self.assertEqual(document.name, KINDS[kind], f"the new document window after {kind!r}")
        return document

    def focus_editor(self, document):
        editor = self.p.editor(document)
        x, y, w, h = editor.extents
        display.click(x + w // 2, y + min(h // 2, 60))
        ok, seen = poll(lambda: (editor.focused, editor.states()), 3)
        self.assertTrue(ok, f"a click in {document.name!r}'s editor did not focus it: {seen}")
        return editor

    def open_in_new_document(self, name, rtf, shows):
        """Writes `rtf` to `name` in the run's folder and opens it with
        Ctrl+A in a new document; returns the document and its editor once
        the editor's text holds `shows`."""
        source = os.path.join(workdir, name)
        with open(source, "wb") as out:
            out.write(rtf)
        document = self.new_document()
        editor = self.focus_editor(document)
        display.key("ctrl+a")
        self.answer_file_dialog("Ctrl+A", source)
        ok, seen = poll(lambda: (shows in (editor.text or ""), editor.text), 10)
        self.assertTrue(ok, f"{name} did not arrive in the editor: {seen!r}")
        return document, editor

    def character_centre(self, editor, text):
        """The screen point in the middle of the first character of `text`
        in the editor."""
        offset = (editor.text or "").index(text)
        box = editor.acc.get_character_extents(offset, tree.Atspi.CoordType.SCREEN)
        return box.x + max(box.width, 2) // 2, box.y + max(box.height, 2) // 2

    def wait_text(self, node, expected, timeout=5, what="the editor"):
        ok, seen = poll(lambda: (node.text == expected, node.text), timeout)
        self.assertTrue(ok, f"{what} holds {seen!r}, expected {expected!r}")

    def answer_file_dialog(self, command, path):
        """Types `path` into the name field of the file dialog that `command`
        opened, and confirms it with Enter."""
        ok, field = poll(lambda: (self._name_field() is not None, self._name_field()), 8)
        self.assertTrue(ok, f"{command} showed no file dialog with a focused name field; "
                            f"showing: {describe(self.p.top_windows())}")
        display.type(path, delay=50)
        self.wait_text(field, path, what="the file name field")
        display.key("Return")
        ok, seen = poll(lambda: (not self.p.modal_dialogs(), describe(self.p.modal_dialogs())), 8)
        self.assertTrue(ok, f"the file dialog stayed open after Enter on {path!r}: {seen}")

    def save_with_ctrl_s(self, path, timeout=5):
        """Saves the active document under `path` the way a user does:
        Ctrl+S, the name typed into the dialog, Enter; waits for the file."""
        display.key("ctrl+s")
        self.answer_file_dialog("Ctrl+S", path)
        ok, _ = poll(lambda: (os.path.exists(path), None), timeout)
        self.assertTrue(ok, f"nothing was saved at {path}")

    def _name_field(self):
        for window in self.p.modal_dialogs():
            field = window.find("text", "Nome do arquivo:")
            if field is not None and field.focused:
                return field
        return None

    # ----------------------------------------------------------------------
    # start-up

    def test_01_splash_then_main_window_then_chooser(self):
        timeline, splash_frame = self.first_start
        seen = "; ".join(f"{t:.2f}s {list(names)}" for t, names in timeline)

        def first(title):
            return next((i for i, (_, names) in enumerate(timeline) if title in names), None)

        splash, main, chooser = first(SPLASH_TITLE), first(MAIN_TITLE), first(CHOOSER_TITLE)
        self.assertIsNotNone(splash, f"no splash window {SPLASH_TITLE!r} was seen; windows over time: {seen}")
        self.assertEqual(timeline[splash][1], (SPLASH_TITLE,), f"the splash is not alone first: {seen}")
        self.assertIsNotNone(main, f"the main window never showed: {seen}")
        self.assertIsNotNone(chooser, f"the chooser never showed: {seen}")
        self.assertLess(splash, main, f"the main window showed before the splash: {seen}")
        self.assertLessEqual(main, chooser, f"the chooser showed before the main window: {seen}")
        gone = next((i for i in range(splash, len(timeline)) if SPLASH_TITLE not in timeline[i][1]), None)
        self.assertIsNotNone(gone, f"the splash stayed: {seen}")
        self.assertEqual(timeline[-1][1], tuple(sorted((MAIN_TITLE, CHOOSER_TITLE))),
                         f"windows showing once the start is over: {seen}")
        self.assertEqual(splash_frame, "0, 0, 0, 0",
                         f"the splash has a window frame (_NET_FRAME_EXTENTS {splash_frame!r})")

        main_id = display.main_window_id()
        state = display.prop(main_id, "_NET_WM_STATE")
        self.assertIn("_NET_WM_STATE_MAXIMIZED_VERT", state, "the main window is not maximized")
        self.assertIn("_NET_WM_STATE_MAXIMIZED_HORZ", state, "the main window is not maximized")
        self.assertEqual([d.name for d in self.p.documents()], ["Documento de Texto 1"],
                         "document windows in the main window at start")
        chooser_node = self.p.window(CHOOSER_TITLE)
        self.assertIsNotNone(chooser_node,
                             f"the chooser is not in the accessibility tree: {describe(self.p.top_windows())}")
        self.assertEqual([b.name for b in chooser_node.find_all("push button")], CHOOSER_BUTTONS)

    def test_02_first_document_has_designed_client_size(self):
        first = next((d for d in self.p.documents() if d.name == "Documento de Texto 1"), None)
        self.assertIsNotNone(first, f"no 'Documento de Texto 1': {describe(self.p.documents())}")
        client = first.children()[0]
        self.assertEqual(client.extents[2:], (744, 439),
                         f"client area of 'Documento de Texto 1' (window {first.extents}, client {client.extents})")

    def test_03_chooser_stays_in_front_after_click_on_frame(self):
        def task_pane():
            pane = self.p.main_window().find("frame", "Painel de Tarefas", depth=3)
            x, y, w, h = pane.extents
            return x + w // 2, y + h - 80

        def document_area():
            x, y, w, h = self.p.document_area().extents
            return x + w - 40, y + h - 40

        for row, spot in (("task pane", task_pane), ("document area background", document_area)):
            with self.subTest(row):
                wid = display.window_id(CHOOSER_TITLE)
                if self.chooser() is None or not self.chooser_in_front(wid):
                    self.show_chooser()
                main = display.main_window_id()
                self.assertTrue(self.chooser_in_front(wid), "the chooser is not in front to begin with")
                display.click(*spot())
                fell_behind, order = poll(lambda: (not self.chooser_in_front(wid), display.stacking()), 1.5)
                self.assertFalse(
                    fell_behind,
                    f"after a click on the {row} the chooser {wid:#x} is behind the main window {main:#x}; "
                    f"stacking bottom to top: {[hex(w) for w in order]}; "
                    f"chooser WM_TRANSIENT_FOR: {display.prop(wid, 'WM_TRANSIENT_FOR') or 'none'}")

    # ----------------------------------------------------------------------
    # toolbars

    def test_04_toolbar_separators_are_not_buttons(self):
        bars = {bar.name: bar for bar in self.p.toolbars()}
        self.assertEqual(sorted(bars), sorted(TOOLBAR_BUTTONS), "toolbars in the main window")
        for bar_name, before, after in (("ToolBar1", "Abrir", "Salvar"), ("ToolBar2", "Apagar Tudo", "Recortar")):
            with self.subTest(f"separator in {bar_name}"):
                # What the bar shows, from left to right.
                shown = sorted((c for c in bars[bar_name].children() if c.showing), key=lambda c: c.extents[0])
                names = [c.name for c in shown]
                self.assertTrue(before in names and after in names, f"{bar_name} shows {describe(shown)}")
                between = shown[names.index(before) + 1:names.index(after)]
                self.assertEqual([c.role in ("separator", "filler") for c in between], [True],
                                 f"between {before!r} and {after!r} {bar_name} shows {describe(between)}")
        with self.subTest("17 push buttons"):
            buttons = [c for bar in bars.values() for c in bar.children() if c.role == "push button"]
            self.assertEqual(len(buttons), 17, "push buttons in the toolbars' accessibility tree: "
                             + ", ".join(f"{b.name!r}{'' if b.showing else ' (hidden)'}" for b in buttons))

    def test_05_right_click_on_toolbar_row_opens_no_menu(self):
        def row_end():
            x, y, w, h = self.p.toolbars()[-1].extents
            return x + w - 20, y + h // 2

        def band_handle():
            x, y, w, h = next(b for b in self.p.toolbars() if b.name == "ToolBar3").extents
            return x + 3, y + h // 2

        def button():
            return self.button("Centralizar").center

        for row, spot in (("empty end of the row", row_end), ("a band's handle", band_handle),
                          ("a toolbar button", button)):
            with self.subTest(row):
                display.click(*spot(), button=3)
                opened, popups = poll(lambda: (bool(display.popups()), display.popups()), 1.2)
                if opened:
                    display.key("Escape")
                self.assertFalse(opened, f"a right-click on {row} opened a menu: {popups}")

    # ----------------------------------------------------------------------
    # the chooser

    def test_06_chooser_documents_cascade(self):
        documents = [self.p.documents()[-1]]
        for kind in ("Pagina em Branco", "Declaração", "Certidão", "Comunicado", "Contrato"):
            documents.append(self.new_document(kind))
        places = [(d.name, d.extents[:2]) for d in documents]
        self.assertEqual(len({xy for _, xy in places}), len(places), f"document windows share a place: {places}")
        for (_, (x0, y0)), (name, (x1, y1)) in zip(places, places[1:]):
            self.assertTrue(x1 > x0 and y1 > y0,
                            f"{name!r} at {(x1, y1)} is not down and right of the one before at {(x0, y0)}; "
                            f"all: {places}")

    def test_07_enter_on_focused_chooser_button(self):
        for key, kind in (("Return", "Anúncio"), ("KP_Enter", "Certidão")):
            with self.subTest(f"{key} on {kind}"):
                chooser = self.show_chooser()

                def focus():
                    return [(node.role, node.name) for node in chooser.find_all() if node.focused]

                def moved_from(was):
                    now = focus()
                    return now != was, now

                for _ in range(len(CHOOSER_BUTTONS) + 1):
                    focused = [b.name for b in chooser.find_all("push button") if b.focused]
                    if focused == [kind]:
                        break
                    was = focus()
                    display.key("Tab")
                    # Read where the focus went once it has left where it was.
                    moved, now = poll(lambda: moved_from(was), 3)
                    self.assertTrue(moved, f"Tab left the focus on {now}")
                self.assertEqual(focused, [kind], "Tab did not bring the focus to the button")
                before = len(self.p.documents())
                display.key(key)
                ok, seen = poll(lambda: (len(self.p.documents()) > before, describe(self.p.documents())), 4)
                still_open = self.chooser() is not None
                if still_open:
                    self.p.click(self.chooser().find("push button", "Cancelar"))
                self.assertTrue(ok, f"{key} on the focused {kind!r} opened no document "
                                    f"(chooser still showing: {still_open}); documents: {seen}")
                self.assertEqual(self.p.documents()[-1].name, KINDS[kind])
                self.assertFalse(still_open, "the chooser stayed open")

    def test_08_minimized_dialog_comes_back(self):
        def ask_for_chooser():
            self.p.click(self.button("Novo"))

        def ask_for_list():
            self.focus_editor(self.p.documents()[-1])
            display.key("ctrl+l")

        for row, title, ask in (("chooser, asked for with the blank-page button", CHOOSER_TITLE, ask_for_chooser),
                                ("list dialog, asked for with Ctrl+L", LIST_TITLE, ask_for_list)):
            with self.subTest(row):
                ask()
                self.p.wait_window(title)
                wid = display.window_id(title)
                main = display.main_window_id()
                display.xdotool("windowminimize", wid)
                if not poll(lambda: (display.is_minimized(wid), None), 3)[0]:
                    self.skipTest(f"openbox did not minimize {title!r}")
                if display.is_minimized(main):
                    # openbox minimizes a dialog's owner with it, and brings
                    # both back together: there is no frame left to ask from.
                    display.xdotool("windowactivate", main)
                    poll(lambda: (not display.is_minimized(main), None), 3)
                    window = self.p.wait_window(title)
                    self.p.click(window.find("push button", "Cancelar"))
                    self.p.wait_gone(title)
                    self.skipTest(f"openbox minimizes the main window along with {title!r}")
                ask()
                ok, seen = poll(lambda: (not display.is_minimized(wid) and self.p.window(title) is not None,
                                         f"_NET_WM_STATE {display.prop(wid, '_NET_WM_STATE')!r}, "
                                         f"map state {display.window_info(wid).get('Map State')}"), 4)
                if not ok:
                    display.xdotool("windowactivate", wid)
                    poll(lambda: (self.p.window(title) is not None, None), 3)
                window = self.p.window(title)
                if window is not None:
                    self.p.click(window.find("push button", "Cancelar"))
                    self.p.wait_gone(title)
                self.assertTrue(ok, f"the minimized {title!r} did not come back when asked for again: {seen}")

    # ----------------------------------------------------------------------
    # typing, saving, opening

    def test_09_accented_bold_text_saved(self):
        document = self.new_document()
        editor = self.focus_editor(document)
        display.type("Ação é útil")
        self.wait_text(editor, "Ação é útil")
        display.key("Home", *["shift+Right"] * 4)
        self.p.click(self.button("Negrito"))
        path = os.path.join(workdir, "negrito.rtf")
        self.save_with_ctrl_s(path)
        self.assertEqual(rtf_tool("text", path).rstrip("\n"), "Ação é útil")
        dump = rtf_tool("dump", path)
        runs = [run for line in dump.splitlines() if line.strip() for run in json.loads(line)["runs"]]
        self.assertEqual([(r["text"], r["bold"]) for r in runs], [("Ação", True), (" é útil", False)],
                         f"runs of the saved file: {dump}")

    def test_10_open_text_files(self):
        document = self.new_document()
        text = "Coração à vista — ñ, ü, € 日本\nsegunda linha"
        rows = (("UTF-8", "utf8.txt", text.encode("utf-8")),
                ("UTF-16 LE with BOM", "utf16le.txt", b"\xff\xfe" + text.encode("utf-16-le")),
                ("UTF-16 BE with BOM", "utf16be.txt", b"\xfe\xff" + text.encode("utf-16-be")))
        for row, name, data in rows:
            with self.subTest(row):
                path = os.path.join(workdir, name)
                with open(path, "wb") as out:
                    out.write(data)
                editor = self.focus_editor(document)
                # A mark typed first, so that the file's text is seen to replace it.
                before = editor.text
                display.key("ctrl+End")
                display.type("x", delay=50)
                self.wait_text(editor, before + "x")
                display.key("ctrl+a")
                self.answer_file_dialog("Ctrl+A", path)
                self.wait_text(editor, text, what=f"the editor after opening {name}")

    def test_11_del_erases_all_and_ctrl_z_does_nothing(self):
        document = self.new_document()
        editor = self.focus_editor(document)
        display.type("apagar tudo isto", delay=50)
        self.wait_text(editor, "apagar tudo isto")
        display.key("Home", "Delete")
        self.wait_text(editor, "", what="the editor after Del")
        display.key("ctrl+z")
        changed, seen = poll(lambda: (editor.text != "", editor.text), 1.5)
        self.assertFalse(changed, f"Ctrl+Z changed the erased document to {seen!r}")

    def test_12_paste_with_empty_clipboard_changes_nothing(self):
        def import_bar(document):
            self.p.click(document.find("push button", IMPORT_BAR))

        def toolbar_colar(document):
            self.p.click(self.button("Colar"))

        def ctrl_v(document):
            display.key("ctrl+v")

        for row, paste in (("the import bar", import_bar), ("the toolbar's Colar", toolbar_colar), ("Ctrl+V", ctrl_v)):
            with self.subTest(row):
                self.start_again_if_ended()
                self.assertIsNone(display.clipboard(), "the clipboard is not empty to begin with")
                document = self.new_document()
                editor = self.focus_editor(document)
                display.type("fica como está")
                self.wait_text(editor, "fica como está")
                paste(document)
                ended, status = poll(lambda: (not self.p.running(), self.p.process.returncode), 1.5)
                self.assertFalse(ended, f"pasting an empty clipboard with {row} ended the program "
                                        f"(exit status {status})")
                self.assertEqual(editor.text, "fica como está", f"the document after {row} pasted nothing")

    def test_13_list_dialog_to_clipboard_to_import_bar(self):
        document = self.new_document()
        editor = self.focus_editor(document)
        display.key("ctrl+l")
        dialog = self.p.wait_window(LIST_TITLE)
        memo = dialog.find("text", "Lista")
        ok, seen = poll(lambda: (memo.focused, memo.states()), 3)
        self.assertTrue(ok, f"the list box is not focused: {seen}")
        self.assertEqual(memo.text, "", "the list box is not empty to begin with")
        lines = "primeiro item\nsegundo item\nterceiro item"
        display.type(lines, delay=50)
        self.wait_text(memo, lines, what="the list box")
        self.p.click(dialog.find("push button", "OK"))
        self.assertTrue(self.p.wait_gone(LIST_TITLE), "OK did not hide the list dialog")
        ok, seen = poll(lambda: (display.clipboard() == lines, display.clipboard()), 3)
        self.assertTrue(ok, f"the clipboard holds {seen!r}")
        self.p.click(document.find("push button", IMPORT_BAR))
        self.wait_text(editor, lines, what="the editor after the import bar")

    # ----------------------------------------------------------------------
    # printing

    def print_dialog(self):
        self.p.menu("Arquivo", "Imprimir...")
        dialog = self.p.wait_window("Imprimir")
        printer = dialog.find("combo box")
        self.assertIn("PDF", printer.name, "the print dialog's printer is not the PDF file printer")
        return dialog

    def printer_margins(self, dialog, set_to_mm=None):
        """Reads the margins in the printer's properties, in points, setting
        them first when asked."""
        self.p.click(dialog.find("push button", "Propriedades"))
        properties = self.p.wait_window("Propriedades da impressora")
        units = properties.find("combo box", "Milímetros (mm)")
        self.assertIsNotNone(units, "the printer's properties do not show millimetres")
        spins = {s.name: s for s in properties.find_all("spin button") if s.name.startswith("Margem")}
        if set_to_mm is not None:
            for spin in spins.values():
                self.p.click(spin)
                display.key("ctrl+a")
                display.type(str(set_to_mm), delay=50)
                display.key("Tab")
            ok, seen = poll(lambda: (all(abs(s.value - set_to_mm) < 0.01 for s in spins.values()),
                                     {name: s.value for name, s in spins.items()}), 3)
            self.assertTrue(ok, f"the margins did not take {set_to_mm} mm: {seen}")
        margins = {name: spin.value * 72 / 25.4 for name, spin in spins.items()}
        self.p.click(properties.find("push button", "OK"))
        self.assertTrue(self.p.wait_gone("Propriedades da impressora"))
        return margins

    def print_to(self, dialog, path):
        field = dialog.find("text", "Arquivo de saída:")
        self.p.click(field)
        display.key("ctrl+a")
        display.type(path, delay=50)
        self.wait_text(field, path, what="the output file field")
        self.p.click(dialog.find("push button", "Imprimir"))
        self.assertTrue(self.p.wait_gone("Imprimir"), "the print dialog stayed open")
        ok, _ = poll(lambda: (os.path.exists(path) and pdf_title(path) is not None, None), 10)
        self.assertTrue(ok, f"no readable PDF at {path}")

    def test_14_print_to_pdf(self):
        document = self.new_document()
        self.focus_editor(document)
        display.type("Impressão de teste")
        self.wait_text(self.p.editor(document), "Impressão de teste")
        default_margins = None
        for row in ("document window normal", "document window maximized", "margins set in Propriedades"):
            with self.subTest(row):
                if row == "document window maximized":
                    x, y, w, _ = document.extents
                    display.click(x + w // 2, y + 10, repeat=2)
                    area = self.p.document_area().extents
                    ok, seen = poll(lambda: (document.extents[2] >= area[2] - 10, document.extents), 3)
                    self.assertTrue(ok, f"a double-click on the title bar did not maximize the document: {seen}")
                dialog = self.print_dialog()
                margins = self.printer_margins(dialog, 20 if row.startswith("margins") else None)
                if default_margins is None:
                    default_margins = margins
                if row != "margins set in Propriedades":
                    margins = default_margins  # the printer's own, as it came
                path = os.path.join(workdir, f"print-{row.split()[-1]}.pdf")
                self.print_to(self.p.window("Imprimir"), path)

                problems = []
                frame_title = display.x("xdotool", "getwindowname", str(display.main_window_id())).strip()
                title = pdf_title(path)
                if title != MAIN_TITLE:
                    problems.append(f"the PDF's title is {title!r} (the main window's title: {frame_title!r})")
                (width, height), words = pdf_words(path)
                text = " ".join(w[0] for w in words)
                if text != "Impressão de teste":
                    problems.append(f"the PDF's text is {text!r}")
                left, top = margins["Margem esquerda"], margins["Margem superior"]
                right, bottom = width - margins["Margem direita"], height - margins["Margem inferior"]
                outside = [w for w in words if w[1] < left - 0.5 or w[2] < top - 0.5 or w[3] > right + 0.5
                           or w[4] > bottom + 0.5]
                if outside:
                    problems.append(
                        f"words lie outside the printable area ({left:.1f}, {top:.1f})-({right:.1f}, {bottom:.1f}) pt "
                        f"of the {width:.0f} x {height:.0f} pt page: "
                        + ", ".join(f"{w[0]!r} at ({w[1]:.1f}, {w[2]:.1f})" for w in outside))
                self.assertFalse(problems, "; ".join(problems))

    def test_32_a_large_document_prints_without_holding_up_the_window_and_escape_stops_it(self):
        paragraphs = [b"Par\\'e1grafo %d de um documento grande para imprimir, com {\\b algum} texto a mais "
                      b"que passa de uma linha na p\\'e1gina impressa.\\par\n" % i for i in range(300000)]
        source = os.path.join(workdir, "grande-impressao.rtf")
        with open(source, "wb") as out:
            out.write(b"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 " + b"".join(paragraphs) + b"}")
        self.p.stop()
        self.p.start(watch_until=lambda names: any(n.startswith(MAIN_TITLE[:30]) for n in names), timeout=10,
                     args=[source])
        ok, seen = poll(lambda: (any(d.name == source for d in self.p.documents()), describe(self.p.documents())), 30)
        self.assertTrue(ok, f"the large file did not open in a window: {seen}")
        document = next(d for d in self.p.documents() if d.name == source)
        editor = self.p.editor(document)
        ok, count = poll(lambda: (editor.acc.get_character_count() > 30_000_000, editor.acc.get_character_count()), 30)
        self.assertTrue(ok, f"the large file's text did not arrive: {count} characters")
        self.focus_editor(document)

        folder = os.path.join(workdir, "impressao-grande")
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, "grande.pdf")
        dialog = self.print_dialog()
        field = dialog.find("text", "Arquivo de saída:")
        self.p.click(field)
        display.key("ctrl+a")
        display.type(path, delay=50)
        self.wait_text(field, path, what="the output file field")
        self.p.click(dialog.find("push button", "Imprimir"))
        self.assertTrue(self.p.wait_gone("Imprimir"), "the print dialog stayed open")

        # While it prints, the file is written aside and the window answers:
        # a menu opens and closes (Escape closes the menu, not the job).
        ok, files = poll(lambda: (bool(os.listdir(folder)), os.listdir(folder)), 10)
        self.assertTrue(ok, "the print wrote nothing")
        opened = time.monotonic()
        self.p.menu("Arquivo")
        ok, _ = poll(lambda: (bool(display.popups()), None), 5)
        self.assertTrue(ok, "the Arquivo menu did not open while the document printed")
        self.assertLess(time.monotonic() - opened, 3, "the menu took long to open while the document printed")
        display.key("Escape")
        ok, _ = poll(lambda: (not display.popups(), None), 5)
        self.assertTrue(ok, "Escape did not close the menu")
        self.assertFalse(os.path.exists(path), "the print ended already: the document is not large enough to check")
        self.assertTrue(os.listdir(folder), "Escape on the menu stopped the print")

        display.key("Escape")
        ok, left = poll(lambda: (not os.listdir(folder), os.listdir(folder)), 10)
        self.assertTrue(ok, f"Escape did not stop the print; the folder holds {left}")
        time.sleep(1)
        self.assertEqual(os.listdir(folder), [], "the stopped print left a file")
        self.assertTrue(self.p.running(), "the program ended")
        self.assertEqual(editor.acc.get_character_count() > 30_000_000, True, "the document lost its text")

    # ----------------------------------------------------------------------

    def test_15_about_box(self):
        self.p.menu("Ajuda", "Sobre o Pelmora 2010 Home Basic")
        ok, seen = poll(lambda: (self._about() is not None, describe(self.p.top_windows())), 5)
        self.assertTrue(ok, f"no About box showed: {seen}")
        box = self._about()
        self.assertEqual(box.name.strip(), "Torvane Office Pelmora 2010", "About box caption")
        display.key("Return")
        ok, seen = poll(lambda: (self._about() is None, describe(self.p.top_windows())), 5)
        self.assertTrue(ok, f"Enter did not close the About box: {seen}")

    def _about(self):
        for window in self.p.modal_dialogs():
            if any(ABOUT_TEXT in label.name for label in window.find_all("label")):
                return window
        return None

    def test_16_toolbar_band_dragged(self):
        def bar(name):
            return next(b for b in self.p.toolbars() if b.name == name)

        def row_end():
            x, y, w, h = max((b.extents for b in self.p.toolbars()), key=lambda e: e[0])
            return x + w - 60, y + h // 2

        def row_start():
            x, y, w, h = min((b.extents for b in self.p.toolbars()), key=lambda e: e[0])
            return x + 2, y + h // 2

        for row, name, target, place in (("ToolBar4 to the end of the row", "ToolBar4", row_end, max),
                                         ("ToolBar2 to the start of the row", "ToolBar2", row_start, min)):
            with self.subTest(row):
                x, y, w, h = bar(name).extents
                display.drag((x + 3, y + h // 2), target())

                def arrived():
                    same_row = [b for b in self.p.toolbars() if b.extents[1] == y]
                    return (bar(name) in same_row and place(same_row, key=lambda b: b.extents[0]) == bar(name),
                            self.toolbar_report())

                ok, seen = poll(arrived, 2)
                self.assertTrue(ok, f"after dragging {row}, {name} is not there: {seen}")
                problems = []
                for bar_node in self.p.toolbars():
                    bx, by, bw, bh = bar_node.extents
                    for child in bar_node.children():
                        if child.role == "check box" and child.showing:
                            problems.append(f"{bar_node.name} shows its » button")
                        if child.role != "push button" or not child.name:
                            continue
                        cx, cy, cw, ch = child.extents
                        inside = cw > 0 and bx <= cx and cx + cw <= bx + bw
                        if not child.showing or not inside:
                            problems.append(f"{child.name!r} hidden ({(cx, cy, cw, ch)} in {bar_node.name} "
                                            f"{(bx, by, bw, bh)})")
                self.assertFalse(problems, f"after dragging {row}: {'; '.join(problems)}")
                self.assertEqual(sorted(b.name for bar_node in self.p.toolbars() for b in bar_node.children()
                                        if b.role == "push button" and b.name and b.showing),
                                 sorted(n for names in TOOLBAR_BUTTONS.values() for n in names))

    def test_17_sair_exits_with_status_0(self):
        self.p.menu("Arquivo", "Sair")
        status = self.p.wait_exit(10)
        self.assertIsNotNone(status, "the program still runs 10 s after Arquivo → Sair")
        self.assertEqual(status, 0, "exit status after Arquivo → Sair")

    def test_18_files_given_on_the_command_line_open_in_windows(self):
        # How a file manager's "Open with" starts it (Exec=pelmora %F).
        rtf = os.path.join(workdir, "dada.rtf")
        txt = os.path.join(workdir, "dada.txt")
        with open(rtf, "wb") as out:
            out.write(b"{\\rtf1 {\\b Prezado} senhor\\par}")
        with open(txt, "wb") as out:
            out.write("linha de texto\r\nsegunda".encode("utf-8"))
        self.p.stop()
        self.p.start(watch_until=lambda names: any(n.startswith(MAIN_TITLE[:30]) for n in names), timeout=10,
                     args=[rtf, "dada.txt"])

        def opened():
            names = [d.name for d in self.p.documents()]
            return rtf in names and txt in names, names
        ok, seen = poll(opened, 10)
        self.assertTrue(ok, f"the files given did not open in windows captioned with their paths: {seen}")
        documents = {d.name: d for d in self.p.documents()}
        self.wait_text(self.p.editor(documents[rtf]), "Prezado senhor", what=f"the window of {rtf}")
        self.wait_text(self.p.editor(documents[txt]), "linha de texto\nsegunda", what=f"the window of {txt}")
        time.sleep(0.5)
        self.assertIsNone(self.p.window(CHOOSER_TITLE), "the chooser showed although files were given")

    def test_19_file_dropped_from_a_file_manager_opens(self):
        if not os.access(DRAG_SOURCE, os.X_OK):
            self.skipTest("PELMORA_DRAG_SOURCE names no drag source")
        document = self.new_document()
        editor = self.focus_editor(document)
        path = os.path.join(workdir, "arrastado.rtf")
        with open(path, "wb") as out:
            out.write(b"{\\rtf1 Veio de {\\i fora}\\par}")
        source = subprocess.Popen([DRAG_SOURCE, path], env=dict(display.env, QT_QPA_PLATFORM="xcb"),
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            ok, wid = poll(lambda: (display.window_id("Arquivos para arrastar", True) is not None,
                                    display.window_id("Arquivos para arrastar", True)), 10)
            self.assertTrue(ok, "the drag source did not show")
            info = display.window_info(wid)
            sx = int(info["Absolute upper-left X"]) + int(info["Width"]) // 2
            sy = int(info["Absolute upper-left Y"]) + int(info["Height"]) // 2
            x, y, w, h = editor.extents
            display.drag((sx, sy), (x + w - 40, y + h // 2), steps=20)
            self.wait_text(editor, "Veio de fora", what="the editor after the file was dropped on it")
            self.assertEqual(document.name, KINDS["Pagina em Branco"], "a drop changes the caption")
        finally:
            desktop.end_process(source)

    def test_20_rich_file_keeps_everything_through_open_and_save(self):
        rich = (b"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}"
                b"{\\*\\listtable{\\list{\\listlevel\\levelnfc0{\\leveltext\\'02\\'00.;}}\\listid1}}"
                b"{\\*\\listoverridetable{\\listoverride\\listid1\\ls1}}"
                b"{\\header\\pard Cabe\\'e7alho\\par}"
                b"\\pard Tabela{\\super\\chftn}{\\footnote\\pard{\\super\\chftn} Nota.}\\par"
                b"\\trowd\\cellx2000\\cellx4000\\pard\\intbl\\qc A1\\cell B1\\cell\\row"
                b"\\pard\\ls1 primeiro\\par\\pard\\ls1 segundo\\par}")
        source = os.path.join(workdir, "rico.rtf")
        self.open_in_new_document("rico.rtf", rich, "A1")
        saved = os.path.join(workdir, "rico-salvo.rtf")
        self.save_with_ctrl_s(saved)
        before, after = rtf_tool("dump", source), rtf_tool("dump", saved)
        self.assertEqual(after, before, "the saved file reads differently from the file opened")
        for key in ('"table":[0,1]', '"list":{"style":"decimal","level":0}', '"note":"footnote"'):
            self.assertIn(key, after)
        with open(saved, "rb") as saved_file:
            self.assertIn(b"{\\header", saved_file.read(), "the header was not saved back")

    def test_21_long_document_edited_at_both_ends(self):
        # Over a million characters: the editor lays out only what it shows.
        paragraphs = [b"Par\\'e1grafo %d do documento longo, com {\\b algum} texto a mais.\\par\n" % i
                      for i in range(22000)]
        source = os.path.join(workdir, "longo.rtf")
        with open(source, "wb") as out:
            out.write(b"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 " + b"".join(paragraphs) + b"}")
        self.p.stop()
        self.p.start(watch_until=lambda names: any(n.startswith(MAIN_TITLE[:30]) for n in names), timeout=10,
                     args=[source])
        ok, seen = poll(lambda: (any(d.name == source for d in self.p.documents()),
                                 describe(self.p.documents())), 10)
        self.assertTrue(ok, f"the long file did not open in a window: {seen}")
        document = next(d for d in self.p.documents() if d.name == source)
        editor = self.p.editor(document)
        ok, count = poll(lambda: (editor.acc.get_character_count() > 1_000_000, editor.acc.get_character_count()), 20)
        self.assertTrue(ok, f"the long file's text did not arrive: {count} characters")
        self.focus_editor(document)

        def shows_text(what):
            shot = os.path.join(workdir, "longo.png")
            display.screenshot(shot)
            x, y, w, h = editor.extents
            mean = subprocess.run(["convert", shot, "-crop", f"{w - 30}x{h - 30}+{x + 10}+{y + 10}", "-colorspace",
                                   "Gray", "-format", "%[fx:mean]", "info:"],
                                  capture_output=True, timeout=30, check=True).stdout.decode()
            self.assertLess(float(mean), 0.97, f"the editor shows no text {what} (mean brightness {mean})")

        display.key("ctrl+Home")
        display.type("Inicio ", delay=50)
        shows_text("at the start")
        display.key("ctrl+End")
        display.type(" fim", delay=50)
        shows_text("at the end")
        for _ in range(3):
            display.key("Prior")
        shows_text("a few pages above the end")

        def ends():
            count = editor.acc.get_character_count()
            return editor.acc.get_text(0, 7), editor.acc.get_text(count - 4, count)
        ok, seen = poll(lambda: (ends() == ("Inicio ", " fim"), ends()), 5)
        self.assertTrue(ok, f"what was typed at the start and at the end is not there: {seen}")
        saved = os.path.join(workdir, "longo-salvo.rtf")
        self.save_with_ctrl_s(saved, timeout=10)
        text = rtf_tool("text", saved)
        self.assertTrue(text.startswith("Inicio Par\u00e1grafo 0 "), text[:40])
        self.assertTrue(text.rstrip("\r\n").endswith("texto a mais. fim"), text[-40:])

    def test_22_ctrl_click_opens_only_web_and_mail_links(self):
        rtf = (b"{\\rtf1\\ansi\\fs40 {\\field{\\*\\fldinst HYPERLINK \"https://example.com/pelmora?x=1\"}"
               b"{\\fldrslt site}} ou {\\field{\\*\\fldinst HYPERLINK \"file:///etc/hostname\"}{\\fldrslt arquivo}}"
               b" ou {\\field{\\*\\fldinst HYPERLINK \"mailto:ana@example.com\"}{\\fldrslt carta}}\\par}")
        _, editor = self.open_in_new_document("ligacoes.rtf", rtf, "site ou arquivo ou carta")
        # A plain click and a Ctrl+click on a file's address open nothing;
        # the desktop's opener is asked only for the web and mail addresses.
        display.click(*self.character_centre(editor, "site"))
        display.click(*self.character_centre(editor, "arquivo"), holding=("ctrl",))
        display.click(*self.character_centre(editor, "site"), holding=("ctrl",))
        display.click(*self.character_centre(editor, "carta"), holding=("ctrl",))
        ok, seen = poll(lambda: (len(self.opened()) >= 2, self.opened()), 10)
        self.assertTrue(ok, f"Ctrl+click on the links reached the desktop's opener with {seen}")
        self.assertEqual(sorted(self.opened()), ["https://example.com/pelmora?x=1", "mailto:ana@example.com"],
                         "the addresses the desktop's opener was given")
        self.assertEqual(editor.text, "site ou arquivo ou carta", "clicking a link changed the text")

    def test_23_tab_moves_through_table_cells_and_adds_a_row(self):
        rtf = (b"{\\rtf1\\ansi\\fs28 antes\\par"
               b"\\trowd\\cellx2500\\cellx5000\\pard\\intbl A1\\cell B1\\cell\\row"
               b"\\trowd\\cellx2500\\cellx5000\\pard\\intbl A2\\cell B2\\cell\\row\\pard depois\\par}")
        _, editor = self.open_in_new_document("tabela.rtf", rtf, "B2")
        # The accessible character boxes of text in tables are those of text
        # outside them: the first cell is clicked a line below "antes".
        box = editor.acc.get_character_extents(editor.text.index("antes"), tree.Atspi.CoordType.SCREEN)
        first = editor.text.index("A1")
        display.click(box.x + box.width, box.y + box.height * 2)
        ok, seen = poll(lambda: (first <= editor.acc.get_caret_offset() <= first + 2, editor.acc.get_caret_offset()), 3)
        self.assertTrue(ok, f"the click below \"antes\" put the caret at {seen}, not in the first cell (at {first})")
        # Tab selects the next cell's text, so typing replaces it; Tab in the
        # last cell adds a row and goes to its first cell.
        display.key("Tab")
        display.type("um", delay=50)
        display.key("Tab", "Tab", "Tab")
        display.type("novo", delay=50)
        display.key("shift+Tab")
        display.type("dois", delay=50)
        ok, seen = poll(lambda: ("dois" in (editor.text or ""), editor.text), 5)
        self.assertTrue(ok, f"the text typed after Tab in the last cell is not there: {seen!r}")
        saved = os.path.join(workdir, "tabela-salva.rtf")
        self.save_with_ctrl_s(saved)
        cells = {}
        for line in rtf_tool("dump", saved).splitlines():
            paragraph = json.loads(line)
            if "table" in paragraph:
                cells[tuple(paragraph["table"])] = "".join(run.get("text", "") for run in paragraph["runs"])
        self.assertEqual(cells, {(0, 0): "A1", (0, 1): "um", (1, 0): "A2", (1, 1): "dois", (2, 0): "novo", (2, 1): ""},
                         "the table's cells as saved")
        self.assertIn("depois", rtf_tool("text", saved), "the text after the table")


    def test_24_minimizing_the_front_document_activates_the_next(self):
        while len(self.p.documents()) < 8:
            self.new_document()
        documents = self.p.documents()
        front, behind = documents[-1], documents[-2]
        front_editor, behind_editor = self.p.editor(front), self.p.editor(behind)
        self.focus_editor(front)
        display.type("escondido", delay=50)
        self.wait_text(front_editor, "escondido", what="the front document")
        self.wait_text(behind_editor, "", what="the document behind it")
        # Its close box, at the right end of its title bar, minimizes it.
        x, y, w, h = front.extents
        title = self.p.editor(front).extents[1] - y
        display.click(x + w - title // 2 - 2, y + title // 2)
        ok, seen = poll(lambda: (front.extents[3] < h // 2, front.extents), 5)
        self.assertTrue(ok, f"the close box did not minimize the front document: {seen}")
        display.type("visto", delay=50)
        self.wait_text(behind_editor, "visto", what="the document now in front, after typing")
        self.assertEqual(front_editor.text, "escondido", "typing after the minimize went into the minimized document")
        self.p.click(self.button("Apagar Tudo"))
        self.wait_text(behind_editor, "", what="the document in front after the red cross")
        self.assertEqual(front_editor.text, "escondido", "the red cross erased the minimized document")

    def main_windows(self):
        return [wid for wid, name in display.windows(False) if name.startswith(MAIN_TITLE[:30])]

    def start_second(self, *args, timeout=5):
        """Starts the program again as a file manager would; returns its exit status."""
        env = dict(display.env, QT_QPA_PLATFORM="xcb")
        started = time.monotonic()
        second = subprocess.run([PROGRAM, *args], env=env, cwd=workdir, capture_output=True, timeout=timeout)
        return second.returncode, time.monotonic() - started, second.stderr.decode(errors="replace")

    def test_25_a_second_start_hands_its_files_to_the_first(self):
        first = self.p.process.pid
        names = []
        for name, content in (("segunda-a.rtf", b"{\\rtf1 Primeiro {\\b arquivo}\\par}"), ("segunda-b.txt", b"texto dois")):
            names.append(os.path.join(workdir, name))
            with open(names[-1], "wb") as out:
                out.write(content)
        before = len(self.p.documents())
        status, took, errors = self.start_second(names[0], "segunda-b.txt")
        self.assertEqual(status, 0, f"the second start ended with {status}: {errors}")
        self.assertLess(took, 5, "the second start did not end at once")

        def opened():
            shown = [d.name for d in self.p.documents()]
            return all(n in shown for n in names), shown
        ok, seen = poll(opened, 10)
        self.assertTrue(ok, f"the second start's files did not open in the first program: {seen}")
        self.assertEqual(len(self.p.documents()), before + 2, "not one new window per file")
        self.assertEqual(self.p.documents()[-1].name, names[1], "the files did not open in the order given")
        self.assertEqual(self.p.process.pid, first)
        self.assertTrue(self.p.running())
        self.assertEqual(len(self.main_windows()), 1, f"main windows: {display.windows(False)}")

        # Without files it only brings the running program's main window back.
        main = display.main_window_id()
        display.xdotool("windowminimize", main)
        poll(lambda: (display.is_minimized(main), None), 5)
        status, took, errors = self.start_second()
        self.assertEqual(status, 0, f"the second start without files ended with {status}: {errors}")
        ok, _ = poll(lambda: (not display.is_minimized(main), None), 5)
        self.assertTrue(ok, "the second start without files did not bring the main window back")
        self.assertEqual(len(self.p.documents()), before + 2, "a start without files opened a window")
        self.assertEqual(len(self.main_windows()), 1, f"main windows: {display.windows(False)}")

    def test_26_a_socket_left_by_a_killed_program_is_taken_over(self):
        self.p.process.kill()
        self.p.process.wait(timeout=5)
        sockets = [n for n in os.listdir(os.environ["XDG_RUNTIME_DIR"]) if n.startswith("pelmora-x11")]
        self.assertTrue(any(not n.endswith(".lock") for n in sockets), f"no socket left behind: {sockets}")
        path = os.path.join(workdir, "depois.txt")
        with open(path, "wb") as out:
            out.write(b"depois do fim")
        self.p.start(watch_until=lambda names: any(n.startswith(MAIN_TITLE[:30]) for n in names), timeout=10,
                     args=[path])
        ok, seen = poll(lambda: (any(d.name == path for d in self.p.documents()), describe(self.p.documents())), 10)
        self.assertTrue(ok, f"the program started after the kill did not open its file: {seen}")
        # It took the socket over: a further start hands over to it.
        status, _, errors = self.start_second(path)
        self.assertEqual(status, 0, errors)
        ok, seen = poll(lambda: ([d.name for d in self.p.documents()].count(path) == 2,
                                 describe(self.p.documents())), 10)
        self.assertTrue(ok, f"a start after the takeover did not hand its file over: {seen}")
        self.assertEqual(len(self.main_windows()), 1, f"main windows: {display.windows(False)}")

    def test_27_a_word_file_saved_with_ctrl_s_reads_the_same_in_libreoffice(self):
        # Merged cells with borders and shading, a table of contents with
        # dot leaders and a two-level numbered list.
        with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "word_like.rtf"), "rb") as fixture:
            self.open_in_new_document("word.rtf", fixture.read(), "Montar")
        source = os.path.join(workdir, "word.rtf")
        saved = os.path.join(workdir, "word-salvo.rtf")
        self.save_with_ctrl_s(saved)
        folder = os.path.join(workdir, "libreoffice")
        os.makedirs(folder, exist_ok=True)
        theirs, ours = libreoffice_reading([source, saved], folder)
        self.assertEqual(theirs["tables"], 1, theirs)
        self.assertEqual(theirs["list items"], 4, theirs)
        for aspect in ("text", "tables", "list items", "cells"):
            self.assertEqual(ours[aspect], theirs[aspect], f"LibreOffice reads our copy's {aspect} differently")

    def test_31_a_large_document_saved_with_ctrl_s_while_keys_come(self):
        # Ten megabytes: the RTF is made between the window's events, so keys
        # typed right after Enter reach a window that answers; the editor
        # takes none of them while the text is read, and the file holds the
        # text as it was when saved.
        paragraphs = [b"Par\\'e1grafo %d do documento grande, com {\\b negrito} no meio.\\par\n" % i
                      for i in range(150000)]
        source = os.path.join(workdir, "grande.rtf")
        with open(source, "wb") as out:
            out.write(b"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 " + b"".join(paragraphs) + b"}")
        self.p.stop()
        self.p.start(watch_until=lambda names: any(n.startswith(MAIN_TITLE[:30]) for n in names), timeout=10,
                     args=[source])
        ok, seen = poll(lambda: (any(d.name == source for d in self.p.documents()),
                                 describe(self.p.documents())), 20)
        self.assertTrue(ok, f"the large file did not open in a window: {seen}")
        document = next(d for d in self.p.documents() if d.name == source)
        editor = self.p.editor(document)
        ok, count = poll(lambda: (editor.acc.get_character_count() > 8_500_000, editor.acc.get_character_count()), 30)
        self.assertTrue(ok, f"the large file's text did not arrive: {count} characters")
        count = editor.acc.get_character_count()
        self.focus_editor(document)
        display.key("ctrl+End")
        saved = os.path.join(workdir, "grande-salvo.rtf")
        display.key("ctrl+s")
        self.answer_file_dialog("Ctrl+S", saved)
        display.type("zzq", delay=20)
        ok, _ = poll(lambda: (os.path.exists(saved), None), 30)
        self.assertTrue(ok, f"nothing was saved at {saved}")
        text = rtf_tool("text", saved)
        self.assertTrue(text.startswith("Par\u00e1grafo 0 do documento grande"), text[:40])
        self.assertTrue(text.rstrip("\r\n").endswith("Par\u00e1grafo 149999 do documento grande, com negrito no meio."),
                        text[-80:])
        self.assertNotIn("zzq", text, "a key typed during the save reached the file")
        self.assertEqual(len(text.splitlines()), 150000, "paragraphs lost or gained in the saved file")
        # The window answers: what is typed now is taken.
        display.type(" fim", delay=50)

        def end():
            now = editor.acc.get_character_count()
            return editor.acc.get_text(now - 4, now)
        ok, seen = poll(lambda: (end() == " fim", end()), 10)
        self.assertTrue(ok, f"the editor did not take keys after the save: it ends with {seen!r}")
        self.assertGreaterEqual(editor.acc.get_character_count(), count + 4)

    # ----------------------------------------------------------------------
    # scrolling a long document

    def open_numbered_long_document(self):
        """64,000 paragraphs of uneven lengths, "P000001 ..." onwards (20 MB),
        opened from the command line: the editor lays out only what it shows
        and estimates the rest. Returns the document window and its editor,
        focused, with the caret at the start."""
        source = os.path.join(workdir, "numerados.rtf")
        if not os.path.exists(source):
            sentence = b" Texto do par\\'e1grafo com palavras comuns que enchem a linha da janela."
            with open(source, "wb") as out:
                out.write(b"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ")
                for number in range(1, 64001):
                    out.write(b"P%06d" % number + sentence * (1 + number * 37 % 9) + b"\\par\n")
                out.write(b"}")
        self.p.stop()
        self.p.start(watch_until=lambda names: any(n.startswith(MAIN_TITLE[:30]) for n in names), timeout=10,
                     args=[source])
        ok, seen = poll(lambda: (any(d.name == source for d in self.p.documents()),
                                 describe(self.p.documents())), 20)
        self.assertTrue(ok, f"the long file did not open in a window: {seen}")
        document = next(d for d in self.p.documents() if d.name == source)
        editor = self.p.editor(document)
        ok, count = poll(lambda: (editor.acc.get_character_count() > 19_000_000,
                                  editor.acc.get_character_count()), 30)
        self.assertTrue(ok, f"the long file's text did not arrive: {count} characters")
        # Maximized in the frame, which is maximized on the screen.
        x, y, w, _ = document.extents
        display.click(x + w // 2, y + 8, repeat=2)
        ok, seen = poll(lambda: (editor.extents[2] > 900, editor.extents), 5)
        self.assertTrue(ok, f"a double click on its title did not maximize the document: {seen}")
        self.focus_editor(document)
        display.key("ctrl+Home")
        time.sleep(0.5)
        return document, editor

    def drag_thumb_to_the_bottom(self, document):
        """Drags the editor's scroll bar's thumb from the top of its track to
        below the track's end, and lets go there."""
        bar = document.find("scroll bar")
        self.assertIsNotNone(bar, "the long document shows no scroll bar")
        x, y, w, h = bar.extents
        # The thumb starts just below the button at the top.
        display.drag((x + w // 2, y + w + 4), (x + w // 2, y + h + 40), steps=30)
        time.sleep(1)

    def viewport_box(self, document, editor):
        """Where the editor shows text: its extents less its scroll bar."""
        x, y, w, h = editor.extents
        return x + 2, y + 2, w - document.find("scroll bar").extents[2] - 4, h - 4

    def end_painted_afresh(self, document, editor, name):
        """A screenshot of the end of the document as a fresh paint shows
        it: a page up with a click on the scroll bar's track (a whole screen
        painted anew), then Ctrl+End."""
        x, y, w, h = document.find("scroll bar").extents
        display.click(x + w // 2, y + h // 2)
        time.sleep(0.5)
        display.key("ctrl+End")
        time.sleep(1)
        count = editor.acc.get_character_count()
        ok, seen = poll(lambda: (editor.acc.get_caret_offset() == count, editor.acc.get_caret_offset()), 5)
        self.assertTrue(ok, f"Ctrl+End left the caret at {seen} of {count}")
        shot = os.path.join(workdir, name)
        display.screenshot(shot)
        return shot

    def test_28_a_thumb_dragged_to_the_bottom_shows_the_last_paragraph_once(self):
        document, editor = self.open_numbered_long_document()
        self.drag_thumb_to_the_bottom(document)
        dragged = os.path.join(workdir, "thumb-dragged.png")
        display.screenshot(dragged)
        fresh = self.end_painted_afresh(document, editor, "end-afresh.png")
        # What the drag left on the screen is what a fresh paint of the end
        # shows, at most scrolled a little, with the caret at the end.
        box = self.viewport_box(document, editor)
        shift, differing = closest_shift(gray_rows(dragged, box), gray_rows(fresh, box), 80)
        self.assertLess(differing, 60, f"after the thumb's drag the screen is not what a fresh paint shows "
                                       f"({differing} pixels differ, scrolled by {shift}; see {dragged}, {fresh})")

    def test_29_the_thumb_at_the_bottom_reaches_the_last_line(self):
        document, editor = self.open_numbered_long_document()
        self.drag_thumb_to_the_bottom(document)
        count = editor.acc.get_character_count()
        last = editor.acc.get_character_extents(count - 2, tree.Atspi.CoordType.SCREEN)
        x, y, w, h = editor.extents
        self.assertTrue(y <= last.y and last.y + last.height <= y + h,
                        f"with the thumb at the bottom the last line is at {last.y}..{last.y + last.height}, "
                        f"the editor at {y}..{y + h}")
        dragged = os.path.join(workdir, "thumb-bottom.png")
        display.screenshot(dragged)
        # The end painted afresh is where the thumb brought the view.
        fresh = self.end_painted_afresh(document, editor, "thumb-bottom-afresh.png")
        # (Ctrl+End brings the last line to the bottom, the thumb the
        # document's margin below it too.)
        box = self.viewport_box(document, editor)
        shift, differing = closest_shift(gray_rows(dragged, box), gray_rows(fresh, box), 80)
        self.assertTrue(shift <= 0 and differing < 60,
                        f"the end is {shift} rows beyond the thumb's reach ({differing} pixels differ even so; "
                        f"see {dragged}, {fresh})")

    def paragraph_at_top(self, editor):
        """The number of the paragraph at the top left of the editor's text."""
        x, y, _, _ = editor.extents
        offset = editor.acc.get_offset_at_point(x + 8, y + 6, tree.Atspi.CoordType.SCREEN)
        numbers = re.findall(r"P(\d{6})", editor.acc.get_text(max(0, offset - 1200), offset + 8))
        return int(numbers[-1]) if numbers else None

    def caret_shown(self, editor):
        box = editor.acc.get_character_extents(editor.acc.get_caret_offset(), tree.Atspi.CoordType.SCREEN)
        x, y, w, h = editor.extents
        return y <= box.y and box.y + box.height <= y + h, (box.y, box.height, y, h)

    def toggle_maximized_by_title(self, wid):
        """A double click on the window's title bar, as the window manager
        has it: maximized windows are restored, others maximized."""
        info = display.window_info(wid)
        left, _, top, _ = (int(v) for v in display.prop(wid, "_NET_FRAME_EXTENTS").split(","))
        x = int(info["Absolute upper-left X"]) - left + 200
        y = int(info["Absolute upper-left Y"]) - top // 2
        was = "_NET_WM_STATE_MAXIMIZED_HORZ" in display.prop(wid, "_NET_WM_STATE")
        display.click(x, y, repeat=2)
        ok, seen = poll(lambda: (("_NET_WM_STATE_MAXIMIZED_HORZ" in display.prop(wid, "_NET_WM_STATE")) != was,
                                 display.prop(wid, "_NET_WM_STATE")), 5)
        self.assertTrue(ok, f"a double click on the title left the window's state at {seen!r}")
        time.sleep(1)

    def test_30_the_view_and_the_caret_stay_through_unmaximizing_and_maximizing(self):
        document, editor = self.open_numbered_long_document()
        # The thumb dropped in the middle, the caret put on the third line.
        x, y, w, h = document.find("scroll bar").extents
        display.drag((x + w // 2, y + w + 4), (x + w // 2, y + h // 2), steps=10)
        time.sleep(0.5)
        ex, ey, ew, _ = editor.extents
        display.click(ex + ew // 3, ey + 40)
        time.sleep(0.5)
        top = self.paragraph_at_top(editor)
        shown, where = self.caret_shown(editor)
        self.assertTrue(top and shown, f"the view before: paragraph {top} at the top, the caret at {where}")
        box = self.viewport_box(document, editor)
        before = os.path.join(workdir, "maximized-before.png")
        display.screenshot(before)
        main = display.main_window_id()
        for state in ("restored", "maximized again"):
            self.toggle_maximized_by_title(main)
            self.assertEqual(self.paragraph_at_top(editor), top, f"the paragraph at the top once {state}")
            shown, where = self.caret_shown(editor)
            self.assertTrue(shown, f"the caret is off the screen once {state}: {where}")
        # As wide as before, wrapped as before: the same screen.
        after = os.path.join(workdir, "maximized-after.png")
        display.screenshot(after)
        shift, differing = closest_shift(gray_rows(before, box), gray_rows(after, box), 80)
        self.assertTrue(shift == 0 and differing < 60, f"the view moved by {shift} rows, {differing} pixels "
                                                       f"differ (see {before}, {after})")

if __name__ == "__main__":
    # The run itself starts in a folder of its own.
    for variable in ("PELMORA_PROGRAM", "PELMORA_RTF_TOOL", "PELMORA_DRAG_SOURCE"):
        if os.environ.get(variable):
            os.environ[variable] = os.path.abspath(os.environ[variable])
    outer = desktop.isolated(__file__, sys.argv[1:], limit_seconds=int(os.environ.get("PELMORA_E2E_LIMIT", "420")))
    if outer is not None:
        sys.exit(outer)
    unittest.main(verbosity=2, warnings="ignore")
