# Another program that takes no lock writes to the image while the window is
# open. Idle, the window reads the list again by itself. Under an open
# question it waits; the delete that follows is refused, the list is read
# again, and the other program's change stays on the image.
source "$(dirname "$0")/lib.sh" "$1"

"$BIN/make-sample" "$WORK/disk.atr"
export VELTOR_BOX_LOG="$WORK/boxes"
start_app "$WORK/disk.atr"
expect_view "row: README|TXT|001|icon 5|data 0" "row: HELLO|BAS|001|icon 7|data 1"

# rename_in_place IMAGE SLOT NAME: the other program's rename, bytes 5-12
# of slot SLOT of the root directory (sector 361).
rename_in_place() {
  printf '%-8s' "$3" | dd of="$1" bs=1 seek=$((16 + 384 + (361 - 4) * 128 + $2 * 16 + 5)) \
    conv=notrunc status=none
}

rename_in_place "$WORK/disk.atr" 1 OTHER
expect_view "row: OTHER|BAS|001|icon 7|data 1"

keys "$MAIN" Tab Home Delete
question=$(find_window Delete) || fail "Delete did not ask"
rename_in_place "$WORK/disk.atr" 2 CHANGED
cp "$WORK/disk.atr" "$WORK/expected.atr"
# Longer than the watcher waits: nothing is read under the question.
sleep 1.5
view_has "row: GAME|XEX|025|icon 1|data 2" || fail "the list was read again under the question"
keys "$question" Return
wait_for 5 window_gone Delete || fail "the question stayed"
notice=$(find_window Warning) || fail "the delete was not refused"
expect_view "row: CHANGED|XEX|025|icon 1|data 2" "row: README|TXT|001|icon 5|data 0"
keys "$notice" Return
wait_for 5 window_gone Warning || fail "the notice stayed"
grep -qxF "Warning: OK" "$WORK/boxes" || fail "no notice in the box log"
cmp -s "$WORK/expected.atr" "$WORK/disk.atr" ||
  fail "the window wrote over the other program's change"

keys "$MAIN" Escape
expect_exit 0
echo "PASS"
