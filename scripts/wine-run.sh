#!/usr/bin/env bash
# Runs a Windows program under Wine for CTest: wine-run.sh program.exe [args].
# The program gets a console (Wine's, on a pseudo-terminal), as it would when
# started from one; the exit status is the program's. The Wine prefix is
# WINEPREFIX, else wine-prefix in the working folder (the build tree), made
# once by whichever test comes first. QARTO_CONSOLE_SIZE=COLUMNSxROWS sets
# the console's size (the pseudo-terminal's), for a program that draws.
set -euo pipefail
wine=/usr/lib/wine/wine64
export WINEPREFIX="${WINEPREFIX:-$PWD/wine-prefix}" WINEDEBUG="${WINEDEBUG:--all}"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  flock "$WINEPREFIX.lock" sh -c '[ -f "$WINEPREFIX/system.reg" ] || "$0" wineboot.exe -i > /dev/null 2>&1' "$wine"
fi
# `exec`: script runs this through $SHELL, and a shell that waits for Wine
# (dash does) dies of the console's Ctrl+C itself, which Wine hands the
# program as its close event; its status would then be the shell's 130.
command="exec $(printf '%q ' "$wine" "$@")"
if [ -n "${QARTO_CONSOLE_SIZE:-}" ]; then
  command="stty cols ${QARTO_CONSOLE_SIZE%x*} rows ${QARTO_CONSOLE_SIZE#*x}; $command"
fi
exec script -qefc "$command" /dev/null
