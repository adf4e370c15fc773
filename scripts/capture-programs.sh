#!/usr/bin/env bash
# Stands in for zerlinthc and keeps a copy of every program it is asked to compile, then runs
# the real compiler. Run the end-to-end suite through it to collect the programs it builds:
#   ZERLINTHC_REAL=build/bin/zerlinthc CAPTURE_DIR=/tmp/corpus \
#     ZERLINTHC=$PWD/scripts/capture-programs.sh make test-e2e
set -uo pipefail
real=${ZERLINTHC_REAL:?the compiler to run}
dir=${CAPTURE_DIR:?where to keep the programs}
mkdir -p "$dir"
args=("$@")
for i in "${!args[@]}"; do
  a=${args[$i]}
  if [ "$a" = "-" ]; then
    tmp=$(mktemp)
    cat >"$tmp"
    name="$dir/$(sha1sum "$tmp" | cut -c1-16).zl"
    mv "$tmp" "$name"
    args[$i]=$name
    break
  elif [[ "$a" == *.zl ]] && [ -f "$a" ]; then
    cp "$a" "$dir/$(sha1sum "$a" | cut -c1-16).zl"
    break
  fi
done
exec "$real" "${args[@]}"
