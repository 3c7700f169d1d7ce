#!/usr/bin/python3
"""Takes the README's picture of the main window: two documents, one of them
formatted (a centred bold title, plain and italic lines), typed and styled
through the toolbar the way a user does it, on the e2e suite's private
display.

    /usr/bin/python3 tests/e2e/screenshot.py build/.../app/pelmora [docs/screenshot.png]
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import desktop  # noqa: E402
from desktop import CHOOSER_TITLE, MAIN_TITLE, poll  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))


def new_document(program, kind):
    before = len(program.documents())
    program.click(program.toolbar_button("Novo"))
    chooser = program.wait_window(CHOOSER_TITLE)
    program.click(chooser.find("push button", kind))
    ok, seen = poll(lambda: (len(program.documents()) > before, desktop.describe(program.documents())), 6)
    if not ok:
        raise RuntimeError(f"no document window for {kind!r}: {seen} (program exit status: {program.process.poll()})")
    document = program.documents()[-1]
    editor = program.editor(document)
    x, y, w, h = editor.extents
    program.display.click(x + w // 2, y + 40)
    return editor


def press(program, *names):
    for name in names:
        program.click(program.toolbar_button(name))
        time.sleep(0.1)


def main(executable, output):
    work = os.environ["HOME"]
    display = desktop.Display(work)
    display.start()
    program = None
    try:
        program = desktop.Program(executable, display, desktop.Tree(), work)
        program.start(watch_until=lambda names: MAIN_TITLE in names)

        new_document(program, "Comunicado")
        display.type("Comunicado interno: a reunião de equipe passa para quinta-feira, às 15h.", delay=40)

        editor = new_document(program, "Declaração")
        display.type("Declaração de Residência\n\n"
                     "Declaro, para os devidos fins, que resido no endereço abaixo "
                     "desde março de 2009.\n\n"
                     "Rua das Acácias, 120 - São Paulo", delay=40)
        poll(lambda: (editor.text.endswith("São Paulo"), None), 5)
        display.key("ctrl+Home", "shift+End")
        press(program, "Centralizar", "Negrito", *["F+"] * 6)
        display.key("ctrl+End", "Home", "shift+End")
        press(program, "Itálico")
        display.key("ctrl+End")
        display.xdotool("mousemove", 600, 800)  # off the buttons, which light up under it
        time.sleep(0.5)

        raw = os.path.join(work, "raw.png")
        display.screenshot(raw, display.main_window_id())
        # A palette of 128 colours keeps the picture small and the text sharp.
        subprocess.run(["/usr/bin/convert", raw, "-colors", "128", f"PNG8:{output}"], check=True, timeout=60)
        print(f"{output}: {os.path.getsize(output) // 1024} KB")
    finally:
        if program:
            program.stop()
        display.stop()


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    output = sys.argv[2] if len(sys.argv) > 2 else os.path.join(HERE, "..", "..", "docs", "screenshot.png")
    arguments = [os.path.abspath(sys.argv[1]), os.path.abspath(output)]
    outer = desktop.isolated(__file__, arguments, limit_seconds=180)
    if outer is not None:
        sys.exit(outer)
    main(*sys.argv[1:3])
