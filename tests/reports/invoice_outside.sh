#!/usr/bin/env bash
# The invoice report's exports read by programs of others (CTest label "outside"):
#   invoice_outside.sh DIR TOOL   TOOL writes DIR/report.html; outside.sh html renders it and dumps its DOM; TOOL
#                                 checks that the DOM shows the sections in order with the model's cents
#   invoice_outside.sh DIR TOOL sums   TOOL writes the CSV and tab exports; outside.sh sums has LibreOffice Calc
#                                 read them and TOOL check their amounts
set -euo pipefail
dir="$1"
tool="$2"
mode="${3:-html}"
here="$(cd "$(dirname "$0")" && pwd)"
rm -rf "$dir"
mkdir -p "$dir"
"$tool" write "$dir"
if [ "$mode" = sums ]; then
  "$here/outside.sh" sums "$dir" "$tool"
  exit 0
fi
"$here/outside.sh" html "$dir"
"$tool" check "$dir"
