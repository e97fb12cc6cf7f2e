#!/usr/bin/env bash
# Genuine MyDOS 4.53, run in the atari800 emulator, writes files onto images
# that veltor-cli made, one of each format, in drive 2: a new file, and one
# over an empty file. Afterwards check is clean and every file reads back.
#   mydos_writes.sh VELTOR_CLI WORK_DIR SHARED_DIR
# The emulator is built from the shared source into WORK_DIR once. Exit 77
# (skipped) when the shared folder or a build tool is missing.
set -euo pipefail
cli=$1 work=$2 shared=$3
here=$(cd "$(dirname "$0")" && pwd)

skip() {
  echo "SKIPPED: $*"
  exit 77
}
fail() {
  echo "FAILED: $*"
  exit 1
}

tarball=$shared/tools/atari800-src.tar.gz
mydos=$shared/fixtures/realdos/MYDOS453.ATR
[ -f "$tarball" ] || skip "no emulator source at $tarball"
[ -f "$mydos" ] || skip "no MyDOS disk at $mydos"
for tool in ca65 ld65 autoconf automake make flock timeout cmp; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done

emu=$work/atari800/src/atari800
mkdir -p "$work"
(
  # One build per build folder, even when tests run in parallel.
  flock 9
  if [ ! -x "$emu" ]; then
    rm -rf "$work/atari800"
    tar xzf "$tarball" -C "$work"
    (cd "$work/atari800" && ./autogen.sh && ./configure --target=default --with-video=no \
      --with-sound=no --without-readline && make -j4) >"$work/atari800-build.log" 2>&1 ||
      fail "the emulator doesn't build; see $work/atari800-build.log"
  fi
) 9>"$work/atari800.lock"

tmp=$(mktemp -d "${TMPDIR:-/tmp}/veltor-realdos-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"

# No ROM paths: the emulator's own OS.
printf 'Atari 800 Emulator, Version 7.1.2\nMACHINE_TYPE=Atari XL/XE\nRAM_SIZE=64\n' >emu.cfg
ca65 "$here/writer.s" -o writer.o
# MyDOS runs D1:*.AR0 at boot.
ld65 -C "$here/writer.cfg" writer.o -o autorun.ar0
cp "$mydos" d1.atr
chmod u+w d1.atr
"$cli" d1.atr put autorun.ar0 >/dev/null

bytes() {  # bytes FIRST LAST: the bytes FIRST..LAST
  local i
  for ((i = $1; i <= $2; i++)); do printf "\\$(printf %03o "$i")"; done
}
{ bytes 0 255; bytes 0 63; } >test.expected
bytes 0 9 >empty.expected
head -c 5000 "$cli" >keep.bin
: >empty.dat
# On the large volume MyDOS has to write above sector 1023, where only
# 16-bit links reach.
head -c 300000 "$cli" >low.bin

run_case() {  # run_case FORMAT [NEW OPTIONS...]
  local name=$1
  shift
  rm -f d2.atr
  "$cli" new d2.atr "$@" >/dev/null
  "$cli" d2.atr put keep.bin >/dev/null
  [ "$name" = big ] && "$cli" d2.atr put low.bin >/dev/null
  "$cli" d2.atr put empty.dat >/dev/null
  local out
  out=$(printf 'M 0600\nQUIT\n' | timeout 60 "$emu" -config emu.cfg -xl -nobasic -turbo -bbrk \
    d1.atr d2.atr 2>&1) || true
  # Status 1 (done) for each open, write and close, then the marker.
  grep -q '^> 0600: 01 01 01 01 01 01 A5' <<<"$out" ||
    fail "$name: MyDOS didn't write both files: $(grep '0600:' <<<"$out" || echo "no status")"
  "$cli" d2.atr check >check.out || fail "$name: check after MyDOS wrote: $(cat check.out)"
  "$cli" d2.atr get TEST.DAT - | cmp -s - test.expected || fail "$name: TEST.DAT differs"
  "$cli" d2.atr get EMPTY.DAT - | cmp -s - empty.expected || fail "$name: EMPTY.DAT differs"
  "$cli" d2.atr get KEEP.BIN - | cmp -s - keep.bin || fail "$name: KEEP.BIN changed"
  if [ "$name" = big ]; then
    "$cli" d2.atr get LOW.BIN - | cmp -s - low.bin || fail "$name: LOW.BIN changed"
  fi
  echo "$name: MyDOS wrote TEST.DAT and EMPTY.DAT; $(tail -n 1 check.out)"
}

run_case sd --format sd
run_case ed --format ed
run_case dd --format dd
run_case big --format big --sectors 2880
