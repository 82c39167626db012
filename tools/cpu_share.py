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
With --threads, each thread's share and its wakes a second (voluntary
context switches: the times it slept and was woken) follow on lines of
their own.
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
        tmux("send-keys", "-t", s, key)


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
                    print(f"  {thread} ({tid}): {100.0 * (cpu - cpu0) / seconds:.2f} %, "
                          f"{(wakes - wakes0) / seconds:.1f} wakes/s")
            if a.capture:
                with open(f"{a.capture}{name}.txt", "w") as f:
                    f.write(tmux("capture-pane", "-p", "-t", session))
    finally:
        for _, session, _ in runs:
            subprocess.run(["tmux", "kill-session", "-t", session], capture_output=True)


if __name__ == "__main__":
    sys.exit(main())
