#!/usr/bin/env bash
# Checks that the package is reproducible: the source tree (its files as they stand, and the
# fetched fonts) is copied to another folder, at a path of another length, and packaged there by
# scripts/package; the two packages must be the same bytes. When they differ, diffoscope (when
# installed) or the packages' member and file listings say where.
# Usage: check_reproducible.sh DEB (DEB built by scripts/package in this source tree)
set -uo pipefail
deb=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
twin_dir=$root/build-package-twin
twin=$twin_dir/elsewhere/morvale

[ -f "$deb" ] || { echo "FAIL: no package at $deb"; exit 1; }
# The epoch scripts/package took for DEB: the environment's, else the last commit's.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct) ||
    { echo "FAIL: $root is no git checkout and SOURCE_DATE_EPOCH is not set"; exit 1; }
fi
export SOURCE_DATE_EPOCH

rm -rf "$twin_dir"
mkdir -p "$twin"
# The files git would commit, as they are now (a deleted one is left out), and the fonts.
(cd "$root" && git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
  tar --null -T - -cf -) | tar -xf - -C "$twin"
mkdir -p "$twin/assets/fonts"
cp "$root"/assets/fonts/*.ttf "$twin/assets/fonts/"

start=$SECONDS
twin_deb=$("$twin/scripts/package" 2>"$twin_dir/package.log" | tail -n 1)
[ -f "$twin_deb" ] ||
  { echo "FAIL: scripts/package at $twin wrote no package:"; tail -n 30 "$twin_dir/package.log"; exit 1; }
echo "reproducible: the second package, built at $twin, took $((SECONDS - start)) s"

if cmp -s "$deb" "$twin_deb"; then
  echo "ok: the packages built at $root and at $twin are the same bytes ($(sha256sum <"$deb" | cut -c1-16))"
  rm -rf "$twin_dir"
  exit 0
fi

echo "FAIL: the packages built at $root and at $twin differ:"
if command -v diffoscope >/dev/null; then
  diffoscope --text - --max-text-report-size 100000 "$deb" "$twin_deb"
else
  listing() {
    ar tv "$1"
    dpkg-deb --ctrl-tarfile "$1" | tar -tv --full-time
    dpkg-deb --fsys-tarfile "$1" | tar -tv --full-time
    local tree
    tree=$(mktemp -d)
    dpkg-deb -x "$1" "$tree"
    (cd "$tree" && find . -type f -exec sha256sum {} + | LC_ALL=C sort -k2)
    rm -rf "$tree"
  }
  diff <(listing "$deb") <(listing "$twin_deb")
  echo "(diffoscope, when installed, shows the differing bytes: apt-get install diffoscope-minimal)"
fi
echo "(the second build stays in $twin_dir)"
exit 1
