#!/usr/bin/env bash
# Script engine benchmark: each program under our engine, Lua 5.4 and
# fpc -O2; prints the times, the ratios ours/Lua and ours/fpc and their
# geometric means. Usage: bench/script/run.sh [build-dir]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../build}
runner=$build/bench/script/script_run
if [ ! -x "$runner" ]; then
  echo "build the runner first: cmake --build $build --target script_run" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

now() { date +%s%N; }
# Best of three wall-clock runs, in milliseconds.
timeit() {
  local best=
  for _ in 1 2 3; do
    local t0 t1
    t0=$(now)
    "$@" >"$work/out" 2>&1 || { echo "FAILED: $*" >&2; cat "$work/out" >&2; return 1; }
    t1=$(now)
    local ms=$(( (t1 - t0) / 1000000 ))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  echo "$best"
}

printf "%-10s %9s %9s %9s %10s %10s\n" program ours_ms lua_ms fpc_ms ours/lua ours/fpc
sum_lua=0; sum_fpc=0; n_lua=0; n_fpc=0
for prog in fib fib32 loop float strcat dynarray copypos appends inttostr appendcall4 appendcall5 appendcall6; do
  pas=$here/programs/$prog.pas
  ours=$(timeit "$runner" "$pas")
  lua=-; fpc=-; rl=-; rf=-
  if command -v lua5.4 >/dev/null; then lua=$(timeit lua5.4 "$here/lua/$prog.lua"); fi
  if command -v fpc >/dev/null; then
    mkdir -p "$work/$prog"
    cp "$pas" "$work/$prog/prog.pas"
    if fpc -O2 -Mdelphi -v0 -FE"$work/$prog" -FU"$work/$prog" "$work/$prog/prog.pas" >/dev/null 2>&1; then
      fpc=$(timeit "$work/$prog/prog")
    fi
  fi
  # Ratios against at least 1 ms, so a 0 ms reference does not divide by zero.
  if [ "$lua" != - ]; then
    rl=$(awk -v a="$ours" -v b="$lua" 'BEGIN { if (a < 1) a = 1; if (b < 1) b = 1; printf "%.2f", a / b }')
    sum_lua=$(awk -v s="$sum_lua" -v r="$rl" 'BEGIN { printf "%.6f", s + log(r) }'); n_lua=$((n_lua + 1))
  fi
  if [ "$fpc" != - ]; then
    rf=$(awk -v a="$ours" -v b="$fpc" 'BEGIN { if (a < 1) a = 1; if (b < 1) b = 1; printf "%.2f", a / b }')
    sum_fpc=$(awk -v s="$sum_fpc" -v r="$rf" 'BEGIN { printf "%.6f", s + log(r) }'); n_fpc=$((n_fpc + 1))
  fi
  printf "%-10s %9s %9s %9s %10s %10s\n" "$prog" "$ours" "$lua" "$fpc" "$rl" "$rf"
done
gl=-; gf=-
[ "$n_lua" -gt 0 ] && gl=$(awk -v s="$sum_lua" -v n="$n_lua" 'BEGIN { printf "%.2f", exp(s / n) }')
[ "$n_fpc" -gt 0 ] && gf=$(awk -v s="$sum_fpc" -v n="$n_fpc" 'BEGIN { printf "%.2f", exp(s / n) }')
printf "%-10s %9s %9s %9s %10s %10s\n" geomean "" "" "" "$gl" "$gf"
