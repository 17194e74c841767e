#!/usr/bin/env bash
# The report's exports read by programs of others (CTest label "outside"); a missing reader fails the check.
#   outside.sh html DIR   Chromium renders report.html: a screenshot DIR/report.png and the DOM, which may hold no
#                         element but the page's own (no text of the report became markup)
#   outside.sh calc DIR TOOL   LibreOffice Calc reads report.csv (quoted fields as text) into .ods and .xlsx and
#                         writes both back as CSV; TOOL compare-csv finds every cell unchanged
#   outside.sh sums DIR TOOL   LibreOffice Calc reads report.csv, report.txt and report-de.csv (German separators,
#                         read in a German locale) as a user opens them, quoted fields included, into flat .fods
#                         sheets; TOOL check-sums finds every amount a number and every table adding up
#   outside.sh xml DIR    xmllint reads report.xml
#   outside.sh clients DIR TOOL   LibreOffice Calc reads the clients page's plain and detailed files (every column
#                         as text) into .ods and .xlsx and writes both back as ";"-separated CSV; TOOL compare finds
#                         every field of every client unchanged
# A check's Calc conversions all run in one start of the office, which costs far more than they do.
set -euo pipefail
check="$1"
dir="$2"
here="$(cd "$(dirname "$0")" && pwd)"

need() {
  command -v "$1" >/dev/null 2>&1 || { echo "$1 is missing (scripts/setup installs it)" >&2; exit 1; }
}

profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT

# Calc conversions: "convert IN INFILTER OUT OUTFILTER" adds one to the list, the filters named as --infilter and
# --convert-to name them ("Name:Options"; INFILTER empty for the office's own detection); "run_conversions" starts
# the office once, on a profile that holds the Basic macro working through the list (calc-profile/), and fails with
# the office's reasons unless every conversion was made.
conversions="$profile/conversions"
# The filters --convert-to picks for these extensions.
declare -A store=([ods]="calc8" [xlsx]="Calc MS Excel 2007 XML")
convert() {
  printf '%s\t%s\t%s\t%s\n' "$@" >> "$conversions"
}
run_conversions() {
  cp -R "$here/calc-profile/." "$profile/"
  local status=0
  timeout 900 soffice "-env:UserInstallation=file://$profile" --headless --norestore \
    "macro:///Standard.Conversions.Run(\"$conversions\")" > "$profile/office.log" 2>&1 || status=$?
  touch "$conversions.log"
  cat "$conversions.log"
  if [ "$status" -ne 0 ] || grep -qv '^converted ' "$conversions.log" \
    || [ "$(wc -l < "$conversions.log")" -ne "$(wc -l < "$conversions")" ]; then
    echo "Calc did not make every conversion (exit status $status):" >&2
    cat "$profile/office.log" >&2
    exit 1
  fi
}

case "$check" in
html)
  need chromium
  flags=(--headless --no-sandbox --disable-gpu --disable-quic --no-first-run --disable-background-networking
         --disable-component-update --disable-sync --disable-dev-shm-usage --user-data-dir="$profile")
  # Chromium's socket goes into its temporary folder, whose path a socket's address must hold: a short one of its own.
  sockets=$(mktemp -d /tmp/quillon-XXXXXX)
  trap 'rm -rf "$profile" "$sockets"' EXIT
  rm -f "$dir/report.png"
  TMPDIR="$sockets" timeout 600 chromium "${flags[@]}" --window-size=1280,1600 --screenshot="$dir/report.png" \
    "file://$dir/report.html" >/dev/null 2>&1
  [ "$(head -c 8 "$dir/report.png" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ] \
    || { echo "no screenshot" >&2; exit 1; }
  TMPDIR="$sockets" timeout 600 chromium "${flags[@]}" --dump-dom "file://$dir/report.html" 2>/dev/null \
    > "$dir/report.dom"
  grep -q '<table' "$dir/report.dom" || { echo "the page has no table" >&2; exit 1; }
  grep -q '&lt;b&gt;' "$dir/report.dom" || { echo "the description with markup characters is missing" >&2; exit 1; }
  elements=$(grep -o '<[A-Za-z][A-Za-z0-9]*' "$dir/report.dom" | tr 'A-Z' 'a-z' | sort -u | tr '\n' ' ')
  for e in $elements; do
    case "$e" in
    '<html'|'<head'|'<title'|'<style'|'<body'|'<div'|'<h2'|'<h3'|'<table'|'<tbody'|'<tr'|'<th'|'<td'|'<span') ;;
    *) echo "an element from the report's data: $e" >&2; exit 1 ;;
    esac
  done
  echo "elements: $elements"
  ;;
calc)
  need soffice
  tool="$3"
  out="$dir/calc"
  rm -rf "$out"
  mkdir -p "$out/ods" "$out/xlsx"
  for format in ods xlsx; do
    convert "$dir/report.csv" "CSV:44,34,76,1,,0,true,false" "$out/report.$format" "${store[$format]}"
    convert "$out/report.$format" "" "$out/$format/report.csv" \
      'Text - txt - csv (StarCalc):44,34,76,1,,0,true,true,false'
  done
  run_conversions
  for format in ods xlsx; do
    [ -s "$out/report.$format" ] || { echo "Calc wrote no .$format" >&2; exit 1; }
    "$tool" compare-csv "$dir/report.csv" "$out/$format/report.csv"
  done
  ;;
clients)
  need soffice
  tool="$3"
  out="$dir/clients-calc"
  rm -rf "$out"
  mkdir -p "$out/ods" "$out/xlsx"
  text=$(seq 1 12 | sed 's|$|/2|' | paste -sd/)
  for name in clients clients-detail; do
    for format in ods xlsx; do
      convert "$dir/$name.csv" "CSV:59,34,76,1,$text,0,true,false" "$out/$name.$format" "${store[$format]}"
      convert "$out/$name.$format" "" "$out/$format/$name.csv" \
        'Text - txt - csv (StarCalc):59,34,76,1,,0,true,true,false'
    done
  done
  run_conversions
  for name in clients clients-detail; do
    for format in ods xlsx; do
      [ -s "$out/$name.$format" ] || { echo "Calc wrote no $name.$format" >&2; exit 1; }
      "$tool" compare "$dir/$name.csv" "$out/$format/$name.csv"
    done
  done
  ;;
sums)
  need soffice
  tool="$3"
  out="$dir/sums"
  rm -rf "$out"
  mkdir -p "$out"
  # Field separator, quote, UTF-8, from line 1, no column types, the language, quoted fields not as text,
  # special numbers detected: what the import dialog offers a user of that language.
  flat="OpenDocument Spreadsheet Flat XML"
  convert "$dir/report.csv" "Text - txt - csv (StarCalc):44,34,76,1,,1033,false,true" "$out/report-csv.fods" "$flat"
  convert "$dir/report.txt" "Text - txt - csv (StarCalc):9,34,76,1,,1033,false,true" "$out/report-txt.fods" "$flat"
  convert "$dir/report-de.csv" "Text - txt - csv (StarCalc):59,34,76,1,,1031,false,true" "$out/report-de.fods" "$flat"
  run_conversions
  for name in report-csv report-txt report-de; do
    [ -s "$out/$name.fods" ] || { echo "Calc wrote no $name.fods" >&2; exit 1; }
    "$tool" check-sums "$out/$name.fods"
  done
  ;;
xml)
  need xmllint
  xmllint --noout "$dir/report.xml"
  grep -q '<NODE Name="Items\[0\]">' "$dir/report.xml" || { echo "no report items" >&2; exit 1; }
  ;;
*)
  echo "unknown check $check" >&2
  exit 2
  ;;
esac
