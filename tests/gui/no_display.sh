#!/usr/bin/env bash
# Without a display the window can't start: one line on stderr, status 1,
# whatever was asked for (an image, or About & Settings without one), for a
# display that isn't set as for one that doesn't answer. --help and
# --version need none.
#   no_display.sh BIN_DIR VERSION
set -euo pipefail
BIN=$1
VERSION=$2
WORK=$(mktemp -d "${TMPDIR:-/tmp}/veltor-nodisplay.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
"$BIN/veltor-cli" new "$WORK/disk.atr" --format sd >/dev/null
mkdir "$WORK/runtime" "$WORK/config"
message='veltor: cannot open the display; is DISPLAY set?'

# name | DISPLAY | WAYLAND_DISPLAY | arguments | status | stdout | stderr
while IFS='|' read -r name display wayland args status out err; do
  [ -n "$name" ] || continue
  # shellcheck disable=SC2086 # the arguments are words
  env -u DISPLAY -u WAYLAND_DISPLAY ${display:+DISPLAY=$display} ${wayland:+WAYLAND_DISPLAY=$wayland} \
    XDG_RUNTIME_DIR="$WORK/runtime" XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data" \
    HOME="$WORK" timeout 10 "$BIN/veltor" $args >"$WORK/out" 2>"$WORK/err" </dev/null &&
    got=0 || got=$?
  [ "$got" = "$status" ] || { cat "$WORK/err" >&2; fail "$name: status $got, expected $status"; }
  [ "$(cat "$WORK/out")" = "$out" ] || fail "$name: stdout: $(cat "$WORK/out")"
  [ "$(cat "$WORK/err")" = "$err" ] || fail "$name: stderr: $(cat "$WORK/err")"
done <<TABLE
no display, an image|||$WORK/disk.atr|1||$message
no display, no image||||1||$message
an X display nobody serves|:60999||$WORK/disk.atr|1||$message
a Wayland socket nobody serves||wayland-9|$WORK/disk.atr|1||$message
--version needs no display|||--version|0|veltor $VERSION|
TABLE
echo PASS
