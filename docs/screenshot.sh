#!/usr/bin/env bash
# Takes the README's picture of the window: the program, as built, on the
# sample image of `./dev run`, under a virtual X server, one row selected.
#   docs/screenshot.sh [BIN_DIR [OUTPUT]]   (default: build/bin, docs/screenshot.png)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BIN=$(cd "${1:-$ROOT/build/bin}" && pwd)
OUT=$(realpath -m "${2:-$ROOT/docs/screenshot.png}")

if [ -z "${VELTOR_SHOT_INNER:-}" ]; then
  export VELTOR_SHOT_INNER=1 NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory
  exec xvfb-run -a -s '-screen 0 1280x1024x24 -nolisten tcp' bash "$0" "$BIN" "$OUT" </dev/null
fi

WORK=$(mktemp -d "${TMPDIR:-/tmp}/veltor-shot.XXXXXX")
APP_PID=
trap '[ -n "$APP_PID" ] && kill "$APP_PID" 2>/dev/null; rm -rf "$WORK"' EXIT
mkdir -p "$WORK/config" "$WORK/tmp"
"$BIN/make-sample" "$WORK/sample.atr"
VELTOR_READY_LINE=1 TMP="$WORK/tmp" XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data" \
  "$BIN/veltor" "$WORK/sample.atr" >"$WORK/out" 2>"$WORK/err" &
APP_PID=$!
for _ in $(seq 200); do grep -qx 'veltor: ready' "$WORK/out" && break; sleep 0.05; done
grep -qx 'veltor: ready' "$WORK/out" || { cat "$WORK/err" >&2; echo "no window" >&2; exit 1; }
window=$(xdotool search --onlyvisible --name '^sample.atr$' | tail -n 1)
# One file row selected, as someone about to export it would have it.
xdotool mousemove --window "$window" 60 52 click 1
sleep 0.5
import -window "$window" "$OUT"
echo "$OUT"
