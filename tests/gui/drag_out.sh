# End to end: rows dragged out of the list (XDND) onto another program are
# exported there byte for byte; a drag released over our own window imports
# nothing; the temporary folders are gone when the program ends.
source "$(dirname "$0")/lib.sh" "$1"

"$BIN/make-sample" "$WORK/disk.atr" 720x128 --empty
mkdir "$WORK/in" "$WORK/out"
seq 1 700 >"$WORK/in/hello.txt"
head -c 3000 /dev/urandom >"$WORK/in/blob.bin"
"$BIN/veltor-cli" "$WORK/disk.atr" put "$WORK/in/hello.txt" "$WORK/in/blob.bin" >/dev/null

start_app "$WORK/disk.atr"
expect_view "rows: 2" "row: HELLO|TXT|022|icon 5|data 0" "row: BLOB|BIN|024|icon 2|data 1"

"$BIN/veltor_drop_target" "$WORK/out" >"$WORK/target.out" 2>&1 &
OTHER_PIDS+=($!)
wait_for 10 grep -qx 'target: ready' "$WORK/target.out" || fail "the drop target did not start"

# drag_to X Y: presses on the first row, moves a few pixels inside the list
# (the list starts a drag after some motion), then on to X,Y and releases.
drag_to() {
  xdotool mousemove 40 36
  sleep 0.1
  xdotool mousedown 1
  local step
  for step in 42,37 44,38 46,39 48,40 52,42 60,46 "$1,$2" "$(($1 + 5)),$(($2 + 5))"; do
    xdotool mousemove "${step%,*}" "${step#*,}"
    sleep 0.1
  done
  sleep 0.3
  xdotool mouseup 1
}
drops() { grep -c '^target: dropped' "$WORK/target.out" || true; }
folders() { find "$WORK/tmp" -mindepth 1 -maxdepth 1 | wc -l; }

# One row onto the target (the drop target sits at 600,300, 200x150).
drag_to 690 370
wait_for 10 grep -qx 'target: dropped 1' "$WORK/target.out" || fail "nothing was dropped"
expect_view "drag out: 1 dropped"
cmp "$WORK/in/hello.txt" "$WORK/out/HELLO.TXT" || fail "the dropped bytes differ"
[ "$(folders)" = 1 ] || fail "the dropped files' folder is gone already"
[ "$(stat -c %a "$WORK"/tmp/veltor-drag-*)" = 700 ] || fail "the folder is not private"

# Both rows at once.
rm "$WORK/out/HELLO.TXT"
keys "$MAIN" ctrl+a
expect_view "row: BLOB|BIN|024|icon 2|data 1|selected"
drag_to 690 370
wait_for 10 grep -qx 'target: dropped 2' "$WORK/target.out" || fail "the two rows were not dropped"
expect_view "drag out: 2 dropped"
cmp "$WORK/in/hello.txt" "$WORK/out/HELLO.TXT" || fail "HELLO.TXT differs"
cmp "$WORK/in/blob.bin" "$WORK/out/BLOB.BIN" || fail "BLOB.BIN differs"

# Released over our own list: refused, nothing imported, its folder goes.
before=$(folders)
drag_to 120 200
expect_view "drag out: 2 not dropped" "rows: 2" "status: 2 files, 46/707 sec (S)"
[ "$(drops)" = 2 ] || fail "the target got a drop it should not"
[ "$(folders)" = "$before" ] || fail "the refused drag left its folder"
sleep 0.5  # an import would ask about the name clash by now
window_gone 'Import warning' || fail "our own files were imported"

keys "$MAIN" Escape
expect_exit 0
[ "$(folders)" = 0 ] || fail "temporary folders left: $(ls "$WORK/tmp")"
echo "PASS"
