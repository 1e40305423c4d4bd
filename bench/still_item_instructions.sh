#!/bin/sh
# Instructions a motionless item costs the scene's evaluation a frame: BM_EvaluateStill under
# callgrind at 1,000 and 11,000 still objects, the instructions inside nScene::Evaluate of the
# larger less the smaller, over 10,000 items and the 100 frames counted (plus the warm-up frame).
# Usage: bench/still_item_instructions.sh <build dir>
set -e
bench="$1/bench/bench_scene_frame"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
for items in 1000 11000; do
  valgrind --tool=callgrind --callgrind-out-file="$out/$items" --collect-atstart=no \
    --toggle-collect='nScene::Evaluate(unsigned int)' \
    "$bench" --benchmark_filter="BM_EvaluateStill/items:$items/" 2>&1 >/dev/null |
    awk '/Collected :/ { print $NF }' >"$out/$items.ir"
done
small=$(cat "$out/1000.ir")
large=$(cat "$out/11000.ir")
echo "Evaluate: $small instructions at 1,000 still items, $large at 11,000"
echo "per still item and frame: $(awk "BEGIN { printf \"%.2f\", ($large - $small) / (10000 * 101) }")"
