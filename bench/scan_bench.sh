#!/usr/bin/env bash
# veltor-cli scan over a synthetic collection (bench/make_collection.cc:
# 2,000 images of every format, some damaged, foreign or cut short, ~300 MB)
# in a scratch folder, with the page cache warm, against plain tools given
# the same parallelism:
#   scan --json --jobs N          vs. xargs -P N cat          target <= 1.5x
#   scan --json --files --jobs N  vs. xargs -P N cat          target <= 2x
#   scan --json --jobs N          vs. a shell loop of `veltor-cli IMAGE ls --json`
#                                 (timed on every 10th image, times 10)  >= 20x faster
#   scan --json --jobs N          vs. bench/hash_floor.cc: each file read once and
#                                 hashed (MD5, SHA-1, CRC32), N threads, at 200,
#                                 2,000 and 20,000 images        target <= 1.15x
#   scan --json --files --jobs N  vs. the same floor, 2,000 images  target <= 1.5x
#   peak memory (RSS) of scan --json --files on 2,000 and on 20,000 images
#                                 (hard links to the same files)  < 64 MB each
# Also, for what the hashes alone cost: xargs -P N md5sum, sha1sum and cksum
# (a CRC), and the time per image at 1,000 and 2,000 images (linear growth).
#   bench/scan_bench.sh BUILD_DIR [RUNS]     (default RUNS: 5, medians)
# Prints a markdown table; exit status 0 when every target is met, 1 when
# one is missed, 2 when it can't run.
set -euo pipefail
BUILD=$(cd "${1:?usage: bench/scan_bench.sh BUILD_DIR [RUNS]}" && pwd)
RUNS=${2:-5}
CLI=$BUILD/bin/veltor-cli
MAKER=$BUILD/bin/make-collection
FLOOR=$BUILD/bin/hash-floor
for p in "$CLI" "$MAKER" "$FLOOR"; do
  [ -x "$p" ] || { echo "scan_bench: $p is missing" >&2; exit 2; }
done
[ -x /usr/bin/time ] || { echo "scan_bench: /usr/bin/time is missing (package time)" >&2; exit 2; }
JOBS=$(nproc)

WORK=$(mktemp -d "${TMPDIR:-/tmp}/veltor-scan-bench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
C=$WORK/collection
mkdir "$C"
made=$("$MAKER" "$C" 2000)
bytes=${made#* images, }
bytes=${bytes% bytes}
find "$C" -type f | sort >"$WORK/all"
# Warm the page cache.
xargs cat <"$WORK/all" >/dev/null

# Wall time of one run of "$@" in microseconds (the command's status is
# ignored: scan exits 1 on the collection's damaged images, by design).
us() {
  local t0 t1
  t0=$(date +%s%N)
  "$@" >/dev/null 2>&1 || true
  t1=$(date +%s%N)
  echo $(( (t1 - t0) / 1000 ))
}
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

cat_all()   { xargs -P "$JOBS" -n 50 cat <"$WORK/all" >/dev/null; }
hash_all()  {
  xargs -P "$JOBS" -n 50 md5sum <"$WORK/all" >/dev/null
  xargs -P "$JOBS" -n 50 sha1sum <"$WORK/all" >/dev/null
  xargs -P "$JOBS" -n 50 cksum -a crc <"$WORK/all" >/dev/null  # POSIX CRC: like CRC32
}
scan_json()  { "$CLI" scan --json --jobs "$JOBS" "$C"; }
scan_files() { "$CLI" scan --json --files --jobs "$JOBS" "$C"; }
scan_half()  { "$CLI" scan --json --jobs "$JOBS" "$C"/{0..9}; }
floor_all()  { "$FLOOR" --jobs "$JOBS" "$C"; }
scan_200()   { "$CLI" scan --json --jobs "$JOBS" "$C"/0 "$C"/1; }
floor_200()  { "$FLOOR" --jobs "$JOBS" "$C"/0 "$C"/1; }

# Interleaved runs, medians.
: >"$WORK/t.cat"; : >"$WORK/t.scan"; : >"$WORK/t.files"; : >"$WORK/t.half"; : >"$WORK/t.hash"
: >"$WORK/t.floor"; : >"$WORK/t.scan200"; : >"$WORK/t.floor200"
for ((r = 0; r < RUNS; r++)); do
  us floor_all >>"$WORK/t.floor"
  us scan_200 >>"$WORK/t.scan200"
  us floor_200 >>"$WORK/t.floor200"
  us cat_all >>"$WORK/t.cat"
  us scan_json >>"$WORK/t.scan"
  us scan_files >>"$WORK/t.files"
  us scan_half >>"$WORK/t.half"
  us hash_all >>"$WORK/t.hash"
done
t_cat=$(median <"$WORK/t.cat")
t_scan=$(median <"$WORK/t.scan")
t_files=$(median <"$WORK/t.files")
t_half=$(median <"$WORK/t.half")
t_hash=$(median <"$WORK/t.hash")
t_floor=$(median <"$WORK/t.floor")
t_scan200=$(median <"$WORK/t.scan200")
t_floor200=$(median <"$WORK/t.floor200")

# The shell loop: one process per image, on every 10th image.
awk 'NR % 10 == 1' "$WORK/all" >"$WORK/sample"
n_sample=$(wc -l <"$WORK/sample")
loop() { while read -r f; do "$CLI" "$f" ls --json >/dev/null 2>&1 || true; done <"$WORK/sample"; }
t_loop_sample=$(us loop)
t_loop=$(( t_loop_sample * 2000 / n_sample ))

# Peak memory on 2,000 and on 20,000 images.
rss() {
  { /usr/bin/time -f %M "$CLI" scan --json --files --jobs "$JOBS" "$@" 2>&1 >/dev/null || true; } |
    tail -n 1
}
rss_2k=$(rss "$C")
mkdir "$WORK/many"
for i in 0 1 2 3 4 5 6 7 8 9; do cp -al "$C" "$WORK/many/$i"; done
rss_20k=$(rss "$WORK/many")
: >"$WORK/t.scan20k"; : >"$WORK/t.floor20k"
for ((r = 0; r < RUNS; r++)); do
  us "$FLOOR" --jobs "$JOBS" "$WORK/many" >>"$WORK/t.floor20k"
  us "$CLI" scan --json --jobs "$JOBS" "$WORK/many" >>"$WORK/t.scan20k"
done
t_scan20k=$(median <"$WORK/t.scan20k")
t_floor20k=$(median <"$WORK/t.floor20k")

# CPU time (user + system) of one run, in seconds.
cpu() { { /usr/bin/time -f '%U %S' bash -c "$1" 2>&1 >/dev/null || true; } | tail -n 1 | awk '{printf "%.2f", $1 + $2}'; }
export CLI C JOBS WORK
cpu_scan=$(cpu '"$CLI" scan --json --jobs "$JOBS" "$C"')
cpu_cat=$(cpu 'xargs -P "$JOBS" -n 50 cat <"$WORK/all"')
cpu_hash=$(cpu 'for h in md5sum sha1sum "cksum -a crc"; do xargs -P "$JOBS" -n 50 $h <"$WORK/all"; done')

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
ms() { awk -v u="$1" 'BEGIN {printf "%.0f ms", u / 1000}'; }
met() { awk -v r="$1" -v t="$2" -v d="$3" 'BEGIN {ok = d == "le" ? r <= t : r >= t; print ok ? "yes" : "**no**"}'; }

r_scan=$(ratio "$t_scan" "$t_cat")
r_files=$(ratio "$t_files" "$t_cat")
r_loop=$(ratio "$t_loop" "$t_scan")
r_hash=$(ratio "$t_scan" "$t_hash")
r_floor=$(ratio "$t_scan" "$t_floor")
r_floor_files=$(ratio "$t_files" "$t_floor")
r_floor200=$(ratio "$t_scan200" "$t_floor200")
r_floor20k=$(ratio "$t_scan20k" "$t_floor20k")
per_20k=$(awk -v t="$t_scan20k" 'BEGIN {printf "%.0f", t / 20000}')
per_200=$(awk -v t="$t_scan200" 'BEGIN {printf "%.0f", t / 200}')
per_half=$(awk -v t="$t_half" 'BEGIN {printf "%.0f", t / 1000}')
per_full=$(awk -v t="$t_scan" 'BEGIN {printf "%.0f", t / 2000}')
mb() { awk -v k="$1" 'BEGIN {printf "%.1f MB", k / 1024}'; }

cat <<TABLE
Collection: 2000 images, $((bytes / 1000000)) MB, $JOBS jobs, $(date -u +%F), medians of $RUNS interleaved runs.

| measure | scan | baseline | ratio | target | met |
|---|---|---|---|---|---|
| scan --json vs. xargs -P $JOBS cat | $(ms "$t_scan") | $(ms "$t_cat") | ${r_scan}× | ≤ 1.5× | $(met "$r_scan" 1.5 le) |
| scan --json --files vs. xargs -P $JOBS cat | $(ms "$t_files") | $(ms "$t_cat") | ${r_files}× | ≤ 2× | $(met "$r_files" 2 le) |
| shell loop of ls --json vs. scan --json ($n_sample images timed, ×$((2000 / n_sample))) | $(ms "$t_scan") | $(ms "$t_loop") | ${r_loop}× faster | ≥ 20× | $(met "$r_loop" 20 ge) |
| scan --json vs. the one-pass hashing floor, 200 images | $(ms "$t_scan200") | $(ms "$t_floor200") | ${r_floor200}× | ≤ 1.15× | $(met "$r_floor200" 1.15 le) |
| scan --json vs. the one-pass hashing floor, 2,000 images | $(ms "$t_scan") | $(ms "$t_floor") | ${r_floor}× | ≤ 1.15× | $(met "$r_floor" 1.15 le) |
| scan --json vs. the one-pass hashing floor, 20,000 images | $(ms "$t_scan20k") | $(ms "$t_floor20k") | ${r_floor20k}× | ≤ 1.15× | $(met "$r_floor20k" 1.15 le) |
| scan --json --files vs. the one-pass hashing floor, 2,000 images | $(ms "$t_files") | $(ms "$t_floor") | ${r_floor_files}× | ≤ 1.5× | $(met "$r_floor_files" 1.5 le) |
| scan --json vs. xargs -P $JOBS md5sum, sha1sum, cksum (the hashes alone) | $(ms "$t_scan") | $(ms "$t_hash") | ${r_hash}× | — | — |
| peak memory, scan --json --files, 2,000 images | $(mb "$rss_2k") | | | < 64 MB | $(met "$rss_2k" 65536 le) |
| peak memory, scan --json --files, 20,000 images | $(mb "$rss_20k") | | | < 64 MB | $(met "$rss_20k" 65536 le) |

Time per image: ${per_200} µs at 200 images, ${per_half} µs at 1,000 (folders 0-9), ${per_full} µs at 2,000, ${per_20k} µs at 20,000.
CPU time (user + system) of one run: scan --json ${cpu_scan} s, cat ${cpu_cat} s, md5sum + sha1sum + cksum ${cpu_hash} s.
TABLE

for v in "$(met "$r_scan" 1.5 le)" "$(met "$r_files" 2 le)" "$(met "$r_loop" 20 ge)" \
         "$(met "$rss_2k" 65536 le)" "$(met "$rss_20k" 65536 le)"; do
  [ "$v" = yes ] || exit 1
done
exit 0
