# The window over the other containers: a DCM opens writable, and a delete
# in it leaves a new archive behind once the command is done; a gzip image,
# an ATX and an ATR of SpartaDOS X's 512-byte sectors open read-only with
# the reason in the caption, and the last refuses a delete, unchanged.
source "$(dirname "$0")/lib.sh" "$1"

"$BIN/make-sample" "$WORK/disk.atr"
"$BIN/veltor-cli" convert "$WORK/disk.atr" "$WORK/disk.dcm" || fail "convert failed"
start_app "$WORK/disk.dcm"
expect_view "caption: disk.dcm" "row: README|TXT|001|icon 5|data 0" \
  "buttons: rename delete mkdir import"
# Every row: the files go, the subdirectory GAMES (not empty) stays with
# an error box.
keys "$MAIN" ctrl+a Delete
question=$(find_window Delete) || fail "Delete did not ask"
keys "$question" alt+y
error=$(find_window Error) || fail "no box for GAMES"
keys "$error" Return
expect_view "rows: 1" "status: 1 files, 50/707 sec (S)"
# Written anew after the command: a DCM archive (type $FA) without README.
[ "$(head -c 1 "$WORK/disk.dcm" | od -An -tx1 | tr -d ' ')" = fa ] || fail "no DCM archive"
"$BIN/veltor-cli" "$WORK/disk.dcm" ls | grep -q README && fail "the archive still lists README"
keys "$MAIN" Escape
expect_exit 0

gzip -k "$WORK/disk.atr"
# Its title carries the reason: the window is found by its program.
start_app_with "$APP" "$WORK/disk.atr.gz"
wait_for 10 grep -qx 'veltor: ready' "$WORK/stdout" || fail "the window did not appear"
wait_for 5 test -s "$WORK/view" || fail "no view description"
MAIN=$(xdotool search --onlyvisible --pid "$APP_PID" | head -n 1)
expect_view \
  'caption: disk.atr.gz (read-only: the image is compressed; `veltor-cli convert` unpacks it)' \
  "row: README|TXT|001|icon 5|data 0"
keys "$MAIN" Escape
expect_exit 0

"$BIN/make-sample" "$WORK/original.atx"
start_app_with "$APP" "$WORK/original.atx"
wait_for 10 grep -qx 'veltor: ready' "$WORK/stdout" || fail "the ATX window did not appear"
wait_for 5 test -s "$WORK/view" || fail "no view description"
MAIN=$(xdotool search --onlyvisible --pid "$APP_PID" | head -n 1)
expect_view 'caption: original.atx (read-only: ATX images are kept as they are)' \
  "row: README|TXT|001|icon 5|data 0" "buttons:"
shot containers-atx
keys "$MAIN" Escape
expect_exit 0

"$BIN/make-sample" "$WORK/sdx.atr" sdx512
cp "$WORK/sdx.atr" "$WORK/sdx.before"
start_app_with "$APP" "$WORK/sdx.atr"
wait_for 10 grep -qx 'veltor: ready' "$WORK/stdout" || fail "the SpartaDOS X window did not appear"
wait_for 5 test -s "$WORK/view" || fail "no view description"
MAIN=$(xdotool search --onlyvisible --pid "$APP_PID" | head -n 1)
expect_view 'caption: sdx.atr (read-only: SpartaDOS X volumes of 512-byte sectors are opened read-only)' \
  "buttons:" "rows: 2" "row: GAMES||002|icon 11|data 2" "row: README|TXT|002|icon 5|data 1" \
  "status: 2 files, 17/1200 sec (D/SP)"
shot containers-sdx512
keys "$MAIN" Tab Home Delete
error=$(find_window Error) || fail "Delete of a SpartaDOS X volume gave no box"
keys "$error" Return
wait_for 5 window_gone Error || fail "the box stayed"
cmp -s "$WORK/sdx.atr" "$WORK/sdx.before" || fail "the SpartaDOS X image changed"
keys "$MAIN" Escape
expect_exit 0
echo "PASS"
