#!/usr/bin/env bash
# Runs a command under its own virtual X server: xvfb_run.sh SLOT COMMAND...
# SLOT (any word) sets where the search for a free display number starts,
# so that tests run in parallel do not race for the same one.
set -u
slot=$1
shift
base=$(( 200 + $(printf '%s' "$slot" | cksum | cut -d' ' -f1) % 500 * 8 ))
export NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory
# The whole tree (server included) goes when the time is up.
exec timeout --kill-after=3 28 \
  xvfb-run -a -n "$base" -s '-screen 0 1280x1024x24 -nolisten tcp' "$@" </dev/null
