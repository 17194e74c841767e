#!/usr/bin/env bash
# Chromium reads the invoice report's HTML (CTest label "outside"):
#   invoice_outside.sh DIR TOOL   TOOL writes DIR/report.html; outside.sh html renders it and dumps its DOM; TOOL
#                                 checks that the DOM shows the sections in order with the model's cents
set -euo pipefail
dir="$1"
tool="$2"
here="$(cd "$(dirname "$0")" && pwd)"
rm -rf "$dir"
mkdir -p "$dir"
"$tool" write "$dir"
"$here/outside.sh" html "$dir"
"$tool" check "$dir"
