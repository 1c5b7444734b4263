#!/usr/bin/env bash
# The build refuses what the layers forbid in the code: a library sees only the public headers
# (include/) of the libraries it links, and no other library's private folder. What the build
# cannot see is the link list itself, so this checks that every library's dependencies point down.
# The layers, bottom to top: fmath, platform, seeds, analysis, render, art, logo, app (its shell on
# top of it).
root=${1:-.}
cd "$root" || exit 2
declare -A allowed=(
  [src/fmath]=""
  [src/platform]="fmath"
  [src/seeds]="fmath platform"
  [src/analysis]="fmath platform"
  [src/render]="fmath platform seeds fonts"
  [src/art]="fmath platform seeds analysis render"
  [src/logo]="fmath platform seeds render art"
  [src/app]="fmath platform seeds analysis render art logo app fonts"
  [src/app/shell]="fmath platform seeds analysis render art logo app fonts"
)
failures=0
for dir in "${!allowed[@]}"; do
  cmake_file="$dir/CMakeLists.txt"
  [ -f "$cmake_file" ] || { echo "$cmake_file is missing"; failures=$((failures + 1)); continue; }
  # The targets this folder's libraries link (its own target names excluded).
  own=$(grep -oE '(morvale_library|add_library|add_executable)\((morvale_[a-z_]+)' "$cmake_file" | sed -E 's/.*\(morvale_//' | tr '\n' ' ')
  for dep in $(grep -oE '\bmorvale_[a-z_]+\b' "$cmake_file" | sed 's/^morvale_//' | sort -u); do
    case " library library_headers private_headers test $own " in *" $dep "*) continue ;; esac
    if [[ " ${allowed[$dir]} " != *" $dep "* ]]; then
      echo "$cmake_file links morvale_$dep: $dir may not depend on it"
      failures=$((failures + 1))
    fi
  done
  # A library exports only its own include/ folder: the whole source tree would open every
  # library's private headers again.
  if grep -nE 'include_directories\(.*(CMAKE_SOURCE_DIR\}/src|\.\./)' "$cmake_file"; then
    echo "$cmake_file: a library may not add the source tree to its include path"
    failures=$((failures + 1))
  fi
done
if [ "$failures" -ne 0 ]; then
  echo "layers: 0 passed, $failures failed"
  exit 1
fi
echo "layers: 1 passed, 0 failed"
