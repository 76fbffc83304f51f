#!/usr/bin/env bash
# Times ifquill-info listing a folder of best shots (160 × 120, both kinds,
# from fixed seeds, in folders of 1,000), side by side with cat reading the
# same files whole, taking turns round by round; prints each round, the
# medians with their spread, and the ratio.
#   info/bench.sh [--shots N] [--rounds N]     (default: 10000 shots, 11 rounds)
set -euo pipefail
cd "$(dirname "$0")/.."
shots=10000
rounds=11
while [ $# -gt 0 ]; do
  case $1 in
    --shots) shots=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    *) echo "usage: info/bench.sh [--shots N] [--rounds N]" >&2; exit 2 ;;
  esac
done
tools/setup.sh
cmake -S . -B build/native -G Ninja -DIFQUILL_SANITIZE= >/dev/null
cmake --build build/native --target ifquill-info make-best-shot >/dev/null
info=$PWD/build/native/bin/ifquill-info
make_shot=$PWD/build/native/bin/make-best-shot

folder=build/info-bench/shots-$shots
if [ ! -f "$folder/done" ]; then
  rm -rf "$folder"
  for part in $(seq 0 $(((shots - 1) / 1000))); do mkdir -p "$folder/part-$part"; done
  seq 0 $((shots - 1)) | xargs -P 6 -I{} sh -c \
    "$make_shot $folder/part-\$(( {} / 1000 ))/shot-{}.dat --kind \$(( {} % 2 + 1 )) --width 160 \
       --height 120 --score \$(( {} * 7919 % 100000 )) --spell 'Sign {}' --seed {} >/dev/null"
  touch "$folder/done"
fi

time_of() {  # command... → seconds
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.4f", e - s }'
}
list() { "$info" -q --csv --sort score "$folder"; }
read_all() { find "$folder" -name '*.dat' -exec cat {} +; }
spread() {  # median (min to max)
  sort -n | awk '{ v[NR] = $1 } END { printf "%.3f s (%.3f to %.3f)", v[int((NR + 1) / 2)], v[1], v[NR] }'
}

echo "$shots shots in $folder, $(du -sh "$folder" | cut -f1); $(nproc) processors"
list >/dev/null; read_all >/dev/null  # the files in the page cache for both
infos=() cats=() ratios=()
for round in $(seq "$rounds"); do
  infos+=("$(time_of list)")
  cats+=("$(time_of read_all)")
  ratios+=("$(awk -v a="${infos[-1]}" -v b="${cats[-1]}" 'BEGIN { printf "%.3f", a / b }')")
  printf '  round %d: ifquill-info %6.3f s   cat %6.3f s\n' "$round" "${infos[-1]}" "${cats[-1]}"
done
echo "ifquill-info -q --csv --sort score: $(printf '%s\n' "${infos[@]}" | spread)"
echo "cat of every file, whole:           $(printf '%s\n' "${cats[@]}" | spread)"
echo "ifquill-info's time / cat's, median of the rounds' ratios: $(printf '%s\n' "${ratios[@]}" | sort -n |
  awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')"
