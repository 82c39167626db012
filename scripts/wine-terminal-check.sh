#!/usr/bin/env bash
# End to end under Wine: qarto.exe --terminal in Wine's console (on a
# pseudo-terminal, as scripts/wine-run.sh gives it), inside a tmux of its own
# that shows the screen as a player sees it. The attract loop, the menu, a
# game started and steered for a few seconds, then Ctrl+C, which the game
# reads as a key and takes as Quit. Passes when each screen showed, clean of
# escape sequences, and the game ended with status 0. The player's folders
# are the Wine prefix's, never the real ones.
# Every wait is for what the screen shows, bounded: a fresh Wine prefix takes
# a minute or more to make before the first frame, a warm one seconds.
# Usage: wine-terminal-check.sh path/to/qarto.exe
set -euo pipefail
command -v tmux > /dev/null || { echo "skipped: tmux is not installed"; exit 77; }
exe=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
socket="qarto-wine-check-$$"
export WINEPREFIX="${WINEPREFIX:-$PWD/wine-prefix}" WINEDEBUG="${WINEDEBUG:--all}"
cleanup() {
  tmux -L "$socket" kill-server 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The pane keeps its last screen once the game has ended, so that it can be
# shown; the status goes to a file.
tmux -L "$socket" -f /dev/null new-session -d -s run -x 100 -y 30 \
  "bash $(printf '%q ' "$here/wine-run.sh" "$exe") --terminal; echo \$? > $(printf '%q' "$work/ended"); \
   mv $(printf '%q ' "$work/ended" "$work/status"); sleep 3600"

screen() { tmux -L "$socket" capture-pane -p -t run; }
keys() { tmux -L "$socket" send-keys -t run "$@"; }
fail() {
  echo "$1"
  screen
  exit 1
}
# wait_for TEXT SECONDS: until the screen shows TEXT; fails after SECONDS or
# when the game has ended.
wait_for() {
  local deadline=$((SECONDS + $2))
  until screen | grep -qF -- "$1"; do
    [ ! -f "$work/status" ] || fail "qarto.exe ended (status $(cat "$work/status")) before the screen showed \"$1\":"
    [ "$SECONDS" -lt "$deadline" ] || fail "the screen did not show \"$1\" within $2 s:"
    sleep 0.5
  done
}
# Escape sequences drawn as text are what a console that mixes the game's
# sequences with its own drawing leaves.
clean() {
  if screen | grep -qE '\[[0-9;?]+[A-Za-z]'; then fail "escape sequences on the screen ($1):"; fi
}

wait_for "PRESS ENTER TO PLAY" 300
clean "attract loop"
keys Enter
wait_for "ENTER play" 60
clean "menu"
keys Enter
wait_for "SCORE 000000" 60
# Steering: a turn a second; the game goes on whatever the snake meets.
for key in Up Left Down Right Up; do
  keys "$key"
  sleep 1
done
wait_for "SCORE" 10
clean "game"
keys C-c
deadline=$((SECONDS + 60))
until [ -f "$work/status" ]; do
  [ "$SECONDS" -lt "$deadline" ] || fail "qarto.exe did not end within 60 s of Ctrl+C:"
  sleep 0.5
done
status=$(cat "$work/status")
echo "qarto.exe played a game in Wine's console and ended with status $status"
[ "$status" -eq 0 ] || fail "the screen at the end:"
