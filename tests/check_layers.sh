#!/usr/bin/env bash
# Fails when a library includes a header of a library above it, or another library's internal
# (detail/) headers. The layers, bottom to top: platform, seeds, analysis, render, art, logo, app.
root=${1:-.}
cd "$root/src" || exit 2
declare -A allowed=(
  [platform]="platform"
  [seeds]="platform seeds"
  [analysis]="platform analysis"
  [render]="platform seeds render assets"
  [art]="platform seeds analysis render art"
  [logo]="platform seeds render art logo"
  [app]="platform seeds analysis render art logo app assets"
)
failures=0
for lib in "${!allowed[@]}"; do
  [ -d "$lib" ] || continue
  while IFS= read -r line; do
    file=${line%%:*}
    target=$(sed -E 's/.*#include "([a-z_]+)\/.*/\1/' <<<"$line")
    header=$(sed -E 's/.*#include "([^"]+)".*/\1/' <<<"$line")
    if [[ " ${allowed[$lib]} " != *" $target "* ]]; then
      echo "$file includes $header: $lib may not depend on $target"
      failures=$((failures + 1))
    elif [ "$target" != "$lib" ] && [[ "$header" == */detail/* ]]; then
      echo "$file includes $header: another library's internal header"
      failures=$((failures + 1))
    fi
  done < <(grep -rnE '#include "[a-z_]+/' "$lib" | grep -v '#include "[a-z_]*\.hpp"')
done
if [ "$failures" -ne 0 ]; then
  echo "layers: 0 passed, $failures failed"
  exit 1
fi
echo "layers: 1 passed, 0 failed"
