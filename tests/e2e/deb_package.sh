#!/usr/bin/env bash
# Builds the .deb from a build tree and checks what a user's apt will see: the files in their
# places, Depends taken from the libraries the program really links, and a program built for
# the prefix it is packaged under (else it would look for its sound in the wrong folder).
# Usage: deb_package.sh BUILD_DIR
set -u
build=$(cd "$1" && pwd)
out=$(mktemp -d /tmp/parlane-deb.XXXXXX)
trap 'rm -rf "$out"' EXIT
fail=0
bad() {
    echo "FAIL: $*"
    fail=1
}

if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1; then
    cat "$out/cpack.log"
    echo "FAIL: cpack"
    exit 1
fi
deb=$(ls "$out"/*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || {
    echo "FAIL: no .deb made"
    exit 1
}
echo "built $(basename "$deb")"

depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# The program links these; the SVG plugins are loaded at run time.
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libqt6svg6; do
    # The names are matched as they are written: the + of libstdc++6 is no regex operator.
    grep -qE "(^|, )${lib//+/\\+}( |,|$)" <<<"$depends" || bad "Depends lacks $lib"
done

files=$(dpkg-deb -c "$deb" | awk '{ print $NF }')
for f in ./usr/bin/parlane ./usr/share/parlane/GetMsg.wav \
    ./usr/share/applications/org.parlane.Parlane.desktop \
    ./usr/share/metainfo/org.parlane.Parlane.metainfo.xml \
    ./usr/share/icons/hicolor/scalable/apps/org.parlane.Parlane.svg \
    ./usr/share/icons/hicolor/48x48/apps/org.parlane.Parlane.png; do
    grep -qxF "$f" <<<"$files" || bad "package lacks $f"
done

mkdir "$out/root"
dpkg-deb -x "$deb" "$out/root"
grep -qaF /usr/share/parlane "$out/root/usr/bin/parlane" ||
    bad "the packaged program does not look in /usr/share/parlane (configure with -DCMAKE_INSTALL_PREFIX=/usr)"

[ $fail -eq 0 ] && echo "PASS: $(basename "$deb")"
exit $fail
