#!/usr/bin/env bash
# The real neighbourhood layer on a LAN of network namespaces. Hosts hosta and hostb, and the
# client, each run their own avahi-daemon and system bus, and announce themselves as the
# program does. From the client, a scan must list the workgroup once (announced in two letter
# cases) with all three computers and the addresses their names resolve to. No DNS server
# answers and each host's /etc/hosts gives its own name a loopback address, as Debian's does,
# so the addresses come from mDNS. Then: without peers, and without avahi. Needs root.
# Usage: netns_neighbourhood.sh PATH/TO/lan_probe
set -u
probe=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/nslan.sh"

fail=0
check() { # description, command...
    local what=$1
    shift
    if "$@"; then echo "PASS: $what"; else echo "FAIL: $what"; fail=1; fi
}

declare -A avahi=()
nslan_init 10.98.0 || exit 1
trap nslan_cleanup EXIT
nslan_add_host a hosta || exit 1
nslan_add_host b hostb || exit 1
nslan_add_host c client || exit 1
for key in a b c; do
    mkdir -p "/etc/netns/${NSLAN_NS[$key]}"
    printf '127.0.0.1\tlocalhost\n127.0.1.1\t%s\n' "${NSLAN_NAME[$key]}" >"/etc/netns/${NSLAN_NS[$key]}/hosts"
    : >"/etc/netns/${NSLAN_NS[$key]}/resolv.conf"
    nslan_start_bus $key || exit 1
    nslan_start_avahi $key || exit 1
    avahi[$key]=$NSLAN_LAST_PID
done
nslan_spawn a a-publish.log -- "$probe" publish TESTGROUP; pub_a=$NSLAN_LAST_PID
nslan_spawn b b-publish.log -- "$probe" publish TESTGROUP; pub_b=$NSLAN_LAST_PID
nslan_spawn c c-publish.log -- "$probe" publish testgroup

scan() { nslan_exec c "$probe" scan >"$NSLAN_DIR/scan.out" 2>&1; }
computers() { grep -c $'\t' "$NSLAN_DIR/scan.out"; }
three_found() { scan && [ "$(computers)" -ge 3 ]; }

nslan_wait 30 three_found
echo "--- scan with two peers"
cat "$NSLAN_DIR/scan.out"
out=$(cat "$NSLAN_DIR/scan.out")
check "scan succeeded" grep -q '^result=1 ' <<<"$out"
check "one workgroup, in either letter case" \
    test "$(cut -f1 -s <<<"$out" | sort -u | tr '[:lower:]' '[:upper:]' | sort -u)" = TESTGROUP
check "exactly three computers" test "$(computers)" = 3
check "hosta with its address" grep -qP '\t\\\\hosta\t10\.98\.0\.10$' <<<"$out"
check "hostb with its address" grep -qP '\t\\\\hostb\t10\.98\.0\.11$' <<<"$out"
check "own computer with its LAN address" grep -qP '\t\\\\client\t10\.98\.0\.12$' <<<"$out"
check "listed in ascending order" \
    test "$(cut -f2 -s <<<"$out" | tr '\n' ' ')" = '\\client \\hosta \\hostb '

echo "--- names resolved on two threads at once"
out=$(nslan_exec c "$probe" resolve hosta hostb nosuchhost 2>&1)
echo "$out"
check "each name gives one answer, the right one" \
    test "$out" = $'hosta\t10.98.0.10\nhostb\t10.98.0.11\nnosuchhost\t'

echo "--- timings (milliseconds)"
for i in 1 2 3; do scan; sed -n 1p "$NSLAN_DIR/scan.out"; done

nslan_kill "$pub_a"
# A copy that dies without a word is withdrawn too: the daemon drops what a lost client published.
kill -KILL "$pub_b"
only_own() { scan && [ "$(computers)" = 1 ]; }
nslan_wait 15 only_own
echo "--- scan without peers"
cat "$NSLAN_DIR/scan.out"
check "without peers only the own computer is listed" \
    grep -qP '\t\\\\client\t10\.98\.0\.12$' "$NSLAN_DIR/scan.out"

echo "--- scan without a system bus"
out=$(nslan_exec c env DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent "$probe" scan 2>&1)
echo "$out"
check "without a system bus the scan finds nothing, silently" test "${out%% ms=*}" = result=0

echo "--- no network"
check "with the LAN interface up there is a network" \
    test "$(nslan_exec c "$probe" present)" = present=1
ip -n "${NSLAN_NS[c]}" link set eth0 down
check "with the LAN interface down there is none" \
    test "$(nslan_exec c "$probe" present)" = present=0
out=$(nslan_exec c "$probe" scan 2>&1)
ip -n "${NSLAN_NS[c]}" link set eth0 up
echo "$out"
check "and the scan finds nothing" test "${out%% ms=*}" = result=0

echo "--- scan without avahi-daemon"
nslan_kill "${avahi[c]}"
out=$(nslan_exec c "$probe" scan 2>&1)
echo "$out"
check "without avahi-daemon the scan finds nothing, silently" test "${out%% ms=*}" = result=0

exit $fail
