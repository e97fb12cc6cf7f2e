# SIGTERM, SIGHUP and SIGINT end the run as the close box does: status 0,
# the temporary copy of the last file action removed. A box that is open
# then ends as if cancelled, and its command changes nothing.
source "$(dirname "$0")/lib.sh" "$1"

# veltor.cfg beside a copy of the program hands text files to /bin/true.
mkdir "$WORK/prog"
cp "$APP" "$WORK/prog/veltor"
printf 'TXT:TXT|$.txt|/bin/true\n' >"$WORK/prog/veltor.cfg"
"$BIN/make-sample" "$WORK/disk.atr"
cp "$WORK/disk.atr" "$WORK/before.atr"
temp="$WORK/tmp/VELTOR_TEMPFILE_README.TXT.txt"

# Started with default dispositions: a background job of a script would
# otherwise inherit SIGINT ignored, and an ignored signal stays ignored.
start_signalled() {
  start_app_with env --default-signal=TERM,HUP,INT "$WORK/prog/veltor" "$WORK/disk.atr"
  wait_for 10 grep -qx 'veltor: ready' "$WORK/stdout" || fail "the window did not appear"
  MAIN=$(find_window disk.atr) || fail "no main window"
  expect_view "row: README|TXT|001|icon 5|data 0"
}

for signal in TERM HUP INT; do
  start_signalled
  keys "$MAIN" Tab Home Return
  wait_for 5 test -f "$temp" || fail "SIG$signal: Enter on the list made no temporary copy"
  kill -s "$signal" "$APP_PID"
  expect_exit 0
  [ ! -e "$temp" ] || fail "SIG$signal: the temporary copy was left behind"
done

# The Delete question is open when the signal comes: no file is deleted.
start_signalled
keys "$MAIN" Tab Home Delete
question=$(find_window Delete) || fail "Delete did not ask"
kill -s TERM "$APP_PID"
expect_exit 0
cmp -s "$WORK/disk.atr" "$WORK/before.atr" || fail "the image changed after the question ended"
# Started under nohup: SIGHUP stays ignored and the window stays; SIGTERM
# still ends the run.
start_app_with env --default-signal=TERM,INT --ignore-signal=HUP "$WORK/prog/veltor" \
  "$WORK/disk.atr"
wait_for 10 grep -qx 'veltor: ready' "$WORK/stdout" || fail "the window did not appear"
kill -s HUP "$APP_PID"
sleep 1
kill -0 "$APP_PID" 2>/dev/null || fail "an ignored SIGHUP ended the run"
find_window disk.atr >/dev/null || fail "the window went away after an ignored SIGHUP"
kill -s TERM "$APP_PID"
expect_exit 0
echo "PASS"
