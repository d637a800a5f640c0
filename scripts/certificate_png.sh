#!/usr/bin/env bash
# Draws the first page of one certificate of the demo as the PNG the README shows:
#   scripts/certificate_png.sh [FILE]      (default docs/certificate-page.png)
# Runs the demo with seed 24 (PT-101 found out of its limit and adjusted), names an example
# site in the demo's own records, prints the demo's results again to PDF (so that the
# certificates carry the site) and draws the first certificate's page with pdftoppm.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/certificate-page.png}

scripts/setup.sh
work=$(mktemp -d /tmp/fci-certificate-png-XXXXXX)
trap 'rm -rf "$work"' EXIT
scripts/demo.sh --keep "$work/demo" --seed 24 >"$work/demo.log" 2>&1 || {
  cat "$work/demo.log" >&2
  echo "certificate_png: the demo failed" >&2
  exit 1
}
fci=(build/default/bin/fci --records "$work/demo/records.sqlite")
"${fci[@]}" site set organisation "Northfield Instruments Ltd" >/dev/null
"${fci[@]}" site set address "4 Mill Lane, Northfield" >/dev/null
"${fci[@]}" site set laboratory "CL-0417" >/dev/null
"${fci[@]}" report "$work/demo/results.json" --html "$work/report.html" --pdf "$work/report.pdf" >/dev/null
# Page 1 is the summary of the upload; page 2 the first certificate.
pdftoppm -png -r 110 -f 2 -l 2 -singlefile "$work/report.pdf" "$work/page"
mkdir -p "$(dirname "$out")"
mv "$work/page.png" "$out"
echo "certificate page drawn to $out"
