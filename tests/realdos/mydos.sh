#!/usr/bin/env bash
# Genuine MyDOS 4.53, in the atari800 emulator, reads and writes images that
# veltor-cli made or changed, in drive 2; veltor-cli then lists, exports and
# checks what MyDOS left.
#   mydos.sh VELTOR_CLI WORK_DIR SHARED_DIR CASE
# CASE: emulator (build it only), writes-sd, writes-dd, writes-big, reads-sd,
# reads-dd, reads-big, reads-xfd, mixed, formatted, dos25-ed, widest, fills, harness. The emulator is
# built from the shared source into WORK_DIR once per source tarball and
# configure line. Exit 77 (skipped) when the shared folder or a build tool is
# missing.
#
# Drive geometry: MyDOS needs no configuring for any image here. With the
# emulator's SIO patch (its disk shortcut, on by default) drive 2 answers the
# status command ($53) with the density of the mounted ATR: bit 5 set for
# 256-byte sectors (and bit 7 for 1040 sectors). MyDOS reads sector 1 at 128
# bytes, asks that status, and from then on transfers 256-byte sectors
# (sector 361 and up) on a double-density disk; it never asks for the PERCOM
# block ($4E). Without the patch (-nopatch, real serial transfers) the
# emulated drive answers the same and every case passes too. The volume's
# size it takes from the VTOC: byte 0 (the VTOC type: 2 for a DOS 2 disk, 3
# and up for one with 16-bit links and a bitmap over 360, 359, ...) and the
# total in bytes 1-2, so a large volume works once byte 0 is what MyDOS's own
# format writes. A DOS 2.5 disk it reads as DOS 2:
# only the bitmap in sector 360, sectors up to 719; its sectors 720-1023,
# mapped in sector 1024, MyDOS never uses (a layout, not a drive setting).
#
# Paths: MyDOS opens a file in a subdirectory as D2:DIR>NAME.EXT.
set -euo pipefail
cli=$1 work=$2 shared=$3 case=$4
here=$(cd "$(dirname "$0")" && pwd)
cli=$(cd "$(dirname "$cli")" && pwd)/$(basename "$cli")

dos=MyDOS
mydos=$shared/fixtures/realdos/MYDOS453.ATR
[ -f "$mydos" ] || { echo "SKIPPED: no MyDOS disk at $mydos"; exit 77; }
mydos=$(cd "$(dirname "$mydos")" && pwd)/$(basename "$mydos")
# MyDOS runs D1:*.AR0 at boot.
boot_disk() {
  cp "$mydos" d1.atr
  chmod u+w d1.atr
  "$cli" d1.atr put --as AUTORUN.AR0 "$1" >/dev/null
}
source "$here/lib.sh"

check_clean() {
  "$cli" "$img" check >check.out 2>&1 || fail "check after MyDOS: $(cat check.out)"
}
# same_file [--dir D] NAME HOSTFILE: VELTOR exports NAME byte for byte as HOSTFILE.
same_file() {
  local dir=()
  if [ "$1" = --dir ]; then dir=(--dir "$2"); shift 2; fi
  "$cli" "$img" get "${dir[@]}" "$1" got.bin >/dev/null 2>get.err || fail "get $1: $(cat get.err)"
  cmp -s got.bin "$2" || fail "$1 as VELTOR exports it differs from $2"
}
listed() {  # listed [--dir D] NAME...: each NAME is a row of ls
  local dir=()
  if [ "$1" = --dir ]; then dir=(--dir "$2"); shift 2; fi
  "$cli" "$img" ls "${dir[@]}" >ls.out 2>&1 || fail "ls: $(cat ls.out)"
  local n base ext
  for n in "$@"; do
    base=${n%%.*} ext=
    [[ $n == *.* ]] && ext=${n#*.}
    grep -Eq "^$base +${ext:+$ext +}[0-9]+" ls.out || fail "ls doesn't list $n: $(cat ls.out)"
  done
}

host() {  # host FILE LENGTH OFFSET: LENGTH bytes of the cli binary from OFFSET
  slice "$cli" "$3" "$2" >"$1"
  [ "$(stat -c %s "$1")" -eq "$2" ] || fail "the cli binary is too small for $1"
}

# prefix NAME SEED SECTORBYTES: NAME, which MyDOS wrote until the disk was
# full (162), holds a first part of its pattern, whole sectors of it.
prefix() {
  "$cli" "$img" get "$1" part.bin >/dev/null 2>get.err || fail "get $1: $(cat get.err)"
  local got
  got=$(stat -c %s part.bin)
  [ "$got" -gt 0 ] && [ $((got % $3)) -eq 0 ] || fail "$1 holds $got bytes, not whole sectors"
  pattern "$got" "$2" >expected.bin
  cmp -s part.bin expected.bin || fail "$1 as VELTOR exports it isn't what MyDOS wrote"
  part=$got
}

# --- the round trips ------------------------------------------------------
# writes SECTORBYTES FORMAT [NEW OPTIONS]: MyDOS writes files of every size
# class (one over an empty file VELTOR made), a subdirectory with a file,
# reads VELTOR's KEEP.BIN, and at last fills the disk; VELTOR lists and
# exports all byte for byte, check is clean with no free sector left.
writes() {
  local data=$1
  shift
  "$cli" new "$img" "$@" >/dev/null
  host keep.bin 5000 1
  : >empty.dat
  "$cli" "$img" put keep.bin empty.dat >/dev/null
  local files=(EMPTY.DAT:10:1 ZERO.DAT:0:2 ONE.DAT:$data:3 SEVERAL.DAT:$((5 * data + 17)):4)
  # On a large volume: a file that reaches above sector 1023 (16-bit links
  # only) and past the first 256-byte VTOC page (sectors 0-1967; 1968 and up
  # are mapped in sector 359).
  [ "$case" = writes-big ] && files+=(LARGE.DAT:$((1935 * data)):5)
  local f n len seed
  for f in "${files[@]}"; do
    IFS=: read -r n len seed <<<"$f"
    op write "$n" "$len" "$seed"
  done
  op mkdir SUB
  op write 'SUB>INNER.DAT' 700 6
  op read KEEP.BIN keep.bin
  op write FULL.DAT $((2000 * data)) 9 "01 A2 01"
  run_ops
  check_clean
  grep -q ' 0 free sectors: clean$' check.out || fail "MyDOS filled the disk, check says: $(cat check.out)"
  listed KEEP.BIN EMPTY.DAT ZERO.DAT ONE.DAT SEVERAL.DAT FULL.DAT SUB
  for f in "${files[@]}"; do
    IFS=: read -r n len seed <<<"$f"
    pattern "$len" "$seed" >expected.bin
    same_file "$n" expected.bin
  done
  pattern 700 6 >expected.bin
  same_file --dir SUB INNER.DAT expected.bin
  same_file KEEP.BIN keep.bin
  prefix FULL.DAT 9 "$data"
  echo "$case: MyDOS wrote ${#files[@]} files, SUB>INNER.DAT and FULL.DAT to the last" \
    "sector ($((part / data)) sectors); $(tail -n 1 check.out)"
}

# reads SECTORBYTES FORMAT [NEW OPTIONS]: VELTOR imports files of every size
# class, two empty ones among them, and a subdirectory with two files; MyDOS
# reads each by name and sums it, deletes two, renames one in each directory
# and writes one into VELTOR's subdirectory; check is clean and the rest
# export unchanged. On a large volume MyDOS also deletes a file that spans
# both VTOC pages.
reads() {
  local data=$1
  shift
  "$cli" new "$img" "$@" >/dev/null
  host zero.dat 0 1
  host gone.dat 0 1
  host one.dat "$data" 11
  host several.dat $((5 * data + 17)) 2001
  host delme.dat $((2 * data)) 9001
  host renme.dat 300 12001
  host inner.dat 900 15001
  host old.dat 1000 20001
  local keep=(ZERO.DAT:zero.dat ONE.DAT:one.dat SEVERAL.DAT:several.dat)
  "$cli" "$img" put zero.dat one.dat several.dat delme.dat gone.dat renme.dat >/dev/null
  "$cli" "$img" mkdir SUB >/dev/null
  "$cli" "$img" put --dir SUB inner.dat old.dat >/dev/null
  # Names as import makes them from host names: MyDOS opens an @ in a name,
  # and what --dos-names makes of a leading digit.
  host 'at@sign.dat' 200 25001
  host '1st-file.txt' 300 26001
  "$cli" "$img" put 'at@sign.dat' >/dev/null
  "$cli" "$img" put --dos-names '1st-file.txt' >/dev/null 2>&1
  keep+=(AT@SIGN.DAT:at@sign.dat A1STFILE.TXT:1st-file.txt)
  if [ "$case" = reads-big ]; then
    host large.dat $((1930 * data)) 30001
    "$cli" "$img" put large.dat >/dev/null
  fi
  local f
  for f in "${keep[@]}"; do op read "${f%%:*}" "${f#*:}"; done
  op read 'SUB>INNER.DAT' inner.dat
  op read 'SUB>OLD.DAT' old.dat
  op delete DELME.DAT
  op delete GONE.DAT
  op rename RENME.DAT,RENAMED.DAT
  op rename 'SUB>OLD.DAT,NEW.DAT'
  op read RENAMED.DAT renme.dat
  op read 'SUB>NEW.DAT' old.dat
  op write 'SUB>MYDOS.DAT' 400 9
  if [ "$case" = reads-big ]; then
    op read LARGE.DAT large.dat
    op delete LARGE.DAT
  fi
  run_ops
  check_clean
  listed ZERO.DAT ONE.DAT SEVERAL.DAT RENAMED.DAT SUB
  grep -Eq '^(DELME|GONE|RENME|LARGE) ' ls.out && fail "a deleted or renamed entry is still listed: $(cat ls.out)"
  listed --dir SUB INNER.DAT NEW.DAT MYDOS.DAT
  grep -q '^OLD ' ls.out && fail "SUB>OLD.DAT is still listed: $(cat ls.out)"
  for f in "${keep[@]}"; do same_file "${f%%:*}" "${f#*:}"; done
  same_file RENAMED.DAT renme.dat
  same_file --dir SUB INNER.DAT inner.dat
  same_file --dir SUB NEW.DAT old.dat
  pattern 400 9 >expected.bin
  same_file --dir SUB MYDOS.DAT expected.bin
  echo "$case: MyDOS read $((${#reads[@]})) files, deleted, renamed, wrote into SUB; $(tail -n 1 check.out)"
}

# dos25: VELTOR fills a DOS 2.5 disk past sector 719 (its upper sectors are
# mapped in sector 1024 only) and frees a gap below. MyDOS writes a file into
# the gap, then one larger than the gap: it reads the disk as DOS 2, so it
# stops with 162 (disk full) where sector 719 ends, leaving that file's first
# part. No sector may end up in two files, VELTOR's file above 719 stays.
# Then MyDOS deletes that file.
dos25() {
  "$cli" new "$img" --format ed >/dev/null
  host low.dat $((600 * 125)) 1
  host high.dat $((200 * 125)) 1
  "$cli" "$img" put low.dat high.dat >/dev/null
  "$cli" "$img" rm LOW.DAT >/dev/null
  op write MYDOS.DAT $((40 * 125)) 7
  op write FULL.DAT $((600 * 125)) 8 "01 A2 01"
  run_ops
  check_clean
  pattern $((40 * 125)) 7 >expected.bin
  same_file MYDOS.DAT expected.bin
  same_file HIGH.DAT high.dat
  prefix FULL.DAT 8 125
  [ "$part" -eq $((560 * 125)) ] || fail "FULL.DAT holds $part bytes, not the 560 sectors free below 720"
  echo "$case: MyDOS wrote MYDOS.DAT, and FULL.DAT up to sector 719 (162), beside VELTOR's" \
    "HIGH.DAT; $(tail -n 1 check.out)"
  # MyDOS deleting HIGH.DAT frees its sectors above 719 as DOS 2 bits, in
  # bytes 100-127 of sector 360, while sector 1024 still has them used:
  # check names that, and --fix makes the disk DOS 2.5's again.
  reset_ops
  op delete HIGH.DAT
  run_ops
  "$cli" "$img" check >check.out 2>&1 && fail "check found nothing after MyDOS freed sectors above 719"
  grep -q '^sector 360 maps sectors 720-943 as well' check.out ||
    fail "check after MyDOS freed sectors above 719: $(cat check.out)"
  "$cli" "$img" check --fix >fix.out 2>&1 || fail "check --fix: $(cat fix.out)"
  check_clean
  grep -q '^DOS 2.5, 2 files, 0 subdirectories, 410 free sectors: clean$' check.out ||
    fail "after check --fix: $(cat check.out)"
  echo "$case: MyDOS deleted HIGH.DAT into bytes 100-127; check named it, --fix: $(tail -n 1 check.out)"
}

# widest: on the largest volume (65535 sectors, a VTOC of 33 sectors, 360
# down to 328), VELTOR fills all but the last few thousand sectors and puts
# TAIL.DAT behind the filler; MyDOS reads and deletes it and writes NEW.DAT
# there, both mapped in the VTOC's last pages.
widest() {
  "$cli" new "$img" --format big --sectors 65535 >/dev/null
  host tail.dat $((30 * 253)) 1
  dd if=/dev/zero of=filler.dat bs=253 count=63000 status=none
  "$cli" "$img" put filler.dat tail.dat >/dev/null
  op read TAIL.DAT tail.dat
  op delete TAIL.DAT
  op write NEW.DAT $((2000 * 253)) 3
  run_ops
  check_clean
  listed FILLER.DAT NEW.DAT
  pattern $((2000 * 253)) 3 >expected.bin
  same_file NEW.DAT expected.bin
  "$cli" "$img" info NEW.DAT >info.out
  echo "$case: MyDOS read and deleted TAIL.DAT, wrote NEW.DAT ($(grep -o 'from sector [0-9]*' info.out));" \
    "$(tail -n 1 check.out)"
}

# mixed: MyDOS makes a subdirectory with a file; VELTOR imports into it,
# renames MyDOS's file and deletes another; MyDOS reads all back, writes one
# more beside them and deletes VELTOR's.
mixed() {
  "$cli" new "$img" --format dd >/dev/null
  op mkdir MYSUB
  op write 'MYSUB>FIRST.DAT' 3000 1
  op write 'MYSUB>SECOND.DAT' 600 2
  run_ops
  check_clean
  host theirs.dat 4000 1
  host other.dat 700 5001
  "$cli" "$img" put --dir MYSUB theirs.dat other.dat >/dev/null
  "$cli" "$img" ren --dir MYSUB FIRST.DAT RENAMED.DAT >/dev/null
  "$cli" "$img" rm --dir MYSUB SECOND.DAT >/dev/null
  check_clean
  reset_ops
  pattern 3000 1 >first.bin
  op read 'MYSUB>RENAMED.DAT' first.bin
  op read 'MYSUB>THEIRS.DAT' theirs.dat
  op read 'MYSUB>OTHER.DAT' other.dat
  op write 'MYSUB>THIRD.DAT' 900 3
  op delete 'MYSUB>OTHER.DAT'
  run_ops
  check_clean
  listed --dir MYSUB RENAMED.DAT THEIRS.DAT THIRD.DAT
  grep -Eq '^(OTHER|SECOND|FIRST) ' ls.out && fail "a deleted or renamed entry is still listed: $(cat ls.out)"
  same_file --dir MYSUB RENAMED.DAT first.bin
  same_file --dir MYSUB THEIRS.DAT theirs.dat
  pattern 900 3 >expected.bin
  same_file --dir MYSUB THIRD.DAT expected.bin
  echo "$case: VELTOR and MyDOS took turns in MYSUB; $(tail -n 1 check.out)"
}

# formatted: MyDOS formats a single-density disk itself (708 free sectors,
# sector 720 among them); VELTOR fills it with one file, which must take
# sector 720 too; MyDOS reads that file back and deletes it.
formatted() {
  "$cli" new "$img" --format sd >/dev/null
  op format ""
  run_ops
  check_clean
  grep -q ' 708 free sectors: clean$' check.out || fail "after MyDOS's format: $(cat check.out)"
  host whole.dat $((708 * 125)) 1
  "$cli" "$img" put whole.dat >/dev/null
  check_clean
  grep -q ' 0 free sectors: clean$' check.out || fail "after VELTOR filled the disk: $(cat check.out)"
  reset_ops
  op read WHOLE.DAT whole.dat
  op delete WHOLE.DAT
  run_ops
  check_clean
  grep -q '^MyDOS, 0 files, 0 subdirectories, 708 free sectors: clean$' check.out ||
    fail "after MyDOS deleted the file: $(cat check.out)"
  echo "$case: VELTOR filled MyDOS's 708 sectors, MyDOS read and deleted the file; $(tail -n 1 check.out)"
}

# fills: on large volumes around the VTOC's page borders (the first 256-byte
# page maps sectors 0-1967, each further page 2048 more), MyDOS writes one
# file until the disk is full (162); it must have used every sector VELTOR
# counted free, and check is clean with none left.
fills() {
  local n free
  for n in 1041 1967 1968 4015 4016; do
    reset_ops
    "$cli" new "$img" --format big --sectors "$n" --force >/dev/null
    check_clean
    free=$(grep -o '[0-9]* free sectors' check.out | cut -d' ' -f1)
    op write FULL.DAT $((n * 253)) 1 "01 A2 01"
    run_ops
    check_clean
    grep -q ' 0 free sectors: clean$' check.out || fail "$n sectors: MyDOS filled the disk, check says: $(cat check.out)"
    prefix FULL.DAT 1 253
    [ $((part / 253)) -eq "$free" ] || fail "$n sectors: MyDOS wrote $((part / 253)) sectors, VELTOR counted $free free"
    echo "$case: $n sectors: MyDOS filled all $free free sectors; $(tail -n 1 check.out)"
  done
}

# harness: a program that never reaches its BRK fails within its time limit
# and leaves no process behind; a call that goes wrong is named with its
# status.
harness() {
  "$cli" new "$img" --format sd >/dev/null
  ca65 "$here/loop.s" -o loop.o
  ld65 -C "$here/runner.cfg" loop.o -o loop.xex
  local start=$SECONDS
  run_emulator 2 loop.xex && fail "a program without BRK was reported done"
  local took=$((SECONDS - start))
  [ "$took" -le 6 ] || fail "the run took $took s for a limit of 2 s"
  grep -q '^TIMED OUT after 2 s' timeout.txt || fail "no timeout line"
  # Signal 0 to the group: succeeds while any process of it is left.
  kill -0 -- "-$ran_group" 2>/dev/null && fail "processes of the run's group $ran_group are left"
  echo "$case: $(cat timeout.txt), stopped in $took s, nothing left"
  : >zero.dat
  "$cli" "$img" put zero.dat >/dev/null
  local said
  said=$(op read ZERO.DAT zero.dat; op read NOPE.DAT zero.dat; op read ZERO.DAT zero.dat; run_ops) &&
    fail "a read of a missing file passed"
  [ "$said" = "FAILED: $case: operation 1 (read D2:NOPE.DAT): open status 170, expected 1" ] ||
    fail "the failing call isn't named: $said"
  echo "$case: ${said#FAILED: $case: }"
}

case $case in
  writes-sd) writes 125 --format sd ;;
  writes-dd) writes 253 --format dd ;;
  writes-big) writes 253 --format big --sectors 2000 ;;
  reads-sd) reads 125 --format sd ;;
  reads-dd) reads 253 --format dd ;;
  reads-big) reads 253 --format big --sectors 2000 ;;
  reads-xfd) img=d2.xfd; reads 253 --format dd ;;
  dos25-ed) dos25 ;;
  widest) widest ;;
  fills) fills ;;
  mixed) mixed ;;
  formatted) formatted ;;
  harness) harness ;;
  *) echo "unknown case $case" >&2; exit 2 ;;
esac
