#!/usr/bin/env bash
# Converts the example TX2 input into an XML lot with the quorvix command-line
# host and validates the result against the example schema.
#   bash examples/demo.sh path/to/quorvix
set -euo pipefail
quorvix=${1:?usage: demo.sh path/to/quorvix}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The scripts are compiled in a copy: each run writes the images beside them.
cp -r "$here/scripts" "$work/scripts"

echo "== quorvix execute (progress on stderr) =="
"$quorvix" execute --scripts "$work/scripts" --xsd "$here/schemas" \
  --load carrega_rps --output gera_lote --input "$here/entrada.tx2" \
  --param Cidade=Exemplo --param Metodo=GerarLote -o "$work/lote.xml"
echo
echo "== converted document =="
cat "$work/lote.xml"
echo
echo "== quorvix validate =="
"$quorvix" validate --xsd "$here/schemas/rps.xsd" --ns http://example.org/quorvix/rps "$work/lote.xml"

echo
echo "== the same lot through the configured dataset: quorvix tables / convert =="
"$quorvix" tables --mapping "$here/mapping.ini" --section Config
"$quorvix" convert --mapping "$here/mapping.ini" --section Config --from tx2 "$here/lote.tx2" -o "$work/lote2.xml"
cat "$work/lote2.xml"
echo
"$quorvix" validate --xsd "$here/schemas/rps.xsd" --ns http://example.org/quorvix/rps "$work/lote2.xml"

echo
echo "== the same lot through scripts that drive Datasets: quorvix execute =="
"$quorvix" execute --scripts "$work/scripts" --xsd "$here/schemas" --mapping "$here/mapping.ini" \
  --load carrega_datasets --output gera_datasets --input "$here/lote.tx2" \
  --param Cidade=Exemplo --param Metodo=GerarLote -o "$work/lote3.xml"
cat "$work/lote3.xml"
echo
"$quorvix" validate --xsd "$here/schemas/rps.xsd" --ns http://example.org/quorvix/rps "$work/lote3.xml"
