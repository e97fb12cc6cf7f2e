# Every question of the window, closed without a button: Escape, the title
# bar's close button or Alt+F4 gives the answer that changes nothing (No on
# Yes/No, Cancel on Yes/No/Cancel and OK/Cancel), and the image keeps every
# byte. Runs under a window manager, which draws the close button and owns
# Alt+F4. questions.sh BIN GROUP: the rows of one group (entries, transfers),
# so that the groups run side by side.
source "$(dirname "$0")/lib.sh" "$1"
GROUP=$2
start_window_manager

# The sample disk: README.TXT HELLO.BAS GAME.XEX CHARSET.FNT PICTURE.MIC
# TUNE.SAP NOTES.DOC and GAMES (two files inside). NOTES.DOC's one sector
# names file 5 in its link, not 6: its export asks about the index.
"$BIN/make-sample" "$WORK/disk.atr"
dir_entry=$((16 + 384 + (361 - 4) * 128))
notes=$(od -An -tu2 -j $((dir_entry + 6 * 16 + 3)) -N2 "$WORK/disk.atr" | tr -d ' ')
printf '\x14' | dd of="$WORK/disk.atr" bs=1 seek=$((16 + 384 + (notes - 4) * 128 + 125)) \
  conv=notrunc status=none
mkdir "$WORK/in" "$WORK/out"
printf 'new\n' >"$WORK/in/new.txt"
printf 'readme\n' >"$WORK/in/README.TXT"
export VELTOR_BOX_LOG="$WORK/boxes"

# --- how each question is opened ---

# The list has the focus from the first row on; HOME, END, Up and Down
# then select a row.
select_rows() { keys "$MAIN" "$@"; }
answer_box() {  # answer_box CAPTION KEY: answers a box on the way
  local box
  box=$(find_window "$1") || fail "no box '$1'"
  xdotool windowactivate --sync "$box" 2>/dev/null || true
  xdotool key "$2"
  wait_for 5 bash -c "! xdotool getwindowname $box >/dev/null 2>&1" || fail "'$1' stayed"
}
ask_delete_one() { select_rows Home Delete; }
ask_delete_all() { select_rows ctrl+a Delete; }
ask_delete_failed() {  # GAMES isn't empty
  select_rows End Delete
  answer_box Delete Return
}
ask_rename_clash() {  # HELLO.BAS onto README.TXT
  select_rows Home Down alt+r
  find_window 'Rename Atari file' >/dev/null || fail "no rename dialog"
  xdotool key ctrl+a
  xdotool type README
  xdotool key Tab ctrl+a
  xdotool type TXT
  xdotool key Return
}
close_name_dialog() {  # after a declined clash the dialog comes back
  answer_box 'Rename Atari file' Escape
}
ask_protect() {
  local at
  at=$(sed -n 's/^lamp at: //p' "$WORK/view")
  xdotool mousemove --window "$MAIN" ${at% *} ${at#* } click 1
}
drop_files() {  # drop_files FILE...: dragged from another program onto the list
  "$BIN/veltor_drag_source" "$@" >"$WORK/drag.out" 2>&1 &
  local drag=$!
  OTHER_PIDS+=($drag)
  wait_for 10 grep -qx 'drag: ready' "$WORK/drag.out" || fail "the drag source did not start"
  local source X Y SCREEN WINDOW from_x from_y to_x to_y i
  source=$(find_window 'drag source') || fail "no drag source window"
  xdotool mousemove --window "$MAIN" 100 100
  eval "$(xdotool getmouselocation --shell)"
  to_x=$X to_y=$Y
  xdotool mousemove --window "$source" 60 60
  eval "$(xdotool getmouselocation --shell)"
  from_x=$X from_y=$Y
  xdotool mousedown 1
  for i in 1 2 3 4 5 6 7 8; do
    xdotool mousemove $((from_x + (to_x - from_x) * i / 8)) $((from_y + (to_y - from_y) * i / 8))
    sleep 0.05
  done
  sleep 0.2
  xdotool mouseup 1
  wait_for 10 grep -q '^drag: done' "$WORK/drag.out" || fail "the drag did not end"
  kill "$drag"
}
ask_import_continue() {  # the first file can't be opened
  drop_files "$WORK/in/missing.txt" "$WORK/in/new.txt"
  answer_box Error Return
}
ask_import_replace() { drop_files "$WORK/in/README.TXT"; }
save_as() {  # save_as PATH: the name into the save dialog, then Save
  local save
  save=$(find_window 'Export file\(s\) from Atari disk') || fail "no save dialog"
  xdotool key ctrl+a
  xdotool type --delay 5 "$1"
  xdotool key Return
  wait_for 10 window_gone 'Export file\(s\) from Atari disk' || fail "the save dialog stayed"
}
ask_export_each() {  # asked once the first file is out
  select_rows ctrl+a alt+e
  save_as "$WORK/out/first.txt"
}
ask_export_continue() {  # the save dialog cancelled, more files to go
  select_rows ctrl+a alt+e
  answer_box 'Export file\(s\) from Atari disk' Escape
}
ask_wrong_index() {
  select_rows End Up alt+e
  save_as "$WORK/out/notes.doc"
}
no_more_save_dialogs() {
  sleep 0.5
  window_gone 'Export file\(s\) from Atari disk' || fail "the export went on"
}
close_save_error() { answer_box Error Return; }

# --- the table ---
# group | question | opened by | box caption | closed by | answer | then
ROWS=(
  "entries|delete one|ask_delete_one|Delete|Escape|No|"
  "entries|delete all|ask_delete_all|Delete|close-button|No|"
  "entries|delete failed|ask_delete_failed|Error|Escape|No|"
  "entries|rename clash|ask_rename_clash|Rename warning|alt+F4|No|close_name_dialog"
  "entries|write protect|ask_protect|Readonly switch|Escape|Cancel|"
  "transfers|import error, continue?|ask_import_continue|Error|Escape|No|"
  "transfers|import replace|ask_import_replace|Import warning|Escape|Cancel|"
  "transfers|export, ask for each?|ask_export_each|Export|Escape|Cancel|no_more_save_dialogs"
  "transfers|continue exporting|ask_export_continue|Export|Escape|No|no_more_save_dialogs"
  "transfers|wrong directory index|ask_wrong_index|Warning|Escape|No|close_save_error"
)

start_app "$WORK/disk.atr"
expect_view "rows: 8"
keys "$MAIN" Tab
for row in "${ROWS[@]}"; do
  IFS='|' read -r group what open caption how answer after <<<"$row"
  [ "$group" = "$GROUP" ] || continue
  cp "$WORK/disk.atr" "$WORK/before.atr"
  : >"$WORK/boxes"
  $open
  box=$(find_window "$caption") || fail "$what: no box '$caption'"
  close_window "$box" "$how"
  wait_for 5 bash -c "! xdotool getwindowname $box >/dev/null 2>&1" ||
    fail "$what: $how left the box open"
  grep -qxF "$caption: $answer" "$WORK/boxes" ||
    fail "$what: $how did not answer $answer: $(tr '\n' ';' <"$WORK/boxes")"
  [ -z "$after" ] || $after
  cmp -s "$WORK/before.atr" "$WORK/disk.atr" || fail "$what: the image changed"
done

if [ "$GROUP" = entries ]; then
  # The start-up question on a VTOC that counts more sectors than the image
  # holds: No ends the run, before any window.
  keys "$MAIN" Escape
  expect_exit 0
  printf '\xd0\x07' | dd of="$WORK/disk.atr" bs=1 seek=$((16 + 384 + (360 - 4) * 128 + 1)) \
    conv=notrunc status=none
  cp "$WORK/disk.atr" "$WORK/before.atr"
  : >"$WORK/boxes"
  start_app_with "$APP" "$WORK/disk.atr"
  box=$(find_window Warning) || fail "bad sector count: no question"
  close_window "$box" Escape
  expect_exit 1
  grep -qxF "Warning: No" "$WORK/boxes" || fail "bad sector count: not answered No"
  cmp -s "$WORK/before.atr" "$WORK/disk.atr" || fail "bad sector count: the image changed"
else
  keys "$MAIN" Escape
  expect_exit 0
fi
echo "PASS"
