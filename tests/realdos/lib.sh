# What the real-DOS harnesses share: the emulator, built once per source and
# configure line, a run of the 6502 program (tests/realdos/runner.s) with a
# time limit, and the table of operations it works through. Sourced after
# the harness has set `work`, `shared`, `case`, `here` and `dos` (the DOS's
# name in messages) and defined boot_disk PROGRAM, which makes d1.atr boot
# the DOS and start PROGRAM, and may set the array emu_extra (more options
# for the emulator).

skip() {
  echo "SKIPPED: $*"
  exit 77
}
fail() {
  echo "FAILED: $case: $*"
  exit 1
}

tarball=$shared/tools/atari800-src.tar.gz
[ -f "$tarball" ] || skip "no emulator source at $tarball"
for needed in ca65 ld65 autoconf automake make flock timeout setsid sha256sum cmp od awk; do
  command -v "$needed" >/dev/null || skip "$needed is not installed"
done
tarball=$(cd "$(dirname "$tarball")" && pwd)/$(basename "$tarball")
mkdir -p "$work"
work=$(cd "$work" && pwd)

# --- the emulator, built once per source and configure line ---------------
configure=(--target=default --with-video=no --with-sound=no --without-readline)
emu=$work/atari800/src/atari800
key="$(sha256sum "$tarball" | cut -d' ' -f1) ${configure[*]}"
(
  # One build per build folder, even when tests run in parallel.
  flock 9
  if [ ! -x "$emu" ] || [ "$(cat "$work/atari800.stamp" 2>/dev/null)" != "$key" ]; then
    rm -rf "$work/atari800" "$work/atari800.stamp"
    tar xzf "$tarball" -C "$work"
    (cd "$work/atari800" && ./autogen.sh && ./configure "${configure[@]}" && make -j4) \
      >"$work/atari800-build.log" 2>&1 ||
      fail "the emulator doesn't build; see $work/atari800-build.log"
    echo "$key" >"$work/atari800.stamp"
  fi
) 9>"$work/atari800.lock"
[ "$case" = emulator ] && exit 0

tmp=$(mktemp -d "${TMPDIR:-/tmp}/veltor-realdos-XXXXXX")
group=
cleanup() {
  [ -n "$group" ] && kill -KILL -- "-$group" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
cd "$tmp"
img=d2.atr  # the image in drive 2
# No ROM paths: the emulator's own OS.
printf 'Atari 800 Emulator, Version 7.1.2\nMACHINE_TYPE=Atari XL/XE\nRAM_SIZE=64\n' >emu.cfg
printf 'M 0600\nQUIT\n' >monitor.in

# run_emulator LIMIT PROGRAM: boots the DOS from d1.atr (boot_disk makes it
# start PROGRAM, a binary load file) with $img in drive 2. The program stops
# at a BRK, where the monitor dumps page 6 into emu.out. Fails when it isn't
# done within LIMIT seconds; its process group is gone either way.
emu_extra=()
run_emulator() {
  local limit=$1 rc=0
  boot_disk "$2"
  # setsid: the run gets a process group of its own, which timeout signals
  # (TERM, then KILL) and which is killed again afterwards.
  setsid timeout -k 2 "$limit" "$emu" -config emu.cfg -xl -nobasic -turbo -bbrk "${emu_extra[@]}" \
    d1.atr "$img" <monitor.in >emu.out 2>&1 &
  group=$!
  wait "$group" || rc=$?
  kill -KILL -- "-$group" 2>/dev/null || true
  ran_group=$group
  group=
  if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then
    echo "TIMED OUT after ${limit} s: the program never reached its BRK" >timeout.txt
    return 1
  fi
  return 0
}

# page6: the 256 bytes the monitor dumped, as two hex digits each.
page6() {
  awk '{ sub(/^> /, "") } /^06[0-9A-F]0: / { for (i = 2; i <= 17; i++) print $i }' emu.out
}

# --- the operations of one run, in ops.inc for runner.s --------------
ops=() labels=() expect=() reads=() names=()
reset_ops() { ops=() labels=() expect=() reads=() names=(); }
# op write NAME LENGTH SEED [STATUSES] | op read NAME HOSTFILE |
# op delete|rename|mkdir NAME | op format "". STATUSES: the open/data/close statuses the
# write is to end with, when not "01 01 01" (the program stops after it).
op() {
  local kind=$1 name=$2 n=${#ops[@]}
  names+=("  n$n: .byte \"D2:$name\", \$9B")
  case $kind in
    write)
      ops+=("  .byte 1, <n$n, >n$n, <$3, >$3, ^$3, $4")
      expect+=("${5:-01 01 01}")
      ;;
    read)
      ops+=("  .byte 2, <n$n, >n$n, 0, 0, 0, 0")
      expect+=("01 88 01")
      reads+=("$3")
      ;;
    delete | rename | mkdir | format)
      local cmd
      case $kind in delete) cmd='$21' ;; rename) cmd='$20' ;; mkdir) cmd='$2A' ;; format) cmd='$FE' ;; esac
      ops+=("  .byte 3, <n$n, >n$n, 0, 0, 0, $cmd")
      expect+=("01 00 00")
      ;;
  esac
  labels+=("$kind D2:$name")
}

# checksum FILE: length (3 bytes, low first) and the two sums of runner.s.
checksum() {
  od -An -v -tu1 "$1" | awk '
    { for (i = 1; i <= NF; i++) { n++; s1 += $i; if (s1 > 255) s1 -= 255
                                  s2 += s1; if (s2 > 255) s2 -= 255 } }
    END { printf "%02X %02X %02X %02X %02X\n", n % 256, int(n / 256) % 256,
          int(n / 65536), s1, s2 }'
}

slice() {  # slice FILE OFFSET LENGTH: those bytes of FILE
  dd if="$1" bs=64K iflag=skip_bytes,count_bytes skip="$2" count="$3" status=none
}

# pattern LENGTH SEED: what runner.s writes for op write.
pattern() {
  while [ "$(stat -c %s pattern.bin 2>/dev/null || echo 0)" -lt $(($1 + 256)) ]; do
    if [ ! -s pattern.bin ]; then
      local i
      for ((i = 0; i < 256; i++)); do printf "\\$(printf %03o "$i")"; done >pattern.bin
    else
      cat pattern.bin pattern.bin >pattern.2 && mv pattern.2 pattern.bin
    fi
  done
  slice pattern.bin "$2" "$1"
}

# run_ops: assembles the operations, runs them, and fails naming the first
# operation whose status isn't the expected one.
run_ops() {
  {
    echo "ops:"
    printf '%s\n' "${ops[@]}"
    echo "  .byte 0"
    printf '%s\n' "${names[@]}"
  } >ops.inc
  # Page 6 holds 3 status bytes per operation from $0602, 5 per read from $0680.
  [ "${#ops[@]}" -le 42 ] && [ "${#reads[@]}" -le 25 ] || fail "too many operations for one run"
  ca65 -I . "$here/runner.s" -o runner.o
  ld65 -C "$here/runner.cfg" runner.o -o runner.xex
  run_emulator 30 runner.xex || fail "$(cat timeout.txt)"
  local bytes
  mapfile -t bytes < <(page6)
  [ "${#bytes[@]}" -eq 256 ] || fail "no memory dump from the monitor: $(tail -n 3 emu.out)"
  [ "${bytes[0]}" = A5 ] || fail "the program stopped before its end (no done marker)"
  local i got call
  for ((i = 0; i < ${#ops[@]}; i++)); do
    got="${bytes[2 + 3 * i]} ${bytes[3 + 3 * i]} ${bytes[4 + 3 * i]}"
    [ "$got" = "${expect[i]}" ] && continue
    read -ra got <<<"$got"
    read -ra want <<<"${expect[i]}"
    for call in 0 1 2; do
      [ "${got[call]}" = "${want[call]}" ] && continue
      fail "operation $i (${labels[i]}): $(cut -d' ' -f$((call + 1)) <<<'open data close') status" \
        "$((16#${got[call]})), expected $((16#${want[call]}))"
    done
  done
  local done=${#ops[@]}
  [ "${expect[done - 1]}" = "01 01 01" ] || [ "${labels[done - 1]%% *}" != write ] || done=$((done - 1))
  [ "$((16#${bytes[1]}))" -eq "$done" ] || fail "$((16#${bytes[1]})) operations done, expected $done"
  local k=0
  for ((i = 0; i < ${#ops[@]}; i++)); do
    [ "${labels[i]%% *}" = read ] || continue
    got="${bytes[128 + 5 * k]} ${bytes[129 + 5 * k]} ${bytes[130 + 5 * k]} ${bytes[131 + 5 * k]} ${bytes[132 + 5 * k]}"
    [ "$got" = "$(checksum "${reads[k]}")" ] ||
      fail "operation $i (${labels[i]}): $dos read length and sums $got, expected $(checksum "${reads[k]}")"
    k=$((k + 1))
  done
}

