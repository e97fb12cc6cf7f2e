# Escape ends the run with status 0 after the shutdown steps: the temporary
# copy of the last file action is removed. Enter on the list opens a row.
source "$(dirname "$0")/lib.sh" "$1"

# The program finds veltor.cfg beside itself: a copy of it with a rule that
# hands text files to /bin/true, so no viewer is started.
mkdir "$WORK/prog"
cp "$APP" "$WORK/prog/veltor"
printf 'TXT:TXT|$.txt|/bin/true\n' >"$WORK/prog/veltor.cfg"
"$BIN/make-sample" "$WORK/disk.atr"

start_app_with "$WORK/prog/veltor" "$WORK/disk.atr"
wait_for 10 grep -qx 'veltor: ready' "$WORK/stdout" || fail "the window did not appear"
MAIN=$(find_window disk.atr) || fail "no main window"
expect_view "row: README|TXT|001|icon 5|data 0"

# Tab from the About button to the list, Home selects the first row (README.TXT),
# Enter opens it.
keys "$MAIN" Tab Home Return
temp="$WORK/tmp/VELTOR_TEMPFILE_README.TXT.txt"
wait_for 5 test -f "$temp" || fail "Enter on the list made no temporary copy"
[ -n "$(head -c 5 "$temp")" ] || fail "the temporary copy is empty"

keys "$MAIN" Escape
expect_exit 0
[ ! -e "$temp" ] || fail "the temporary copy was left behind"
echo "PASS"
