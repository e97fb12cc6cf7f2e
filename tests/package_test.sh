#!/usr/bin/env bash
# The .deb of ./dev package, end to end: CPack builds it from the build tree,
# lintian finds no error in it, and the programs run from the unpacked tree
# (veltor under Xvfb), finding veltor.cfg in share/veltor. The man pages, the
# desktop entry, the AppStream metainfo, the icons, the machine-readable
# copyright and the bash completion are checked there too.
#   package_test.sh BUILD_DIR VERSION
set -euo pipefail
BUILD=$1
VERSION=$2
SOURCE=$(cd "$(dirname "$0")/.." && pwd)
WORK=$(mktemp -d "${TMPDIR:-/tmp}/veltor-package.XXXXXX")
APP_PID=
cleanup() {
  [ -n "$APP_PID" ] && kill -9 "$APP_PID" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$BUILD/CPackConfig.cmake" -G DEB -B "$WORK/pkg" >"$WORK/cpack.log" 2>&1 ||
  { cat "$WORK/cpack.log"; fail "cpack"; }
deb=$(ls "$WORK"/pkg/veltor_"$VERSION"_*.deb) || fail "no .deb"
depends=$(dpkg-deb -f "$deb" Depends)
case $depends in *libwxgtk3.2*) ;; *) fail "Depends has no wx library: $depends" ;; esac
# scan loads libcrypto itself (no other command maps it): the package names it.
case $depends in *libssl*) ;; *) fail "Depends has no libcrypto package: $depends" ;; esac
lintian --tag-display-limit 0 "$deb" >"$WORK/lintian.log" 2>&1 || true
if grep -q '^E:' "$WORK/lintian.log"; then cat "$WORK/lintian.log"; fail "lintian errors"; fi

root=$WORK/root
dpkg-deb -x "$deb" "$root"
for f in bin/veltor bin/veltor-cli share/veltor/veltor.cfg share/applications/veltor.desktop \
         share/mime/packages/veltor.xml share/man/man1/veltor.1.gz share/man/man1/veltor-cli.1.gz \
         share/bash-completion/completions/veltor-cli share/icons/hicolor/48x48/apps/veltor.png \
         share/icons/hicolor/scalable/apps/veltor.svg share/metainfo/org.example.veltor.metainfo.xml \
         share/doc/veltor/copyright; do
  [ -f "$root/usr/$f" ] || fail "missing /usr/$f"
done
if objdump -p "$root/usr/bin/veltor-cli" | grep -q 'NEEDED.*libcrypto'; then
  fail "veltor-cli links libcrypto at start"
fi
entry=$root/usr/share/applications/veltor.desktop
desktop-file-validate "$entry" || fail "desktop entry"
grep -qx 'Categories=Utility;Archiving;' "$entry" || fail "desktop entry categories"
grep -q '^Keywords=Atari;ATR;XFD;' "$entry" || fail "desktop entry keywords"
metainfo=$root/usr/share/metainfo/org.example.veltor.metainfo.xml
appstreamcli validate --no-net --strict "$metainfo" >"$WORK/appstream.log" 2>&1 ||
  { cat "$WORK/appstream.log"; fail "metainfo"; }
grep -q "<release version=\"$VERSION\"" "$metainfo" || fail "metainfo names no release $VERSION"
grep -q '<launchable type="desktop-id">veltor.desktop</launchable>' "$metainfo" ||
  fail "metainfo launches another entry"
# The scalable icon is the same picture as the PNGs drawn at 32 pixels and
# their enlargements.
for size in 32 64 128 256; do
  rsvg-convert -w "$size" -h "$size" "$root/usr/share/icons/hicolor/scalable/apps/veltor.svg" \
    -o "$WORK/svg.png" || fail "the SVG icon does not render"
  differ=$(compare -metric AE "$root/usr/share/icons/hicolor/${size}x${size}/apps/veltor.png" \
             "$WORK/svg.png" null: 2>&1) || true
  [ "$differ" = 0 ] || fail "the SVG icon at $size px differs in $differ pixels"
done
# The copyright file is machine-readable and carries the licence of LICENSE.
copyright=$root/usr/share/doc/veltor/copyright
head -n 1 "$copyright" |
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "copyright is not machine-readable"
grep -qx 'License: Expat' "$copyright" || fail "copyright names no licence"
sed -n '/^Permission/,$p' "$SOURCE/LICENSE" >"$WORK/licence.want"
sed -n '/^License: Expat$/,$p' "$copyright" | sed -n '/^ Permission/,$p' |
  sed 's/^ //; s/^\.$//' >"$WORK/licence.got"
diff "$WORK/licence.want" "$WORK/licence.got" || fail "copyright and LICENSE differ"
for page in veltor veltor-cli; do
  man --warnings -l "$root/usr/share/man/man1/$page.1.gz" 2>"$WORK/man.err" >/dev/null || fail "man $page"
  [ ! -s "$WORK/man.err" ] || { cat "$WORK/man.err"; fail "man $page warns"; }
done

# Installed, the package's files make VELTOR the type's default for every
# user (the install's trigger builds the cache built here).
update-desktop-database "$root/usr/share/applications" || fail "update-desktop-database"
mkdir "$WORK/home" "$WORK/etc"
default=$(env HOME="$WORK/home" XDG_DATA_HOME="$WORK/home/data" XDG_CONFIG_HOME="$WORK/home/config" \
            XDG_DATA_DIRS="$root/usr/share" XDG_CONFIG_DIRS="$WORK/etc" XDG_CURRENT_DESKTOP=GNOME \
            xdg-mime query default application/x-atari-disk-image)
[ "$default" = veltor.desktop ] || fail "the package's default handler: '$default'"

cli=$root/usr/bin/veltor-cli
[ "$("$cli" --version)" = "veltor-cli $VERSION" ] || fail "veltor-cli --version"
"$cli" --help >"$WORK/cli.help" || fail "veltor-cli --help"
grep -q '^usage: veltor-cli' "$WORK/cli.help" || fail "veltor-cli --help text"
"$cli" new "$WORK/disk.atr" --format sd >/dev/null || fail "veltor-cli new"
printf 'hello\n' >"$WORK/hello.txt"
"$cli" "$WORK/disk.atr" put "$WORK/hello.txt" >/dev/null || fail "veltor-cli put"
"$cli" "$WORK/disk.atr" ls | grep -q '^HELLO    TXT' || fail "veltor-cli ls"

gui=$root/usr/bin/veltor
[ "$("$gui" --version)" = "veltor $VERSION" ] || fail "veltor --version"
"$gui" --help >"$WORK/gui.help" || fail "veltor --help"
grep -q '^usage: veltor IMAGE' "$WORK/gui.help" || fail "veltor --help text"
# The window on the image: ready once painted, ended by SIGTERM like the
# close box (status 0). Its veltor.cfg is the one in share/veltor.
cat >"$WORK/run-gui.sh" <<'SCRIPT'
"$1" "$2" >"$3" 2>&1 &
pid=$!
for i in $(seq 200); do grep -q 'veltor: ready' "$3" && break; sleep 0.05; done
grep -q 'veltor: ready' "$3" || { kill -9 $pid; exit 3; }
kill -TERM $pid
wait $pid
SCRIPT
status=0
VELTOR_READY_LINE=1 XDG_CONFIG_HOME="$WORK/config" TMP="$WORK" NO_AT_BRIDGE=1 \
  GSETTINGS_BACKEND=memory timeout 30 xvfb-run -a -s '-screen 0 1280x1024x24 -nolisten tcp' \
  bash "$WORK/run-gui.sh" "$gui" "$WORK/disk.atr" "$WORK/gui.out" </dev/null || status=$?
[ "$status" = 0 ] || { cat "$WORK/gui.out"; fail "veltor from the package ended with $status"; }

# Completion: commands, then the options of the command typed.
complete_words() {
  bash -c 'source /usr/share/bash-completion/bash_completion
           source "$1"; shift
           COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
           COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
           _veltor_cli veltor-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
           printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "' \
    _ "$root/usr/share/bash-completion/completions/veltor-cli" "$@"
}
(cd "$WORK" && [ "$(complete_words veltor-cli disk.atr p)" = "pack protect put " ]) ||
  fail "command completion: $(cd "$WORK" && complete_words veltor-cli disk.atr p)"
(cd "$WORK" && [ "$(complete_words veltor-cli disk.atr put --r)" = "--read-only --replace " ]) ||
  fail "option completion: $(cd "$WORK" && complete_words veltor-cli disk.atr put --r)"
(cd "$WORK" && [ "$(complete_words veltor-cli ls di)" = "disk.atr " ]) ||
  fail "image completion: $(cd "$WORK" && complete_words veltor-cli ls di)"
(cd "$WORK" && [ "$(complete_words veltor-cli new x.atr --format e)" = "ed " ]) ||
  fail "value completion"
# Every command of --help, and each option its line names, is completed.
# (The commands section, and commands of a usage line of their own.)
{ sed -n '/Commands:$/,/^$/p' "$WORK/cli.help" |
    sed -n 's/^  \([a-z][a-z]*\) .*/\1/p; s/^  \([a-z][a-z]*\)$/\1/p'
  sed -n 's/^ *veltor-cli \([a-z][a-z]*\) .*/\1/p' "$WORK/cli.help"; } | sort -u >"$WORK/commands.help"
complete_words veltor-cli disk.atr "" | tr ' ' '\n' | grep -v '^$' | sort >"$WORK/commands.completed"
diff "$WORK/commands.help" "$WORK/commands.completed" || fail "completion and --help name other commands"
while read -r command; do
  options=$( (awk -v c="$command" '
      on && (/^  [a-z]/ || /^$/) { exit }
      $1 == c && /^  [a-z]/ { on = 1 }
      on' "$WORK/cli.help"; grep "^ *veltor-cli $command " "$WORK/cli.help") |
    grep -o -- '--[a-z-]*' | sort -u || true)
  for option in $options; do
    complete_words veltor-cli disk.atr "$command" "$option" | grep -qw -- "$option" ||
      fail "completion lacks $command $option"
  done
done <"$WORK/commands.help"
echo PASS
