#!/bin/sh
# XmlSelect (10^5 calls in process) beside xmllint --xpath on the same lot
# (one process per query, so its figure includes start-up and parsing).
set -e
bin=${1:-build/bench/script_api/script_api_bench}
lot=$(mktemp --suffix=.xml)
"$bin" --write-lot="$lot"
"$bin" --benchmark_filter=XmlSelect
n=200
start=$(date +%s%N)
i=0
while [ $i -lt $n ]; do
  xmllint --xpath "//*[local-name()='Rps'][50]//*[local-name()='ValorServicos']" "$lot" >/dev/null
  i=$((i + 1))
done
end=$(date +%s%N)
echo "xmllint --xpath: $(( (end - start) / n / 1000 )) us per query ($n runs)"
rm -f "$lot"
