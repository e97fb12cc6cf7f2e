# End to end: a host file dragged from another program (XDND) onto the
# window is imported; exported through the save dialog it comes back byte
# for byte; Delete removes it from the list.
source "$(dirname "$0")/lib.sh" "$1"

"$BIN/make-sample" "$WORK/disk.atr" 720x128 --empty
mkdir "$WORK/in" "$WORK/out"
seq 1 700 >"$WORK/in/hello.txt"  # 2591 bytes: 22 sectors of 125
size=$(stat -c %s "$WORK/in/hello.txt")

start_app "$WORK/disk.atr"
expect_view "rows: 0"

"$BIN/veltor_drag_source" "$WORK/in/hello.txt" >"$WORK/drag.out" 2>&1 &
OTHER_PIDS+=($!)
wait_for 10 grep -qx 'drag: ready' "$WORK/drag.out" || fail "the drag source did not start"
# Press on the source (at 600,300), move across to the list, release there.
xdotool mousemove 660 350
sleep 0.1
xdotool mousedown 1
for step in 640,340 600,320 500,280 400,240 300,200 200,160 120,140 100,140; do
  xdotool mousemove "${step%,*}" "${step#*,}"
  sleep 0.05
done
sleep 0.2
xdotool mouseup 1
wait_for 10 grep -q '^drag: done' "$WORK/drag.out" || fail "the drag did not end"
expect_view "rows: 1" "row: HELLO|TXT|022|icon 5|data 0"

# Export: select it, Alt+E, a full path into the save dialog's name field.
keys "$MAIN" ctrl+a alt+e
save=$(find_window 'Export file\(s\) from Atari disk') || fail "no save dialog"
keys "$save" ctrl+a
xdotool type --delay 5 "$WORK/out/back.txt"
xdotool key Return
wait_for 10 test -s "$WORK/out/back.txt" || fail "nothing was exported"
wait_for 5 bash -c "[ \$(stat -c %s '$WORK/out/back.txt') = $size ]" || fail "export incomplete"
cmp "$WORK/in/hello.txt" "$WORK/out/back.txt" || fail "the exported bytes differ"

keys "$MAIN" Delete
question=$(find_window Delete) || fail "Delete did not ask"
keys "$question" Return
expect_view "rows: 0" "status: 0 files, 0/707 sec (S)"

keys "$MAIN" Escape
expect_exit 0
echo "PASS"
