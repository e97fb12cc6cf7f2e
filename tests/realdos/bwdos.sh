#!/usr/bin/env bash
# Genuine BW-DOS 1.30, in the atari800 emulator, reads and changes SpartaDOS
# images that veltor-cli made, in drive 2; veltor-cli then lists and reads
# back what BW-DOS wrote, with its dates, and checks the disk.
#   bwdos.sh VELTOR_CLI WORK_DIR SHARED_DIR CASE
# CASE: reads-sd, reads-dd, reads-big (720 x 128, 720 x 256, 16384 x 256),
# fills. Exit 77 (skipped) when the shared folder or a build tool is missing.
#
# BW-DOS boots from a copy of BWDOS130.ATR, whose STARTUP.BAT runs
# H1:AUTORUN: the test program is AUTORUN.COM in the emulator's H1: folder,
# so nothing on the boot disk changes. It takes the geometry from sector 1 of
# the disk in drive 2; no drive set-up is needed. Paths: D2:SUB>NAME.EXT.
set -euo pipefail
cli=$1 work=$2 shared=$3 case=$4
here=$(cd "$(dirname "$0")" && pwd)
cli=$(cd "$(dirname "$cli")" && pwd)/$(basename "$cli")

dos=BW-DOS
bwdos=$shared/fixtures/realdos/BWDOS130.ATR
[ -f "$bwdos" ] || { echo "SKIPPED: no BW-DOS disk at $bwdos"; exit 77; }
bwdos=$(cd "$(dirname "$bwdos")" && pwd)/$(basename "$bwdos")
boot_disk() {
  cp "$bwdos" d1.atr
  chmod u+w d1.atr
  rm -rf h1
  mkdir h1
  cp "$1" h1/AUTORUN.COM
}
source "$here/lib.sh"
emu_extra=(-H1 h1)  # the run's folder is the working folder

check_clean() {
  "$cli" "$img" check >check.out 2>&1 || fail "check after BW-DOS: $(cat check.out)"
}
# The free sectors of the last check: "SpartaDOS, ..., N free sectors: clean".
free_sectors() {
  sed -nE 's/.*, ([0-9]+) free sectors: clean$/\1/p' check.out
}
# new SECTORS SECTORBYTES: a new image of that geometry in drive 2.
new_image() {
  "$cli" new "$img" --format sparta --sectors "$1" --sector-size "$2" --volume-name VELTOR \
    --force >/dev/null
}
# same_file [DIR/]NAME.EXT HOSTFILE: veltor-cli reads NAME.EXT byte for byte as HOSTFILE.
same_file() {
  "$cli" "$img" get "$1" got.bin >/dev/null 2>get.err || fail "get $1: $(cat get.err)"
  cmp -s got.bin "$2" || fail "$1 as VELTOR reads it differs from $2"
}
# listed [DIR] NAME...: each NAME (as BW-DOS names it, NAME.EXT) is in use there.
listed() {
  local dir=$1
  shift
  "$cli" "$img" ls ${dir:+--dir "$dir"} >ls.out 2>&1 || fail "ls $dir: $(cat ls.out)"
  local n base ext
  for n in "$@"; do
    base=${n%%.*} ext=${n#*.}
    grep -Eq "^$base +$ext +[0-9]+$" ls.out || fail "$n isn't in ${dir:-the root}: $(cat ls.out)"
  done
}
# dated [DIR] NAME.EXT: BW-DOS, which has no clock here, stamped the entry
# 28-11-95 22:14:06, and ls --json shows that date.
dated() {
  local dir=$1 base=${2%%.*} ext=${2#*.}
  "$cli" "$img" ls --json ${dir:+--dir "$dir"} >ls.json 2>&1 || fail "ls --json $dir: $(cat ls.json)"
  grep -q "\"name\": \"$base\", \"ext\": \"$ext\", [^}]*\"date\": \"1995-11-28\", \"time\": \"22:14:06\"" ls.json ||
    fail "$2 in ${dir:-the root} doesn't carry BW-DOS's date: $(cat ls.json)"
}
host() {  # host FILE LENGTH SEED: LENGTH bytes of the veltor-cli binary from SEED
  slice "$cli" "$3" "$2" >"$1"
  [ "$(stat -c %s "$1")" -eq "$2" ] || fail "the veltor-cli binary is too small for $1"
}

# reads SECTORS SECTORBYTES: VELTOR writes files of every size class (one of
# more than one sector map), an empty one, and a subdirectory with a file;
# BW-DOS reads each by name and sums it, writes a file, makes a directory
# and writes into it, deletes one and renames one; the unit then reads what
# BW-DOS wrote, with its dates, and the check is clean.
reads() {
  local sectors=$1 size=$2
  new_image "$sectors" "$size"
  host empty.dat 0 1
  host one.dat "$size" 11
  host maps.dat $((130 * size + 17)) 2001
  host gone.dat 300 9001
  host renme.dat 500 12001
  host inner.dat 900 15001
  "$cli" "$img" put empty.dat one.dat maps.dat gone.dat renme.dat >/dev/null
  "$cli" "$img" mkdir SUB >/dev/null
  "$cli" "$img" put --dir SUB inner.dat >/dev/null
  op read EMPTY.DAT empty.dat
  op read ONE.DAT one.dat
  op read MAPS.DAT maps.dat
  op read 'SUB>INNER.DAT' inner.dat
  op delete GONE.DAT
  op rename 'RENME.DAT,RENAMED.DAT'
  op read RENAMED.DAT renme.dat
  op write NEW.DAT 3000 5
  op mkdir BWSUB
  op write 'BWSUB>INSIDE.DAT' 700 7
  op write 'SUB>MORE.DAT' $((3 * size)) 9
  run_ops
  check_clean
  listed "" EMPTY.DAT ONE.DAT MAPS.DAT RENAMED.DAT NEW.DAT
  grep -Eq '^(GONE|RENME) ' ls.out && fail "a deleted or renamed entry is still listed: $(cat ls.out)"
  listed BWSUB INSIDE.DAT
  listed SUB INNER.DAT MORE.DAT
  same_file MAPS.DAT maps.dat
  same_file RENAMED.DAT renme.dat
  pattern 3000 5 >expected.bin
  same_file NEW.DAT expected.bin
  pattern 700 7 >expected.bin
  same_file BWSUB/INSIDE.DAT expected.bin
  pattern $((3 * size)) 9 >expected.bin
  same_file SUB/MORE.DAT expected.bin
  dated "" NEW.DAT
  dated BWSUB INSIDE.DAT
  dated SUB MORE.DAT
  echo "$case: BW-DOS read ${#reads[@]} files, deleted, renamed, wrote into both directories;" \
    "$(tail -n 1 check.out)"
}

# fills: BW-DOS fills a disk VELTOR made (it never takes the last sector, so
# one stays free); then VELTOR fills one to its last sector and BW-DOS finds
# it full at once.
fills() {
  local size free data
  for size in 128 256; do
    reset_ops
    new_image 720 "$size"
    op write FULL.DAT $((800 * size)) 1 "01 A2 01"
    run_ops
    check_clean
    [ "$(free_sectors)" = 1 ] || fail "after BW-DOS filled 720 x $size: $(cat check.out)"

    reset_ops
    new_image 720 "$size"
    check_clean
    free=$(free_sectors)
    # Data sectors and the maps that list them use every free sector.
    data=$((free - (free + (size - 4) / 2) / ((size - 4) / 2 + 1)))
    host fill.dat $((data * size - 1)) 1
    "$cli" "$img" put fill.dat >/dev/null
    check_clean
    [ "$(free_sectors)" = 0 ] || fail "VELTOR's fill of 720 x $size: $(cat check.out)"
    op read FILL.DAT fill.dat
    op write MORE.DAT 100 5 "A2 00 01"
    run_ops
    check_clean
    echo "$case: 720 x $size: BW-DOS filled all but the last sector; on VELTOR's full disk" \
      "its open for write failed with 162"
  done
}

case $case in
  reads-sd) reads 720 128 ;;
  reads-dd) reads 720 256 ;;
  reads-big) reads 16384 256 ;;
  fills) fills ;;
  *) echo "unknown case $case" >&2; exit 2 ;;
esac
