# A SpartaDOS volume in the window: its rows (directories with their
# picture, ".." to go up), the status text with its mark, a directory
# entered by Enter and left by Backspace, the bitmap dump and the disk map
# of Ctrl+Shift+X. VELTOR_GUI_SHOTS names a folder
# for a screenshot of each view.
source "$(dirname "$0")/lib.sh" "$1"

image=$WORK/sparta.atr
head -c 600 /dev/zero | tr '\0' 'r' >"$WORK/readme.txt"
head -c 3000 /dev/zero | tr '\0' 'p' >"$WORK/pac.com"
"$BIN/veltor-cli" new "$image" --format sparta-dd >/dev/null
"$BIN/veltor-cli" "$image" mkdir GAMES >/dev/null
"$BIN/veltor-cli" "$image" put --as README.TXT "$WORK/readme.txt" >/dev/null
"$BIN/veltor-cli" "$image" put --dir GAMES --as PAC.COM "$WORK/pac.com" >/dev/null

start_app "$image"
# A directory: its map and one data sector; README.TXT: a map and 3 data sectors.
expect_view "caption: sparta.atr" \
  "buttons: rename delete mkdir import" \
  "rows: 2" \
  "row: GAMES||002|icon 11|data 1" \
  "row: README|TXT|004|icon 5|data 2"
grep -qx 'status: 2 files, [0-9]*/720 sec (D/SP)' "$WORK/view" || fail "no SpartaDOS status text"
shot sparta-root

# Enter on the first row goes into GAMES; ".." leads back up.
keys "$MAIN" Tab Home Return
expect_view "caption: sparta.atr | GAMES/" "rows: 2" "row: PAC|COM|013|icon 1|data 1"
grep -q '^row: \.\.||[0-9]*|icon 12|data -1' "$WORK/view" || fail "no .. row"
shot sparta-games
keys "$MAIN" BackSpace
expect_view "caption: sparta.atr" "row: README|TXT|004|icon 5|data 2"

# Ctrl+Shift+X: the bitmap dump beside the disk map; Return closes it.
keys "$MAIN" ctrl+shift+x
vtoc=$(find_window VTOC) || fail "no VTOC box"
shot sparta-map
keys "$vtoc" Return
wait_for 5 window_gone VTOC || fail "Return did not close the VTOC box"

keys "$MAIN" Escape
expect_exit 0
echo "PASS"
