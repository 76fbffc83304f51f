#!/usr/bin/env bash
# Times ifquill-convert on a folder of best shots of 640 × 480 (flat, mixed
# and noisy in turn, from fixed seeds): at -j 1 and at one job per processor,
# taking turns round by round; prints each round and the medians.
#   convert/bench.sh [--shots N] [--rounds N]     (default: 1000 shots, 5 rounds)
set -euo pipefail
cd "$(dirname "$0")/.."
shots=1000
rounds=5
while [ $# -gt 0 ]; do
  case $1 in
    --shots) shots=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    *) echo "usage: convert/bench.sh [--shots N] [--rounds N]" >&2; exit 2 ;;
  esac
done
tools/setup.sh
cmake -S . -B build/native -G Ninja -DIFQUILL_SANITIZE= >/dev/null
cmake --build build/native --target ifquill-convert make-best-shot >/dev/null
convert=$PWD/build/native/bin/ifquill-convert
make_shot=$PWD/build/native/bin/make-best-shot

folder=build/convert-bench/shots-$shots
if [ ! -f "$folder/done" ]; then
  rm -rf "$folder"
  mkdir -p "$folder"
  contents=(flat mixed noisy)
  seq 0 $((shots - 1)) | xargs -P 6 -I{} sh -c \
    "$make_shot $folder/shot-{}.dat --kind \$(( {} % 2 + 1 )) --spell 'Bench Sign' \
       --content \$(echo ${contents[*]} | cut -d' ' -f\$(( {} % 3 + 1 ))) --seed {} >/dev/null"
  touch "$folder/done"
fi
output=build/convert-bench/out
cores=$(nproc)

time_run() {  # jobs → seconds
  rm -rf "$output"
  local start end
  start=$(date +%s.%N)
  "$convert" -q -o "$output" -j "$1" "$folder"
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.3f", e - s }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo "$shots shots of 640 x 480 in $folder, $(du -sh "$folder" | cut -f1); $cores processors"
one=() all=()
for round in $(seq "$rounds"); do
  one+=("$(time_run 1)")
  all+=("$(time_run "$cores")")
  printf '  round %d: -j 1 %6.2f s   -j %d %6.2f s\n' "$round" "${one[-1]}" "$cores" "${all[-1]}"
done
m1=$(printf '%s\n' "${one[@]}" | median)
mall=$(printf '%s\n' "${all[@]}" | median)
awk -v a="$m1" -v b="$mall" -v n="$shots" -v c="$cores" 'BEGIN {
  printf "median: -j 1 %.2f s (%.1f ms a shot), -j %d %.2f s (%.1f ms a shot), %.1fx\n",
         a, a * 1000 / n, c, b, b * 1000 / n, a / b }'
echo "PNG output: $(du -sh "$output" | cut -f1) in $(find "$output" -name '*.png' | wc -l) files"
