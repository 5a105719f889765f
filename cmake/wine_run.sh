#!/usr/bin/env bash
# Runs a Windows program under wine in a private wine prefix:
#   wine_run.sh <prefix folder> <program.exe> [arguments...]
# The prefix is made on first use (about 8 s), once even when several
# programs start at the same time; the user's own ~/.wine is never touched.
set -euo pipefail
prefix=$1
shift
export WINEPREFIX=$prefix
# Wine's own diagnostics off, so a program's output is its own; no window
# system needed, and no offer to install wine's .NET or HTML engines.
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$(dirname "$prefix")"
(
  flock 9
  if [ ! -f "$prefix/.made" ]; then
    wineboot --init >/dev/null 2>&1 9>&-
    touch "$prefix/.made"
  fi
  # The wine server stays up for 30 s after the last program ends, so a run
  # of test programs does not wait about 2.5 s each for it and wine's own
  # services to start again. When this starts it (it fails when one runs),
  # wineboot starts the services now: started later by a test program, they
  # would inherit its standard handles and keep a pipe that a parent reads to
  # its end (a death test's) open for as long as they run.
  # Neither may inherit the lock: the server outlives this script.
  if wineserver --persistent=30 >/dev/null 2>&1 9>&-; then
    wine wineboot >/dev/null 2>&1 9>&-
  fi
) 9>"$prefix.lock"
exec wine "$@"
