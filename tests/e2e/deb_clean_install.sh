#!/usr/bin/env bash
# Installs the .deb on a clean Debian 12 (a minimal chroot) with apt, starts the program the
# way the menu does (the Exec line of its desktop file) on a virtual display, sends it a
# message from a second host and checks that it answers "OK" and plays its own GetMsg.wav
# from the installed data folder. Needs root and the Debian mirror (debootstrap, apt), so it
# is run by hand, not by the test suite:
#   tests/e2e/deb_clean_install.sh build/release/parlane_1.1.0_amd64.deb
# The clean system is made once in $PARLANE_CLEAN_ROOT (default /var/tmp/parlane-clean-root)
# and every run works on an overlay of it, so the clean system stays clean.
set -u
deb=$(readlink -f "${1:?usage: deb_clean_install.sh PACKAGE.deb}")
here=$(cd "$(dirname "$0")" && pwd)
base=${PARLANE_CLEAN_ROOT:-/var/tmp/parlane-clean-root}
# shellcheck source=tests/support/nslan.sh
. "$here/../support/nslan.sh"

fail=0
ok() { echo "PASS: $*"; }
bad() {
    echo "FAIL: $*"
    fail=1
}

if [ ! -x "$base/usr/bin/apt-get" ]; then
    echo "making a clean Debian 12 in $base"
    debootstrap --variant=minbase bookworm "$base" http://deb.debian.org/debian >/dev/null ||
        { echo "FAIL: debootstrap"; exit 1; }
fi

nslan_init 10.79.0 || exit 1
W=$NSLAN_DIR
root=$W/root
mounts=()
cleanup() {
    local i
    for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do umount -l "${mounts[$i]}" 2>/dev/null; done
    nslan_cleanup
}
trap cleanup EXIT
mkdir -p "$W/upper" "$W/work" "$root"
mount -t overlay overlay -o "lowerdir=$base,upperdir=$W/upper,workdir=$W/work" "$root" && mounts+=("$root")
mount -t proc proc "$root/proc" && mounts+=("$root/proc")
mount --rbind /dev "$root/dev" && mounts+=("$root/dev")
mkdir -p "$root/tmp/.X11-unix"
mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix" && mounts+=("$root/tmp/.X11-unix")
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$deb" "$root/tmp/"

echo "installing $(basename "$deb") with apt (no recommended packages)"
if chroot "$root" sh -c "apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq \
        --no-install-recommends strace /tmp/$(basename "$deb")" >"$W/apt.log" 2>&1; then
    ok "apt installs the package and its dependencies ($(grep -c '^Setting up' "$W/apt.log") packages)"
else
    tail -20 "$W/apt.log"
    bad "apt install"
    exit 1
fi
exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/org.parlane.Parlane.desktop")
[ "$exec_line" = parlane ] && ok "menu entry runs \"$exec_line\"" || bad "menu entry Exec=$exec_line"

exec 3>"$W/display"
setsid Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp </dev/null >"$W/xvfb.log" 2>&1 &
nslan_track $!
exec 3>&-
nslan_wait 10 test -s "$W/display" || { bad "Xvfb"; exit 1; }
display=:$(cat "$W/display")

nslan_add_host x userpc
nslan_add_host y otherpc
nslan_write_hosts --debian
# The chroot has files of its own: its hosts file names the computer as Debian's installer
# writes it, so that the own name resolves without asking a DNS server.
printf '127.0.0.1\tlocalhost\n127.0.1.1\t%s\n' "${NSLAN_NAME[x]}" >"$root/etc/hosts"
mkdir -p "$root/root/run" && chmod 700 "$root/root/run"
printf 'pcm.!default { type null }\n' >"$root/root/.asoundrc"
# Started from the home folder, as a menu starts it; the sound must come from /usr/share/parlane.
nslan_spawn x parlane.log chroot "$root" env -C /root HOME=/root XDG_RUNTIME_DIR=/root/run \
    DISPLAY="$display" PATH=/usr/bin:/bin strace -f -e trace=openat,access,newfstatat \
    -o /tmp/parlane.trace $exec_line
pid=$NSLAN_LAST_PID
window() { DISPLAY=$display xdotool search --name '^Parlane v1\.1$' 2>/dev/null | head -1; }
has_window() { [ -n "$(window)" ]; }
if nslan_wait 20 has_window; then
    ok "the installed program shows its window"
    DISPLAY=$display import -window root "$W/clean-install.png" 2>/dev/null &&
        cp "$W/clean-install.png" /tmp/parlane-clean-install.png
else
    cat "$W/parlane.log"
    bad "no window"
fi
answer=$(nslan_exec y timeout 6 bash -c \
    "exec 3<>/dev/udp/${NSLAN_IP[x]}/8888; printf 'Hallo von otherpc' >&3; head -c 2 <&3")
[ "$answer" = OK ] && ok "it answers a message from another host with OK" || bad "answer: '$answer'"
wav_opened() { grep -q 'openat(.*"/usr/share/parlane/GetMsg.wav"' "$root/tmp/parlane.trace"; }
if nslan_wait 5 wav_opened; then
    ok "it plays /usr/share/parlane/GetMsg.wav"
else
    grep -i 'getmsg\|sounds' "$root/tmp/parlane.trace" | head
    bad "GetMsg.wav not opened from /usr/share/parlane"
fi
kill -0 "$pid" 2>/dev/null && ok "it runs on" || bad "it ended: $(tail -5 "$W/parlane.log")"
exit $fail
