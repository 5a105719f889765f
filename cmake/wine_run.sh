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
if [ ! -f "$prefix/.made" ]; then
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    if [ ! -f "$prefix/.made" ]; then
      wineboot --init >/dev/null 2>&1
      touch "$prefix/.made"
    fi
  ) 9>"$prefix.lock"
fi
exec wine "$@"
