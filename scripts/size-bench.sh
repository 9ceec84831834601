#!/usr/bin/env bash
# Seconds and peak memory of the command-line tool on big generated data
# (8 inputs, 4 decisions): import, train (20 cycles of each method), eval and
# info, at each row count given. Pinned to one core.
# Usage: scripts/size-bench.sh BUILD_DIR [ROWS...]   (default 100000 1000000)
set -uo pipefail
build=${1:-build}
shift || true
counts=("$@")
[ ${#counts[@]} -eq 0 ] && counts=(100000 1000000)
cli="$build/bin/kestrine-cli"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
export XDG_CONFIG_HOME="$dir/config"

run() {  # label, command...
  local label=$1 seconds kb
  shift
  /usr/bin/time -f "%e %M" -o "$dir/time" taskset -c 0 "$@" > /dev/null 2> "$dir/err"
  read -r seconds kb < <(tail -n 1 "$dir/time")
  printf '%-9s %-24s %8s s %8d MB\n' "$n" "$label" "$seconds" $((kb / 1024))
}

printf '%-9s %-24s %10s %11s\n' rows command time "peak memory"
for n in "${counts[@]}"; do
  awk -v n="$n" 'BEGIN { srand(1); print "a,b,c,d,e,f,g,h,class";
    for (r = 0; r < n; r++) { s = ""; for (i = 0; i < 8; i++) { x[i] = rand() * 10; s = s sprintf("%.3f,", x[i]) }
      printf "%sk%d\n", s, int(x[0] + x[1]) % 4 } }' > "$dir/data.csv"
  run import "$cli" import "$dir/data.csv" -q -o "$dir/p.ksm"
  run "train rprop, 20 cycles" "$cli" train "$dir/p.ksm" -q --method rprop --max-cycles 20 -o "$dir/r.ksm"
  run "train winner, 20 cycles" "$cli" train "$dir/p.ksm" -q --method winner --max-cycles 20 -o "$dir/w.ksm"
  run eval "$cli" eval "$dir/r.ksm"
  run info "$cli" info "$dir/r.ksm"
  rm -f "$dir"/*.ksm
done
