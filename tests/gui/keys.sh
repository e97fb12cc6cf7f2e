# The accelerators of the main window: F5 reads the image again, Ctrl+A
# selects every row, Ctrl+Shift+X shows the VTOC box (Return closes it),
# Delete asks before it deletes, Ctrl+O opens another image through the
# file chooser.
source "$(dirname "$0")/lib.sh" "$1"

"$BIN/make-sample" "$WORK/disk.atr"
start_app "$WORK/disk.atr"
expect_view "row: README|TXT|001|icon 5|data 0"
rows=$(rows_in_view)

# Another program renames the first entry behind our back (bytes 5-12 of
# slot 0 of the root directory, sector 361); F5 shows the new name.
printf 'CHANGED ' | dd of="$WORK/disk.atr" bs=1 seek=$((16 + 384 + (361 - 4) * 128 + 5)) \
  conv=notrunc status=none
view_has "row: README|TXT|001|icon 5|data 0" || fail "the list changed without F5"
keys "$MAIN" F5
expect_view "row: CHANGED|TXT|001|icon 5|data 0"

keys "$MAIN" ctrl+a
wait_for 5 bash -c "[ \$(grep -c '|selected\$' '$WORK/view') = $rows ]" ||
  fail "Ctrl+A did not select all $rows rows"

keys "$MAIN" ctrl+shift+x
vtoc=$(find_window VTOC) || fail "no VTOC box"
keys "$vtoc" Return
wait_for 5 window_gone VTOC || fail "Return did not close the VTOC box"

# Delete with every row selected asks once; No keeps them all.
keys "$MAIN" Delete
question=$(find_window Delete) || fail "Delete did not ask"
keys "$question" alt+n
wait_for 5 window_gone Delete || fail "the question stayed"
expect_view "rows: $rows"

# Ctrl+O: the chooser, a path typed into it, the other image in the window.
"$BIN/make-sample" "$WORK/other.atr" --empty
keys "$MAIN" ctrl+o
chooser=$(find_window 'Open Atari disk image') || fail "Ctrl+O showed no file chooser"
# It starts in the folder of the open image.
keys "$chooser" ctrl+l
xdotool type --delay 20 other.atr
xdotool key Return
wait_for 5 window_gone 'Open Atari disk image' || fail "the chooser stayed"
expect_view "caption: other.atr" "rows: 0"

keys "$MAIN" Escape
expect_exit 0
echo "PASS"
