#!/usr/bin/env bash
# How long a scan of the real neighbourhood takes, on a LAN of network namespaces: the client
# with two peers announcing themselves, and with none (only its own announcement), measured
# in turns, plus the scan where no avahi answers. Prints the median of each. Needs root.
# Usage: bench_lanscan.sh [BUILD_DIR] [ROUNDS]    (default build/release, 7)
set -u
build=${1:-build/release}
rounds=${2:-7}
probe=$(cd "$build" && pwd)/tests/lan/lan_probe
src=$(cd "$(dirname "$0")/.." && pwd)
. "$src/tests/support/nslan.sh"

nslan_init 10.97.0 || exit 1
trap nslan_cleanup EXIT
nslan_add_host a hosta && nslan_add_host b hostb && nslan_add_host c client || exit 1
for key in a b c; do
    mkdir -p "/etc/netns/${NSLAN_NS[$key]}"
    printf '127.0.0.1\tlocalhost\n127.0.1.1\t%s\n' "${NSLAN_NAME[$key]}" >"/etc/netns/${NSLAN_NS[$key]}/hosts"
    : >"/etc/netns/${NSLAN_NS[$key]}/resolv.conf"
    nslan_start_bus $key && nslan_start_avahi $key || exit 1
done
nslan_spawn c c-publish.log -- "$probe" publish TESTGROUP

scan() { nslan_exec c "$@" "$probe" scan >"$NSLAN_DIR/scan.out" 2>&1; }
count() { scan && [ "$(grep -c $'\t' "$NSLAN_DIR/scan.out")" = "$1" ]; }
ms() { sed -n 's/^result=[01] ms=\([0-9]*\)$/\1/p' "$NSLAN_DIR/scan.out"; }
median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

with=() without=() noavahi=()
for i in $(seq "$rounds"); do
    nslan_spawn a a-publish.log -- "$probe" publish TESTGROUP; pa=$NSLAN_LAST_PID
    nslan_spawn b b-publish.log -- "$probe" publish TESTGROUP; pb=$NSLAN_LAST_PID
    nslan_wait 30 count 3 || { echo "peers not found"; exit 1; }
    scan; with+=("$(ms)")
    nslan_kill "$pa"; nslan_kill "$pb"
    nslan_wait 30 count 1 || { echo "peers did not leave"; exit 1; }
    scan; without+=("$(ms)")
    scan env DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent; noavahi+=("$(ms)")
done
m_with=$(printf '%s\n' "${with[@]}" | median)
m_without=$(printf '%s\n' "${without[@]}" | median)
m_noavahi=$(printf '%s\n' "${noavahi[@]}" | median)
echo "scan, 2 peers + own copy: median ${m_with} ms  (runs: ${with[*]})"
echo "scan, own copy only:      median ${m_without} ms  (runs: ${without[*]})"
echo "scan, no avahi:           median ${m_noavahi} ms  (runs: ${noavahi[*]})"
awk -v a="$m_with" -v b="$m_without" 'BEGIN { if (b > 0) printf "ratio 2 peers / none: %.2f\n", a / b }'
