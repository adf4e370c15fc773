#!/usr/bin/env bash
# Builds every program of a directory with two compilers, optimized and with -O0, and reports
# every difference: in the exit status, in any file written (bytecode, ABI, layout,
# metadata) or in the error codes of a refused program.
#   scripts/compare-builds.sh OLD_COMPILER NEW_COMPILER PROGRAM_DIR
set -uo pipefail
old=$1 new=$2 programs=$3
differences=0 built=0 refused=0
for f in "$programs"/*.zl; do
  for flags in "" "-O0"; do
    a=$(mktemp -d) b=$(mktemp -d)
    "$old" build "$f" -o "$a" $flags >"$a.out" 2>&1; sa=$?
    "$new" build "$f" -o "$b" $flags >"$b.out" 2>&1; sb=$?
    if [ "$sa" != "$sb" ]; then
      echo "status $f $flags: $sa, now $sb"; differences=$((differences + 1))
    elif ! diff -r -q "$a" "$b" >/dev/null; then
      echo "files $f $flags"; diff -r -q "$a" "$b" | head -3; differences=$((differences + 1))
    elif [ "$sa" = 0 ]; then
      built=$((built + 1))
    elif ! diff -q <(grep -o '^error\[E[0-9]*\]' "$a.out") <(grep -o '^error\[E[0-9]*\]' "$b.out") >/dev/null; then
      echo "codes $f $flags"; differences=$((differences + 1))
    else
      refused=$((refused + 1))
    fi
    rm -rf "$a" "$b" "$a.out" "$b.out"
  done
done
echo "$(ls "$programs"/*.zl | wc -l) programs: $built builds identical, $refused refused alike, $differences differences"
[ "$differences" = 0 ]
