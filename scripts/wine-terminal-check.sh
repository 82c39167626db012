#!/usr/bin/env bash
# End to end under Wine: qarto.exe --terminal in Wine's console (on a
# pseudo-terminal, as scripts/wine-run.sh gives it), the attract loop left
# to play for a while, then Ctrl+C, which the game reads as a key and takes
# as Quit. Passes when the game drew its pages and ended with status 0;
# the player's folders are a temporary Wine prefix's, never the real ones.
# Usage: wine-terminal-check.sh path/to/qarto.exe
set -euo pipefail
exe=$(realpath "$1")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export WINEPREFIX="${WINEPREFIX:-$PWD/wine-prefix}"
keys="$work/keys"
mkfifo "$keys"
# The keys: nothing for eight seconds (the attract loop plays), then Ctrl+C.
{ sleep 8; printf '\003'; sleep 20; } > "$keys" &
status=0
QARTO_CONSOLE_SIZE=100x30 timeout 60 bash "$here/wine-run.sh" "$exe" --terminal < "$keys" > "$work/screen" 2>&1 || status=$?
bytes=$(wc -c < "$work/screen")
echo "qarto.exe ended with status $status after writing $bytes bytes"
if [ "$status" -ne 0 ]; then tail -c 2000 "$work/screen" | cat -v; exit 1; fi
# A page of the attract loop is thousands of cells; an error line is not.
if [ "$bytes" -lt 4000 ]; then cat -v "$work/screen"; exit 1; fi
