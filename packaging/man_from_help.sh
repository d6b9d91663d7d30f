#!/bin/sh
# Writes the man page quorvix(1) from the CLI's own help texts (the main
# --help and each command's --help), so the page and --help never drift.
#   man_from_help.sh QUORVIX VERSION OUT [OUT.gz]
set -eu
cli=$1 version=$2 out=$3 gz=${4:-}
tmp=$out.tmp
# roff: a leading dot or quote would start a request; backslashes escape.
esc() { sed -e 's/\\/\\e/g' -e 's/^\([.'"'"']\)/\\\&\1/' -e 's/-/\\-/g'; }
{
  echo ".TH QUORVIX 1 \"\" \"quorvix $version\" \"User Commands\""
  echo ".SH NAME"
  echo "quorvix \\- NFS\\-e conversions, script compilation and XML checks from the command line"
  echo ".SH SYNOPSIS"
  echo ".nf"
  "$cli" --help | esc
  echo ".fi"
  echo ".SH COMMANDS"
  for c in $("$cli" --help | sed -n 's/^  \([a-z][a-z-]*\) .*/\1/p'); do
    echo ".SS $c"
    echo ".nf"
    "$cli" "$c" --help | esc
    echo ".fi"
  done
  echo ".SH VERSION"
  echo ".nf"
  "$cli" --version | esc
  echo ".fi"
} >"$tmp"
mv "$tmp" "$out"
# Packages carry it compressed; -n keeps the bytes the same from build to build.
if [ -n "$gz" ]; then gzip -9n -c "$out" >"$gz.tmp" && mv "$gz.tmp" "$gz"; fi
