#!/usr/bin/env python3
"""Captures what tmux sends a program for keys, pastes, focus changes and mouse
input, for the terminal input decoder's tests.

    tools/capture_tmux_input.py tests/qartore/terminal/tmux_capture.json

A private tmux server runs a recorder in a pane: the recorder turns on
bracketed paste, focus reports and mouse reports, puts its terminal in raw
mode and appends every byte it reads to a file. Keys come from `send-keys`,
pastes from `paste-buffer -p`, focus from switching panes (focus-events on),
and mouse input from a client attached on a pty into which this script writes
what an outer terminal would send (SGR reports). Each entry keeps the bytes
and the events the decoder must read from them; the fixture records the tmux
version.
"""
import json
import os
import pty
import fcntl
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import time
import tty

SETTLE = 0.25


def record(path, modes):
    """The pane's program: modes on, raw mode, every byte appended to `path`."""
    sys.stdout.write(modes)
    sys.stdout.flush()
    tty.setraw(0)
    with open(path, "ab", buffering=0) as out:
        while True:
            data = os.read(0, 4096)
            if not data:
                return
            out.write(data)


# (how the input is made, the arguments, the events the decoder must read).
KEYS = [
    (["a"], ['Key(Char("a"))']),
    (["A"], ['Key(Char("A"), shift)']),
    (["é"], ['Key(Char("é"))']),
    (["Space"], ['Key(Char(" "))']),
    (["Enter"], ["Key(Enter)"]),
    (["Tab"], ["Key(Tab)"]),
    (["BTab"], ["Key(BackTab, shift)"]),
    (["BSpace"], ["Key(Backspace)"]),
    (["Escape"], ["Key(Escape)"]),
    (["Up"], ["Key(Up)"]),
    (["Down"], ["Key(Down)"]),
    (["Left"], ["Key(Left)"]),
    (["Right"], ["Key(Right)"]),
    (["Home"], ["Key(Home)"]),
    (["End"], ["Key(End)"]),
    (["PPage"], ["Key(PageUp)"]),
    (["NPage"], ["Key(PageDown)"]),
    (["IC"], ["Key(Insert)"]),
    (["DC"], ["Key(Delete)"]),
] + [([f"F{n}"], [f"Key(F{n})"]) for n in range(1, 13)] + [
    (["C-a"], ['Key(Char("a"), ctrl)']),
    (["C-c"], ['Key(Char("c"), ctrl)']),
    (["C-Space"], ['Key(Char(" "), ctrl)']),
    (["M-a"], ['Key(Char("a"), alt)']),
    (["M-A"], ['Key(Char("A"), shift, alt)']),
    (["C-M-a"], ['Key(Char("a"), ctrl, alt)']),
    (["M-Enter"], ["Key(Enter, alt)"]),
    (["S-Up"], ["Key(Up, shift)"]),
    (["M-Up"], ["Key(Up, alt)"]),
    (["C-Up"], ["Key(Up, ctrl)"]),
    (["C-S-Right"], ["Key(Right, shift, ctrl)"]),
    (["C-Home"], ["Key(Home, ctrl)"]),
    (["S-F1"], ["Key(F1, shift)"]),
    (["C-F5"], ["Key(F5, ctrl)"]),
    (["M-F12"], ["Key(F12, alt)"]),
    (["C-DC"], ["Key(Delete, ctrl)"]),
    (["-l", "wasd"], ['Key(Char("w"))', 'Key(Char("a"))', 'Key(Char("s"))', 'Key(Char("d"))']),
]

PASTES = [
    ("hello world", ['Paste("hello world")']),
    # tmux pastes line ends as CR; the decoder gives LF.
    ("line one\nline two", ['Paste("line one\\nline two")']),
    ("héllo ✓ 🐍", ['Paste("héllo ✓ 🐍")']),
    ("\x1b[A inside", ['Paste("\\u{1b}[A inside")']),
]

# Outer-terminal SGR reports (button, 1-based column, row, final) and what the
# pane's program must read; the pane sits at the window's top left.
MOUSE = [
    ((0, 5, 3, "M"), ["Mouse(Down, Left, 4, 2)"]),
    ((0, 5, 3, "m"), ["Mouse(Up, Left, 4, 2)"]),
    ((2, 10, 7, "M"), ["Mouse(Down, Right, 9, 6)"]),
    ((2, 10, 7, "m"), ["Mouse(Up, Right, 9, 6)"]),
    ((1, 1, 1, "M"), ["Mouse(Down, Middle, 0, 0)"]),
    ((1, 1, 1, "m"), ["Mouse(Up, Middle, 0, 0)"]),
    ((0, 20, 10, "M"), ["Mouse(Down, Left, 19, 9)"]),
    ((32, 21, 10, "M"), ["Mouse(Drag, Left, 20, 9)"]),
    ((32, 22, 11, "M"), ["Mouse(Drag, Left, 21, 10)"]),
    ((0, 22, 11, "m"), ["Mouse(Up, Left, 21, 10)"]),
    ((35, 30, 12, "M"), ["Mouse(Moved, 29, 11)"]),
    ((64, 8, 4, "M"), ["Mouse(ScrollUp, 7, 3)"]),
    ((65, 8, 4, "M"), ["Mouse(ScrollDown, 7, 3)"]),
    ((4 + 16, 3, 3, "M"), ["Mouse(Down, Left, 2, 2, shift, ctrl)"]),
    ((4 + 16, 3, 3, "m"), ["Mouse(Up, Left, 2, 2, shift, ctrl)"]),
    ((8, 120, 40, "M"), ["Mouse(Down, Left, 119, 39, alt)"]),
    ((8, 120, 40, "m"), ["Mouse(Up, Left, 119, 39, alt)"]),
]

# The same presses through a pane that asked for X10 reports: a release does
# not say which button went up.
MOUSE_X10 = [
    ((0, 5, 3, "M"), ["Mouse(Down, Left, 4, 2)"]),
    ((0, 5, 3, "m"), ["Mouse(Up, 4, 2)"]),
    ((2, 110, 20, "M"), ["Mouse(Down, Right, 109, 19)"]),
    ((2, 110, 20, "m"), ["Mouse(Up, 109, 19)"]),
    ((65, 8, 4, "M"), ["Mouse(ScrollDown, 7, 3)"]),
]

MODES_SGR = "\x1b[?2004h\x1b[?1004h\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h"
MODES_X10 = "\x1b[?2004h\x1b[?1004h\x1b[?1000h"


class Session:
    def __init__(self, folder, modes):
        self.folder = folder
        self.socket = os.path.join(folder, "tmux.sock")
        self.out = os.path.join(folder, "bytes.bin")
        open(self.out, "wb").close()
        recorder = f"{sys.executable} {os.path.abspath(__file__)} --record {self.out} '{modes.encode().hex()}'"
        self.tmux("-f", "/dev/null", "new-session", "-d", "-x", "160", "-y", "50", recorder)
        for option in (["set", "-g", "focus-events", "on"], ["set", "-g", "mouse", "on"],
                       ["set", "-g", "status", "off"], ["set", "-s", "escape-time", "0"]):
            self.tmux(*option)
        self.pane = self.tmux("display", "-p", "#{pane_id}").strip()
        # A client on a pty of ours, as an outer terminal would hold it.
        self.client, self.master = pty.fork()
        if self.client == 0:
            os.environ["TERM"] = "xterm-256color"
            os.execvp("tmux", ["tmux", "-S", self.socket, "attach"])
        fcntl.ioctl(self.master, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 160, 0, 0))
        time.sleep(SETTLE * 2)
        self.drain_client()
        self.take()

    def tmux(self, *args):
        return subprocess.run(["tmux", "-S", self.socket, *args], check=True, capture_output=True,
                              text=True).stdout

    def drain_client(self):
        while select.select([self.master], [], [], 0.05)[0]:
            try:
                os.read(self.master, 65536)
            except OSError:
                return

    def take(self):
        """The bytes the pane's program read since the last take."""
        time.sleep(SETTLE)
        self.drain_client()
        with open(self.out, "rb") as f:
            f.seek(getattr(self, "offset", 0))
            data = f.read()
        self.offset = getattr(self, "offset", 0) + len(data)
        return data

    def close(self):
        subprocess.run(["tmux", "-S", self.socket, "kill-server"], capture_output=True)
        os.waitpid(self.client, 0)


def entry(source, data, events):
    return {"input": source, "bytes": data.hex(), "events": events}


def capture_mouse(session, table, entries, label):
    for (button, column, row, final), events in table:
        os.write(session.master, f"\x1b[<{button};{column};{row}{final}".encode())
        entries.append(entry(f"{label} {button};{column};{row}{final}", session.take(), events))


def main(target):
    version = subprocess.run(["tmux", "-V"], check=True, capture_output=True, text=True).stdout.strip()
    entries = []
    folder = tempfile.mkdtemp(prefix="qarto-tmux-")
    try:
        s = Session(folder, MODES_SGR)
        for args, events in KEYS:
            s.tmux("send-keys", "-t", s.pane, *args)
            entries.append(entry("send-keys " + " ".join(args), s.take(), events))
        for text, events in PASTES:
            s.tmux("set-buffer", "-b", "qarto", "--", text)
            s.tmux("paste-buffer", "-p", "-b", "qarto", "-t", s.pane)
            entries.append(entry("paste-buffer -p " + json.dumps(text, ensure_ascii=False), s.take(), events))
        s.tmux("split-window", "-d", "-h", "cat")
        s.tmux("select-pane", "-t", "{next}")
        entries.append(entry("select-pane away", s.take(), ["Focus(false)"]))
        s.tmux("select-pane", "-t", s.pane)
        entries.append(entry("select-pane back", s.take(), ["Focus(true)"]))
        s.tmux("kill-pane", "-a", "-t", s.pane)
        s.take()
        capture_mouse(s, MOUSE, entries, "outer SGR mouse, pane SGR")
        s.close()
        os.makedirs(folder + "/x10")
        s = Session(folder + "/x10", MODES_X10)
        capture_mouse(s, MOUSE_X10, entries, "outer SGR mouse, pane X10")
        s.close()
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    with open(target, "w", encoding="utf-8") as f:
        json.dump({"tmux": version, "entries": entries}, f, ensure_ascii=False, indent=2)
        f.write("\n")


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--record":
        record(sys.argv[2], bytes.fromhex(sys.argv[3]).decode())
    elif len(sys.argv) == 2:
        main(sys.argv[1])
    else:
        sys.exit(__doc__)
