#!/usr/bin/env bash
# The answers a user at a terminal gets from the program and the capture tool when asking for
# help or the version: the status, the first line printed, and nothing on standard error.
# usage: help_test.sh PROGRAM CAPTURE VERSION
set -uo pipefail
program=$1
capture=$2
version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# command | arguments | status | first line of standard output
while IFS='|' read -r command args status first; do
    "$command" $args >"$work/out" 2>"$work/err" </dev/null
    got=$?
    said=$(head -n1 "$work/out")
    if [ "$got" != "$status" ] || [ "$said" != "$first" ] || { [ "$status" = 0 ] && [ -s "$work/err" ]; }; then
        echo "FAIL: $(basename "$command") $args: status $got, printed '$said', said '$(cat "$work/err")'" >&2
        failures=$((failures + 1))
    fi
done <<TABLE
$program|--help|0|Usage: orvanthe [--help | --version]
$program|--version|0|Orvanthe $version
$program|--help --version|2|
$capture|--help|0|usage: orvanthe-capture [options]   (run where data/ is)
$capture|-h|0|usage: orvanthe-capture [options]   (run where data/ is)
$capture|--sizes 3|2|
TABLE

[ "$failures" = 0 ] && echo "help_test: all passed"
exit $((failures > 0))
