# The window opens on an image with its rows, status, caption and lamp; a
# run without an image shows only About & Settings and ends with status 1;
# an image that cannot be opened ends with status 1 before any window.
source "$(dirname "$0")/lib.sh" "$1"

# An image written by another tool, when the shared fixtures are there.
fixture=${VELTOR_SHARED_FIXTURES:-}/dos_sd_test1.atr
if [ -f "$fixture" ]; then
  cp "$fixture" "$WORK/disk.atr"
  chmod u+w "$WORK/disk.atr"
  start_app "$WORK/disk.atr"
  # Five DAT files (type SPC, picture 10) in slots 0-4; the VTOC counts 707
  # sectors with 655 free, so 52 are in use.
  expect_view "caption: disk.atr" \
    "status: 5 files, 52/707 sec (S)" \
    "buttons: rename delete mkdir import" \
    "lamp: plain" \
    "rows: 5" \
    "row: A128|DAT|002|icon 10|data 0" \
    "row: A256|DAT|003|icon 10|data 1" \
    "row: A512|DAT|005|icon 10|data 2" \
    "row: A1024|DAT|009|icon 10|data 3" \
    "row: A4096|DAT|033|icon 10|data 4"
else
  echo "note: shared fixture $fixture is missing; using the sample image"
  "$BIN/make-sample" "$WORK/disk.atr"
  start_app "$WORK/disk.atr"
  expect_view "caption: disk.atr" "buttons: rename delete mkdir import" "lamp: plain" \
    "row: README|TXT|001|icon 5|data 0"
fi
keys "$MAIN" Escape
expect_exit 0

# An image whose name isn't UTF-8 (Latin-1 "caf\xe9.atr") opens by its bytes;
# the caption shows the name as Latin-1.
latin1=$(printf 'caf\351.atr')
"$BIN/make-sample" "$WORK/$latin1"
start_app_with "$APP" "$WORK/$latin1"
wait_for 10 grep -qx 'veltor: ready' "$WORK/stdout" || fail "the window did not appear"
expect_view "caption: $(printf 'caf\303\251.atr')" "row: README|TXT|001|icon 5|data 0"
MAIN=$(xdotool search --onlyvisible --pid "$APP_PID" | head -n 1)
keys "$MAIN" Escape
expect_exit 0

# The image argument is taken exactly as given: a quote and spaces are part
# of the name (a command line rebuilt from it would name "ab c.atr").
"$BIN/make-sample" "$WORK/a\"b c.atr"
start_app_with "$APP" "$WORK/a\"b c.atr"
wait_for 10 grep -qx 'veltor: ready' "$WORK/stdout" || fail "no window for a name with a quote"
wait_for 5 test -s "$WORK/view" || fail "no view description"
expect_view 'caption: a"b c.atr' "row: README|TXT|001|icon 5|data 0"
keys "$(xdotool search --onlyvisible --class veltor | head -n 1)" Escape
expect_exit 0

# No image: the About & Settings dialog (no title), never the main window.
# The focus starts on OK; Tab reaches "Register now!" (nothing is registered
# yet, so "Unregistration!" is disabled), Space registers VELTOR for this
# user (in the test's XDG folders). The focus is back on OK then; Tab passes
# "Unregistration!" to the check box, Space ticks it, and OK stores the
# setting in the settings file.
start_app_with "$APP"
wait_for 10 bash -c "xdotool search --onlyvisible --class veltor >/dev/null" || fail "no dialog"
about=$(xdotool search --onlyvisible --class veltor | head -n 1)
[ -z "$(xdotool getwindowname "$about")" ] || fail "About & Settings has a title"
keys "$about" Tab space
wait_for 10 test -f "$WORK/data/applications/veltor.desktop" || fail "Register wrote no desktop entry"
wait_for 10 grep -q 'application/x-atari-disk-image=veltor.desktop' "$WORK/config/mimeapps.list" ||
  fail "Register made VELTOR no default"
keys "$about" Tab Tab space shift+Tab shift+Tab Return
expect_exit 1
grep -q 'veltor: ready' "$WORK/stdout" && fail "the main window was shown"
grep -qx 'solid-delete = 1' "$WORK/config/veltor/settings.conf" 2>/dev/null ||
  fail "the solid-delete setting was not stored"

# An image that is not there: the error box, then status 1, no window.
start_app_with "$APP" "$WORK/missing.atr"
wait_for 10 bash -c "xdotool search --onlyvisible --class veltor >/dev/null" || fail "no error box"
box=$(xdotool search --onlyvisible --class veltor | head -n 1)
keys "$box" Return
expect_exit 1
grep -q 'veltor: ready' "$WORK/stdout" && fail "the main window was shown"
echo "PASS"
