#!/usr/bin/env bash
# Corpus validation: ValidarEsquemaXML against xmllint --noout --schema over
# the same samples, the same number of validations each. Our side runs every
# group COUNT times in one fresh process (the first call compiles the schema);
# xmllint gets one invocation per group with the group's files repeated COUNT
# times (so it too parses the schema once). Best of RUNS for both; prints the
# times and the ratio ours/xmllint per schema, per family and overall, and
# checks that both report the same number of invalid samples.
#
# Usage: bench/xml/run.sh <build-dir>   (env: COUNT=1000 RUNS=3 QUORVIX_CORPUS_DIR=...)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
build=${1:-$repo/build}
count=${COUNT:-1000}
runs=${RUNS:-3}
corpus=${QUORVIX_CORPUS_DIR:-$repo/tests/corpus}
bench=$build/bench/xml/xml_validate_bench
if [ ! -x "$bench" ]; then
  echo "build the benchmark first: cmake --build $build --target xml_validate_bench" >&2
  exit 1
fi
command -v xmllint >/dev/null || { echo "xmllint not found" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$bench" plan --corpus "$corpus" >"$work/plan"
ngroups=$(wc -l <"$work/plan")

# Ours: best of RUNS fresh processes, per group (column 5 = milliseconds).
outs=()
for r in $(seq "$runs"); do
  "$bench" time --corpus "$corpus" --count "$count" >"$work/ours.$r"
  outs+=("$work/ours.$r")
done
paste "${outs[@]}" |
  awk -F'\t' -v runs="$runs" '{ best = $5; for (i = 1; i < runs; i++) if ($(5 + 5 * i) < best) best = $(5 + 5 * i);
                                 printf "%s\t%s\t%.1f\n", $3, $4, best }' >"$work/ours"

now() { date +%s%N; }
# xmllint: one invocation per group over its files repeated COUNT times. The
# files are reached through short links so that the argument list stays small.
: >"$work/theirs"
for g in $(seq "$ngroups"); do
  IFS=$'\t' read -r -a fields < <(sed -n "${g}p" "$work/plan")
  xsd=${fields[1]}
  files=("${fields[@]:3}")
  dir=$work/g$g
  mkdir -p "$dir"
  names=()
  for i in "${!files[@]}"; do
    ln -s "${files[$i]}" "$dir/$i.xml"
    names+=("$i.xml")
  done
  args=()
  for _ in $(seq "$count"); do args+=("${names[@]}"); done
  # Verdicts from one pass over the real names.
  rc=0
  xmllint --noout --schema "$xsd" "${files[@]}" 2>"$work/verdict" || rc=$?
  if [ "$rc" -ne 0 ] && [ "$rc" -ne 3 ]; then
    echo "xmllint failed ($rc) on $xsd:" >&2; head -5 "$work/verdict" >&2; exit 1
  fi
  invalid=$(grep -c ' fails to validate$' "$work/verdict" || true)
  best=
  for _ in $(seq "$runs"); do
    rc=0
    t0=$(now)
    (cd "$dir" && xmllint --noout --schema "$xsd" "${args[@]}" >/dev/null 2>&1) || rc=$?
    t1=$(now)
    if [ "$rc" -ne 0 ] && [ "$rc" -ne 3 ]; then echo "xmllint failed ($rc) on $xsd" >&2; exit 1; fi
    ms=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", (b - a) / 1e6 }')
    if [ -z "$best" ] || awk -v m="$ms" -v b="$best" 'BEGIN { exit !(m < b) }'; then best=$ms; fi
  done
  printf "%s\t%s\n" "$invalid" "$best" >>"$work/theirs"
done

echo "ValidarEsquemaXML vs xmllint --schema: $count passes over each schema's samples, best of $runs (ms)"
cut -f1,2 "$work/plan" | paste - "$work/ours" "$work/theirs" |
  awk -F'\t' '
    function ratio(a, b) { return b > 0 ? sprintf("%.2f", a / b) : "-" }
    {
      family = $1; n = split($2, parts, "/"); xsd = parts[n]
      vals = $3; ours_invalid = $4; ours = $5; their_invalid = $6; theirs = $7
      passes = '"$count"'
      files = vals / passes
      verdict = (ours_invalid == their_invalid) ? "same" : sprintf("DIFFER ours %d xmllint %d", ours_invalid, their_invalid)
      if (!(family in fam_ours)) order[++nf] = family
      fam_ours[family] += ours; fam_theirs[family] += theirs; fam_vals[family] += vals; fam_files[family] += files
      if (verdict != "same") fam_bad[family] = 1
      tot_ours += ours; tot_theirs += theirs; tot_vals += vals; tot_files += files
      rows[NR] = sprintf("  %-18s %-50s %5d %9d %10.1f %10.1f %6s  %s", family, xsd, files, vals, ours, theirs, ratio(ours, theirs), verdict)
    }
    END {
      printf "  %-18s %-50s %5s %9s %10s %10s %6s  %s\n", "family", "schema", "files", "validat.", "ours", "xmllint", "ratio", "invalid samples"
      for (i = 1; i <= NR; i++) print rows[i]
      print ""
      printf "  %-18s %5s %9s %10s %10s %6s\n", "family", "files", "validat.", "ours", "xmllint", "ratio"
      for (i = 1; i <= nf; i++) {
        f = order[i]
        printf "  %-18s %5d %9d %10.1f %10.1f %6s%s\n", f, fam_files[f], fam_vals[f], fam_ours[f], fam_theirs[f], ratio(fam_ours[f], fam_theirs[f]), (f in fam_bad) ? "  (verdicts differ)" : ""
      }
      printf "  %-18s %5d %9d %10.1f %10.1f %6s\n", "overall", tot_files, tot_vals, tot_ours, tot_theirs, ratio(tot_ours, tot_theirs)
      print ""
      print "  target: ratio at most 1.20"
    }'
