#!/usr/bin/env python3
"""What share of a core the game takes on one page, measured from outside.

Each program given runs in a tmux session of its own at the given size,
pinned to its own core when cores are given, all at once so they meet the
same load. After the keys that reach the page and a warm-up, the user and
system time of the whole process (every thread) is read from
/proc/PID/stat at the start and the end of the window, and the bytes it
wrote from /proc/PID/io. Keys given with --steer are sent every few seconds
during the window (to keep a game in play). An unsteered snake loses its
three lives well within a minute; --lives gives the player's game more
through an asset folder laid over the built-in files (the game's own
"QARTO_ASSETS_DIR"), holding only a copy of the play session with that
many lives, so that a long play window ends in play, not on the scores.
Every program measured gets the same folder.

    tools/cpu_share.py --keys Enter:2 Enter:3 --window 60 \\
        --program before=/tmp/old/qarto --program after=build/app/qarto \\
        --cores 6,7 --env SDL_AUDIODRIVER=dummy

Prints one line per program: its share of a core, kilobytes a second to
the terminal, and the load average at the start and end of the window.
With --threads, each thread's share, its wakes a second (voluntary
context switches: the times it slept and was woken) and the CPU time a
wake costs follow on lines of their own. With --windowed each program opens its own window instead, on
an X server of its own (Xvfb, one screen of --screen), and the keys go to
that window (tmux's key names: Enter, Escape, Right, digits).
"""
import argparse
import json
import os
import shlex
import subprocess
import sys
import time


def tmux(*args):
    return subprocess.run(["tmux", *args], check=True, capture_output=True, text=True).stdout


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # utime and stime are fields 14 and 15; the split starts at field 3.
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def thread_times(pid):
    """Per thread id: its name, CPU seconds and voluntary context switches."""
    found = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/stat") as f:
                stat = f.read()
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                wakes = next(int(l.split()[1]) for l in f if l.startswith("voluntary_ctxt_switches:"))
        except (FileNotFoundError, ProcessLookupError):
            continue
        name = stat[stat.index("(") + 1:stat.rindex(")")]
        fields = stat.rsplit(")", 1)[1].split()
        found[tid] = (name, (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK"), wakes)
    return found


def written_bytes(pid):
    with open(f"/proc/{pid}/io") as f:
        for line in f:
            if line.startswith("wchar:"):
                return int(line.split()[1])
    return 0


def load():
    with open("/proc/loadavg") as f:
        return f.read().split()[0]


def send(sessions, key):
    for s in sessions:
        if isinstance(s, WindowRun):
            s.key(key)
        else:
            tmux("send-keys", "-t", s, key)


class WindowRun:
    """A program in a window of its own on an X server of its own."""

    def __init__(self, display, command, env, screen):
        self.display = display
        self.server = subprocess.Popen(["Xvfb", display, "-screen", "0", screen, "-nolisten", "tcp"],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1.0)
        self.env = dict(os.environ, DISPLAY=display, **env)
        self.program = subprocess.Popen(command, env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.pid = self.program.pid
        self.window = None

    def key(self, key):
        if self.window is None:
            found = subprocess.run(["xdotool", "search", "--pid", str(self.pid)], env=self.env,
                                   capture_output=True, text=True).stdout.split()
            self.window = found[-1] if found else None
        if self.window is not None:
            name = {"Enter": "Return"}.get(key, key)
            subprocess.run(["xdotool", "key", "--window", self.window, name], env=self.env, capture_output=True)

    def capture(self, path):
        subprocess.run(["import", "-window", "root", path], env=self.env, capture_output=True)

    def close(self):
        for process in (self.program, self.server):
            process.terminate()
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()


def lives_overlay(lives):
    """An asset folder with the play session only, at `lives` lives."""
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "..", "assets", "game", "play_session.json")) as f:
        session = json.load(f)
    session["starting_lives"] = lives
    folder = f"/tmp/cpushare-assets-{os.getpid()}"
    os.makedirs(os.path.join(folder, "game"), exist_ok=True)
    with open(os.path.join(folder, "game", "play_session.json"), "w") as f:
        json.dump(session, f, indent=2)
    return folder


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--program", action="append", required=True, help="NAME=PATH of a qarto program")
    p.add_argument("--cores", default="", help="one core per program, comma-separated")
    p.add_argument("--size", default="120x40")
    p.add_argument("--env", action="append", default=[], help="NAME=VALUE for every program")
    p.add_argument("--keys", nargs="*", default=[], help="KEY:SECONDS sent in order before the warm-up")
    p.add_argument("--steer", nargs="*", default=[], help="keys sent in turn during the window")
    p.add_argument("--steer-every", type=float, default=2.0)
    p.add_argument("--lives", type=int, help="the play session's starting lives, through an asset folder laid over")
    p.add_argument("--start", type=float, default=4.0, help="seconds to wait for the first page")
    p.add_argument("--warmup", type=float, default=5.0)
    p.add_argument("--window", type=float, default=60.0)
    p.add_argument("--capture", help="write each pane's last screen to this prefix")
    p.add_argument("--threads", action="store_true", help="print each thread's share and wakes a second")
    p.add_argument("--windowed", action="store_true", help="each program in its own window under Xvfb")
    p.add_argument("--screen", default="1400x900x24", help="the X server's screen for --windowed")
    a = p.parse_args()

    width, height = a.size.split("x")
    cores = [c for c in a.cores.split(",") if c]
    extra = []
    if a.lives is not None:
        extra.append(f"QARTO_ASSETS_DIR={lives_overlay(a.lives)}")
    env = " ".join(shlex.quote(e) for e in ["QARTO_COLOR_MODE=truecolor", "COLORTERM=truecolor", *extra, *a.env])
    runs = []
    for i, spec in enumerate(a.program):
        name, path = spec.split("=", 1)
        session = f"cpushare-{os.getpid()}-{i}"
        pin = f"taskset -c {cores[i]} " if i < len(cores) else ""
        home = f"/tmp/cpushare-home-{name}"
        os.makedirs(home, exist_ok=True)
        if a.windowed:
            settings = dict(e.split("=", 1) for e in ["QARTO_COLOR_MODE=truecolor", *a.env])
            settings["HOME"] = home
            command = [*(["taskset", "-c", cores[i]] if i < len(cores) else []), os.path.abspath(path), "--windowed"]
            run = WindowRun(f":{90 + os.getpid() % 50 * 2 + i}", command, settings, a.screen)
            runs.append((name, run, run.pid))
            continue
        command = f"exec env HOME={home} {env} {pin}{shlex.quote(os.path.abspath(path))} --terminal"
        tmux("new-session", "-d", "-s", session, "-x", width, "-y", height, command)
        tmux("set-option", "-t", session, "remain-on-exit", "on")
        pid = int(tmux("display-message", "-p", "-t", session, "#{pane_pid}").strip())
        runs.append((name, session, pid))
    sessions = [r[1] for r in runs]
    try:
        time.sleep(a.start)
        for k in a.keys:
            key, _, wait = k.partition(":")
            send(sessions, key)
            time.sleep(float(wait or 1))
        time.sleep(a.warmup)
        load_start = load()
        first = {pid: (cpu_seconds(pid), written_bytes(pid), time.monotonic()) for _, _, pid in runs}
        first_threads = {pid: thread_times(pid) for _, _, pid in runs}
        end = time.monotonic() + a.window
        turn = 0
        while time.monotonic() < end:
            pause = min(a.steer_every if a.steer else a.window, end - time.monotonic())
            time.sleep(max(pause, 0))
            if a.steer and time.monotonic() < end:
                send(sessions, a.steer[turn % len(a.steer)])
                turn += 1
        load_end = load()
        for name, session, pid in runs:
            cpu0, bytes0, t0 = first[pid]
            seconds = time.monotonic() - t0
            share = 100.0 * (cpu_seconds(pid) - cpu0) / seconds
            rate = (written_bytes(pid) - bytes0) / seconds / 1000.0
            print(f"{name}: {share:.2f} % of a core, {rate:.1f} KB/s written, load {load_start} -> {load_end}")
            if a.threads:
                for tid, (thread, cpu, wakes) in sorted(thread_times(pid).items(), key=lambda t: int(t[0])):
                    _, cpu0, wakes0 = first_threads[pid].get(tid, (thread, 0.0, 0))
                    # A window's share follows how often the game wakes, which
                    # depends on what its snakes do; the time a wake costs is
                    # the figure that tells two builds apart.
                    woken = wakes - wakes0
                    per_wake = f", {1000.0 * (cpu - cpu0) / woken:.2f} ms a wake" if woken > 0 else ""
                    print(f"  {thread} ({tid}): {100.0 * (cpu - cpu0) / seconds:.2f} %, "
                          f"{woken / seconds:.1f} wakes/s{per_wake}")
            if a.capture and isinstance(session, WindowRun):
                session.capture(f"{a.capture}{name}.png")
            elif a.capture:
                with open(f"{a.capture}{name}.txt", "w") as f:
                    f.write(tmux("capture-pane", "-p", "-t", session))
    finally:
        for _, session, _ in runs:
            if isinstance(session, WindowRun):
                session.close()
            else:
                subprocess.run(["tmux", "kill-session", "-t", session], capture_output=True)


if __name__ == "__main__":
    sys.exit(main())
