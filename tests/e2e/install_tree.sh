#!/usr/bin/env bash
# Installs a build into a scratch root as a package would (prefix /usr) and checks that every
# file a desktop needs is in its place: program, menu entry, icons, sound, metainfo. Then lets
# appstreamcli check the installed tree as a whole (metainfo, desktop file and icon together).
# Usage: install_tree.sh BUILD_DIR APP_ID
set -u
build=$1
id=$2
root=$(mktemp -d /tmp/parlane-install.XXXXXX)
trap 'rm -rf "$root"' EXIT

fail=0
bad() {
    echo "FAIL: $*"
    fail=1
}

if ! DESTDIR=$root cmake --install "$build" --prefix /usr >"$root.log" 2>&1; then
    cat "$root.log"
    rm -f "$root.log"
    echo "FAIL: cmake --install"
    exit 1
fi
rm -f "$root.log"

[ -x "$root/usr/bin/parlane" ] || bad "program not at /usr/bin/parlane"
[ -f "$root/usr/share/applications/$id.desktop" ] || bad "no menu entry $id.desktop"
[ -f "$root/usr/share/metainfo/$id.metainfo.xml" ] || bad "no metainfo $id.metainfo.xml"
[ -f "$root/usr/share/parlane/GetMsg.wav" ] || bad "no GetMsg.wav in /usr/share/parlane"
file -b "$root/usr/share/parlane/GetMsg.wav" 2>/dev/null | grep -q 'WAVE audio' ||
    bad "GetMsg.wav is not a WAVE file"
svg=$root/usr/share/icons/hicolor/scalable/apps/$id.svg
[ -f "$svg" ] && grep -q '<svg' "$svg" || bad "no scalable icon $id.svg"
for size in 16 22 24 32 48 64 128 256; do
    png=$root/usr/share/icons/hicolor/${size}x${size}/apps/$id.png
    file -b "$png" 2>/dev/null | grep -q "PNG image data, $size x $size," ||
        bad "icon ${size}x${size}: $(file -b "$png" 2>&1)"
done
grep -qx "Icon=$id" "$root/usr/share/applications/$id.desktop" 2>/dev/null ||
    bad "menu entry does not name icon $id"

# No file may land outside the FHS places a package owns.
stray=$(cd "$root" && find . -type f | grep -v -E '^\./usr/(bin|share/(applications|metainfo|icons/hicolor|parlane|doc))/')
[ -z "$stray" ] || bad "files outside the expected places: $stray"

appstreamcli validate-tree --no-net --explain "$root" || bad "appstreamcli validate-tree"

[ $fail -eq 0 ] && echo "PASS: installed tree of $id"
exit $fail
