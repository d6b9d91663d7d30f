#!/usr/bin/env bash
# First a small made-up example (TX2 to an XML lot of an example schema), then
# a real one: the ABRASF 2.04 layout converts its sample lot into a lot the
# published schema accepts, and reads a provider's answer back as TX2 text.
#   bash examples/demo.sh path/to/quorvix
set -euo pipefail
quorvix=${1:?usage: demo.sh path/to/quorvix}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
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

echo
echo "== a real layout: ABRASF 2.04 (layouts/abrasf-2.04, schema tests/corpus/abrasf-2.04) =="
layout="$root/layouts/abrasf-2.04"
schemas="$root/tests/corpus/abrasf-2.04"
cp -r "$layout/scripts" "$work/abrasf"
"$quorvix" execute --scripts "$work/abrasf" --xsd "$schemas" --mapping "$layout/mapping.ini" \
  --load carrega --output gera --input "$layout/lote.tx2" \
  --param Cidade=3550308 --param Metodo=EnviarLoteRps -o "$work/abrasf-lote.xml"
echo "-- the first lines of the lot (one element a line here; the document itself is one line)"
sed 's/></>\n</g' "$work/abrasf-lote.xml" | head -n 25
echo "..."
"$quorvix" validate --xsd "$schemas/nfse_v2-04.xsd" "$work/abrasf-lote.xml"

echo
echo "== the provider's answer to the lot query, as TX2 text =="
"$quorvix" execute --quiet --scripts "$work/abrasf" --xsd "$schemas" --mapping "$layout/mapping.ini" \
  --load carrega_retorno --output gera_retorno --input "$layout/retorno.xml" \
  --param Metodo=RetornoConsultarLoteRps
