# Helpers of the GUI smoke tests; each test script sources this file with
# the build's bin folder as its argument and runs under xvfb_run.sh.
#
# The program under test is started with VELTOR_READY_LINE (it prints
# "veltor: ready" once its window is painted) and VELTOR_VIEW_DUMP (it keeps
# a text file with its caption, status, button states and rows up to date).
# Without a window manager the X server gives the keys to the window under
# the pointer, so every key goes through `keys WINDOW ...`, which points at
# the window first.
set -euo pipefail
BIN=$1
APP=$BIN/veltor
WORK=$(mktemp -d "${TMPDIR:-/tmp}/veltor-gui.XXXXXX")
mkdir -p "$WORK/tmp" "$WORK/config"
APP_PID=
OTHER_PIDS=()

cleanup() {
  local status=$?
  for pid in $APP_PID "${OTHER_PIDS[@]}"; do
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$WORK"
  exit $status
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  if [ -f "$WORK/view" ]; then echo "--- view:" >&2; cat "$WORK/view" >&2; fi
  if [ -f "$WORK/stderr" ]; then echo "--- stderr:" >&2; tail -n 20 "$WORK/stderr" >&2; fi
  exit 1
}

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# wait_for SECONDS COMMAND...: true once COMMAND succeeds, polled every 50 ms.
wait_for() {
  local limit=$(( $(now_ms) + $1 * 1000 ))
  shift
  until "$@"; do
    [ "$(now_ms)" -lt "$limit" ] || return 1
    sleep 0.05
  done
}

# start_app [PROGRAM] ARGS...: starts the program and waits for its window.
start_app_with() {
  local program=$1
  shift
  rm -f "$WORK/view" "$WORK/stdout"
  VELTOR_READY_LINE=1 VELTOR_VIEW_DUMP="$WORK/view" TMP="$WORK/tmp" \
    XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data" "$program" "$@" >"$WORK/stdout" 2>"$WORK/stderr" &
  APP_PID=$!
}
start_app() {
  start_app_with "$APP" "$@"
  wait_for 10 grep -qx 'veltor: ready' "$WORK/stdout" || fail "the window did not appear"
  wait_for 5 test -s "$WORK/view" || fail "no view description"
  MAIN=$(find_window "$(basename "$1")") || fail "no main window titled $(basename "$1")"
}

# expect_exit STATUS: the program ends by itself within 10 s with STATUS.
# (Runs in this shell: only the shell that started the program can wait
# for it.)
expect_exit() {
  local status=0 i
  for i in $(seq 200); do
    kill -0 "$APP_PID" 2>/dev/null || break
    sleep 0.05
  done
  kill -0 "$APP_PID" 2>/dev/null && fail "the program did not end"
  wait "$APP_PID" || status=$?
  APP_PID=
  if grep -q 'wx assertion failed' "$WORK/stderr"; then fail "wx assertions: see stderr"; fi
  [ "$status" = "$1" ] || fail "the program ended with status $status, not $1"
}

view_has() { grep -qxF -- "$1" "$WORK/view"; }
# expect_view LINE...: waits until the description holds every LINE.
expect_view() {
  local line
  for line in "$@"; do
    wait_for 5 view_has "$line" || fail "the window does not show: $line"
  done
}
# shot NAME: a screenshot of the screen when VELTOR_GUI_SHOTS names a folder.
shot() {
  if [ -n "${VELTOR_GUI_SHOTS:-}" ]; then
    mkdir -p "$VELTOR_GUI_SHOTS"
    import -window root "$VELTOR_GUI_SHOTS/$1.png"
  fi
}
rows_in_view() { grep -c '^row: ' "$WORK/view" || true; }

# find_window TITLE: the id of the visible window of that exact title.
find_window() {
  local id
  wait_for 10 bash -c "xdotool search --onlyvisible --name '^$1\$' >/dev/null 2>&1" || return 1
  id=$(xdotool search --onlyvisible --name "^$1\$" | tail -n 1)
  echo "$id"
}
window_gone() { ! xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; }

# keys WINDOW KEY...: points at WINDOW, then types each key (xdotool names).
keys() {
  local window=$1
  shift
  xdotool mousemove --window "$window" 3 3
  sleep 0.1
  local k
  for k in "$@"; do
    xdotool key "$k"
    sleep 0.05
  done
}

# start_window_manager: openbox on this display, for the tests that need a
# title bar and the window manager's keys. It is sealed off from the user's
# and the system's settings: its own configuration, HOME and XDG folders in
# $WORK. Alt+F4 and a click on the close button close a window. A machine
# without openbox skips the test (status 77).
start_window_manager() {
  command -v openbox >/dev/null 2>&1 || { echo "SKIP: openbox is not installed"; exit 77; }
  mkdir -p "$WORK/wm/home" "$WORK/wm/config" "$WORK/wm/cache" "$WORK/wm/data"
  printf '<openbox_menu xmlns="http://openbox.org/3.4/menu"/>\n' >"$WORK/wm/menu.xml"
  cat >"$WORK/wm/rc.xml" <<XML
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <theme><name>Clearlooks</name><titleLayout>NLIMC</titleLayout></theme>
  <menu><file>$WORK/wm/menu.xml</file></menu>
  <keyboard><keybind key="A-F4"><action name="Close"/></keybind></keyboard>
  <mouse>
    <context name="Close">
      <mousebind button="Left" action="Press">
        <action name="Focus"/><action name="Raise"/>
      </mousebind>
      <mousebind button="Left" action="Click"><action name="Close"/></mousebind>
    </context>
  </mouse>
</openbox_config>
XML
  HOME="$WORK/wm/home" XDG_CONFIG_HOME="$WORK/wm/config" XDG_CONFIG_DIRS="$WORK/wm/config" \
    XDG_CACHE_HOME="$WORK/wm/cache" XDG_DATA_HOME="$WORK/wm/data" \
    openbox --sm-disable --config-file "$WORK/wm/rc.xml" --startup "touch $WORK/wm/ready" \
    >"$WORK/wm/log" 2>&1 &
  OTHER_PIDS+=($!)
  wait_for 10 test -e "$WORK/wm/ready" || fail "the window manager did not start"
}

# close_window WINDOW HOW: Escape, alt+F4 (the window manager's key) or
# close-button (a click on the title bar's close button, at the right end
# of the theme's title bar above the window).
close_window() {
  local window=$1 how=$2 WIDTH HEIGHT X Y SCREEN
  case "$how" in
    Escape | alt+F4)
      # The box has the focus, as the user sees it (another program's
      # window may have been given it).
      xdotool windowactivate --sync "$window" 2>/dev/null || true
      xdotool key "$how"
      ;;
    close-button)
      eval "$(xdotool getwindowgeometry --shell "$window")"
      xdotool mousemove --window "$window" $((WIDTH - 10)) -10
      sleep 0.1
      xdotool click 1
      ;;
    *) fail "no way to close a window: $how" ;;
  esac
}
