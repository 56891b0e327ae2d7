#!/usr/bin/env bash
# Runs a GoogleTest program built for Windows under Wine on the X display it is given.
# usage: wine_gtest.sh PREFIX PROGRAM.exe [GTEST ARGUMENTS...]
set -uo pipefail
here=$(dirname "$(realpath "$0")")
source "$here/wine_env.sh" "$1"
program=$2
shift 2
"$WINE" "$program" "$@"
