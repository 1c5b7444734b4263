#!/usr/bin/env bash
# Checks a built Debian package the way a user and a packager would meet it: its control fields
# and file list, the desktop entry, the AppStream metainfo, the icons, one version everywhere,
# lintian with not one tag, no build path and no compiler notes in it, the packaged painter
# painting the same pixels as the tested build, and the packaged window showing its icon with the
# WM_CLASS that its desktop entry names.
# Usage: check_package.sh DEB [REFERENCE_MORVALE_RENDER]
# MORVALE_TEST_DISPLAYS="FIRST LAST" picks the X display numbers tried (default 181 210).
set -uo pipefail
deb=$1
reference_render=${2:-}
root=$(cd "$(dirname "$0")/../.." && pwd)
# shellcheck source=tests/gui/window_test.sh
source "$root/tests/gui/window_test.sh"

failures=0
passes=0
pass() { passes=$((passes + 1)); echo "ok: $*"; }
fail() { failures=$((failures + 1)); echo "FAIL: $*"; }

[ -f "$deb" ] || { echo "FAIL: no package at $deb"; exit 1; }
for tool in dpkg-deb desktop-file-validate appstreamcli lintian file readelf python3 Xvfb xprop \
  xdotool; do
  command -v "$tool" >/dev/null ||
    { echo "FAIL: $tool is not installed (scripts/setup installs it)"; exit 1; }
done

field() { dpkg-deb --field "$deb" "$1"; }
version=$(field Version)
id=org.morvale.Morvale
icon_sizes="16 24 32 48 64 128 256 512"
tree=$work/tree
dpkg-deb -x "$deb" "$tree"

# Control fields: the name and version in the file name, the runtime libraries found by
# dpkg-shlibdeps (Qt for the window; libpng, oneTBB, OpenSSL, FreeType for both) and the Qt
# window-system plugins they do not see.
[ "$(basename "$deb")" = "morvale_${version}_amd64.deb" ] && [ "$(field Package)" = morvale ] &&
  [ "$(field Architecture)" = amd64 ] && pass "name, version, architecture: $(basename "$deb")" ||
  fail "file name $(basename "$deb") against Package $(field Package) Version $version"
depends=$(field Depends)
depended=$(tr ',' '\n' <<<"$depends" | sed -E 's/^ *([^ ]+).*/\1/')
missing=""
for library in libc6 libstdc++6 libqt6widgets6 libqt6opengl6 libqt6dbus6 libpng16-16 libtbb12 \
  libssl3 libfreetype6 qt6-qpa-plugins; do
  grep -qxF "$library" <<<"$depended" || missing+=" $library"
done
[ -z "$missing" ] && pass "Depends names the runtime libraries" ||
  fail "Depends lacks$missing: $depends"

# The file list, exactly: a missing file or a stray one (a developer tool, a test) fails.
expected=$(
  cat <<LIST
./usr/bin/morvale
./usr/bin/morvale-render
./usr/share/applications/$id.desktop
./usr/share/doc/morvale/Hack-LICENSE.md
./usr/share/doc/morvale/Ubuntu-Font-Licence-1.0.txt
./usr/share/doc/morvale/changelog.gz
./usr/share/doc/morvale/copyright
$(for n in $icon_sizes; do echo "./usr/share/icons/hicolor/${n}x${n}/apps/$id.png"; done)
./usr/share/man/man1/morvale-render.1.gz
./usr/share/man/man1/morvale.1.gz
./usr/share/metainfo/$id.metainfo.xml
LIST
)
actual=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | LC_ALL=C sort)
if [ "$actual" = "$(LC_ALL=C sort <<<"$expected")" ]; then
  pass "the package holds exactly the expected files"
else
  fail "file list differs (< expected, > packaged):"
  diff <(LC_ALL=C sort <<<"$expected") <(echo "$actual") | grep '^[<>]'
fi

desktop=$tree/usr/share/applications/$id.desktop
metainfo=$tree/usr/share/metainfo/$id.metainfo.xml
desktop-file-validate "$desktop" >"$work/dfv.log" 2>&1 && ! [ -s "$work/dfv.log" ] &&
  pass "desktop-file-validate" || { fail "desktop-file-validate:"; cat "$work/dfv.log"; }
appstreamcli validate --no-net --explain "$metainfo" >"$work/as.log" 2>&1 &&
  pass "appstreamcli validate --no-net" || { fail "appstreamcli validate:"; cat "$work/as.log"; }
desktop_key() { sed -n "s/^$1=//p" "$desktop"; }
launchable="<launchable type=\"desktop-id\">$id.desktop</launchable>"
[ "$(desktop_key Icon)" = "$id" ] && [ "$(grep -c "$launchable" "$metainfo")" = 1 ] &&
  pass "desktop entry and metainfo name the id $id" || fail "Icon or launchable is not $id"

# Every icon is a PNG with alpha of the size its folder names.
bad_icons=""
for n in $icon_sizes; do
  icon=$tree/usr/share/icons/hicolor/${n}x${n}/apps/$id.png
  file -b "$icon" | grep -q "^PNG image data, $n x $n, 8-bit/color RGBA" || bad_icons+=" ${n}x${n}"
done
[ -z "$bad_icons" ] && pass "icons are RGBA PNGs of their folders' sizes" ||
  fail "bad icons:$bad_icons"

# One version: the package, the metainfo's release, both man pages, the painter and the PNG's
# Software text.
render=$tree/usr/bin/morvale-render
zcat "$tree/usr/share/man/man1/morvale.1.gz" "$tree/usr/share/man/man1/morvale-render.1.gz" |
  grep '^\.TH' >"$work/th.txt"
sample=$tree/usr/bin/morvale
"$render" "$sample" --long-side 320 -o "$work/packaged.png" 2>"$work/render.log" ||
  { fail "the packaged morvale-render failed:"; cat "$work/render.log"; }
software=$(python3 - "$work/packaged.png" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
at = 8
while at < len(data):
    length, kind = struct.unpack(">I4s", data[at:at + 8])
    body = data[at + 8:at + 8 + length]
    keyword, rest = body.split(b"\0", 1) if kind == b"iTXt" else (b"", b"")
    if keyword == b"Software":
        # compression flag and method, then the language tag and translated keyword
        language, rest = rest[2:].split(b"\0", 1)
        translated, text = rest.split(b"\0", 1)
        print(text.decode())
    at += 12 + length
PY
)
if grep -q "<release version=\"$version\"" "$metainfo" &&
  [ "$(grep -c "\"morvale $version\"" "$work/th.txt")" = 2 ] &&
  [ "$("$render" --version)" = "morvale-render $version" ] &&
  [ "$software" = "morvale $version" ]; then
  pass "version $version in the package, metainfo, man pages, morvale-render and the PNG"
else
  fail "versions differ: package $version, PNG Software '$software', morvale-render" \
    "'$("$render" --version)', metainfo $(grep -o '<release version="[^"]*"' "$metainfo")"
  cat "$work/th.txt"
fi

# The packaged (Release, hardened) painter paints the tested build's pixels, byte for byte.
if [ -n "$reference_render" ]; then
  "$reference_render" "$sample" --long-side 320 -o "$work/reference.png" 2>>"$work/render.log" &&
    cmp -s "$work/packaged.png" "$work/reference.png" &&
    pass "packaged morvale-render paints the same PNG as $reference_render" ||
    fail "packaged morvale-render's PNG differs from $reference_render's"
fi

# lintian at its most particular (-EvIL +pedantic: every severity, the experimental and pedantic
# tags too): not one tag. The root warning is lintian's own, about how it was run.
lintian -EvIL +pedantic --fail-on error,warning,info,pedantic,experimental --tag-display-limit 0 \
  "$deb" >"$work/lintian.log" 2>&1
lintian_status=$?
grep -v '^N: \|^running with root privileges' "$work/lintian.log" >"$work/lintian-tags.log"
sed 's/^/  lintian: /' "$work/lintian-tags.log"
[ "$lintian_status" = 0 ] && ! grep -q '^[EWIPXO]: ' "$work/lintian-tags.log" &&
  pass "lintian -EvIL +pedantic reports no tag" || fail "lintian (status $lintian_status)"

# No build path in the package: the programs and every other file are the same bytes wherever
# the sources stood (dpkg-buildflags' -ffile-prefix-map; tests/packaging/check_reproducible.sh
# builds a second package elsewhere and compares).
with_path=$(grep -rlF -- "$root" "$tree" | sed "s|^$tree/|./|")
[ -z "$with_path" ] && pass "no file in the package names the source tree $root" ||
  fail "files that name the source tree $root: $(tr '\n' ' ' <<<"$with_path")"
# Debian strips the compiler's notes (dh_strip); so does the package's stripped install.
with_notes=""
for program in "$tree/usr/bin/morvale" "$render"; do
  readelf -S -W "$program" | grep -qE ' \.comment | \.note ' && with_notes+=" ${program#"$tree"/}"
done
[ -z "$with_notes" ] && pass "the programs have no .comment or .note section" ||
  fail "programs with a .comment or .note section:$with_notes"

# The packaged window: its WM_CLASS is what StartupWMClass names, and it carries an icon.
# shellcheck disable=SC2086
start_xvfb ${MORVALE_TEST_DISPLAYS:-181 210}
"$tree/usr/bin/morvale" >"$work/morvale.log" 2>&1 &
pids+=("$!")
window=$(timeout 60 xdotool search --sync --name 'morvale — binary to art' | head -1)
if [ -z "$window" ]; then
  fail "the packaged morvale showed no window:"
  cat "$work/morvale.log"
else
  wm_class=$(xprop -id "$window" WM_CLASS | sed -n 's/.*= "\(.*\)", "\(.*\)"$/\2/p')
  [ "$wm_class" = "$(desktop_key StartupWMClass)" ] &&
    pass "WM_CLASS class \"$wm_class\" is the desktop entry's StartupWMClass" ||
    fail "WM_CLASS class '$wm_class', StartupWMClass '$(desktop_key StartupWMClass)'"
  # _NET_WM_ICON starts with the width and height of its first image.
  icon_size=$(xprop -id "$window" -notype 32c _NET_WM_ICON |
    sed -n 's/^_NET_WM_ICON = \([0-9]*\), \([0-9]*\),.*/\1x\2/p')
  [ "$icon_size" = 256x256 ] && pass "the window's _NET_WM_ICON is the 256x256 logo" ||
    fail "_NET_WM_ICON: '${icon_size:-absent}'"
fi

echo "package: $passes passed, $failures failed"
[ "$failures" = 0 ]
