#!/usr/bin/env bash
# Start-up time of the GUI: from the start of the process to its first
# painted window ("veltor: ready"), on a 65535 x 256 image, against a bare
# wx dialog program (bench/bare_wx_app.cc) timed to the same point on the
# same X server. Runs alternate between the two; the medians are compared.
#   bench/gui_start.sh [BUILD_DIR] [RUNS]     (default: build, 30)
# Exit status 0 when the median ratio is 1.2 at most.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:-$ROOT/build}" && pwd)
RUNS=${2:-30}
BIN=$BUILD/bin
for p in veltor bare_wx_app make-sample; do
  [ -x "$BIN/$p" ] || { echo "gui_start: $BIN/$p is missing (build with the GUI)" >&2; exit 2; }
done

if [ -z "${DISPLAY:-}" ]; then
  export NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory
  exec xvfb-run -a -s '-screen 0 1280x1024x24 -nolisten tcp' "$0" "$BUILD" "$RUNS"
fi

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
"$BIN/make-sample" "$WORK/big.atr" 65535x256
mkfifo "$WORK/ready"
export VELTOR_READY_LINE=1 XDG_CONFIG_HOME="$WORK/config"

# One start, in microseconds, to the first line the program prints.
time_start() {
  local t0 t1 pid line
  t0=$(date +%s%N)
  "$@" >"$WORK/ready" 2>/dev/null &
  pid=$!
  read -r line <"$WORK/ready"
  t1=$(date +%s%N)
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [ -n "$line" ] || { echo "gui_start: $1 printed nothing" >&2; exit 1; }
  echo $(( (t1 - t0) / 1000 ))
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }

time_start "$BIN/veltor" "$WORK/big.atr" >/dev/null  # warm the caches
time_start "$BIN/bare_wx_app" >/dev/null
: >"$WORK/veltor.times"
: >"$WORK/bare.times"
for _ in $(seq "$RUNS"); do
  time_start "$BIN/veltor" "$WORK/big.atr" >>"$WORK/veltor.times"
  time_start "$BIN/bare_wx_app" >>"$WORK/bare.times"
done
v=$(median <"$WORK/veltor.times")
b=$(median <"$WORK/bare.times")
vmin=$(sort -n "$WORK/veltor.times" | head -n 1)
bmin=$(sort -n "$WORK/bare.times" | head -n 1)
ms() { awk -v x="$1" 'BEGIN { printf "%.1f", x / 1000 }'; }
ratio() { awk -v v="$1" -v b="$2" 'BEGIN { printf "%.2f", v / b }'; }
printf 'start to first painted window, %d runs each (65535x256 image)\n' "$RUNS"
printf '               median     best\n'
printf '  veltor       %6s ms  %6s ms\n' "$(ms "$v")" "$(ms "$vmin")"
printf '  bare wx app  %6s ms  %6s ms\n' "$(ms "$b")" "$(ms "$bmin")"
printf '  ratio        %6s     %6s     (target: 1.20 at most)\n' "$(ratio "$v" "$b")" \
  "$(ratio "$vmin" "$bmin")"
awk -v r="$(ratio "$v" "$b")" 'BEGIN { exit !(r <= 1.2) }'
