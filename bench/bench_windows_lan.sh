#!/usr/bin/env bash
# How long each discovery source takes on a mixed LAN of network namespaces: two Windows-like
# hosts (wsdd, nmbd, smbd in TESTGROUP) and one Linux host announcing a copy of the program by
# DNS-SD, seen from a client with its own avahi-daemon. Waits for the SMB browse master, then
# runs bench_discovery_sources on the client and prints its medians. Needs root.
# Usage: bench_windows_lan.sh [BUILD_DIR] [ROUNDS]    (default build/release, 7)
set -u
build=${1:-build/release}
rounds=${2:-7}
bench=$(cd "$build" && pwd)/bench/bench_discovery_sources
src=$(cd "$(dirname "$0")/.." && pwd)
. "$src/tests/support/nslan.sh"

nslan_init 10.96.0 || exit 1
trap nslan_cleanup EXIT
nslan_add_host w1 win1 && nslan_add_host w2 win2 && nslan_add_host l linpc \
    && nslan_add_host cl client || exit 1
nslan_write_hosts || exit 1
# A nameserver that refuses at once: one out of reach stalls every smbd connection.
for key in w1 w2 l cl; do
    printf 'nameserver 127.0.0.1\n' >"/etc/netns/${NSLAN_NS[$key]}/resolv.conf"
done
# Only the client's own name in its /etc/hosts: the others must be found by mDNS or NetBIOS.
printf '127.0.0.1\tlocalhost\n127.0.1.1\tclient\n' >"/etc/netns/${NSLAN_NS[cl]}/hosts"
mkdir -p "$NSLAN_DIR/cl/home/.smb"
printf '[global]\n workgroup = WORKGROUP\n' >"$NSLAN_DIR/cl/home/.smb/smb.conf"

nslan_start_samba w1 TESTGROUP PC1 65 && nslan_start_samba w2 TESTGROUP PC2 20 || exit 1
nslan_start_wsdd w1 TESTGROUP PC1 && nslan_start_wsdd w2 TESTGROUP PC2 || exit 1
nslan_start_avahi l --publish TESTGROUP linpc || exit 1
nslan_start_bus cl && nslan_start_avahi cl || exit 1

run() { nslan_exec cl env HOME="$NSLAN_DIR/cl/home" "$bench" "$@"; }
smb_ready() { run 1 2>/dev/null | grep -q 'smb alone.*found 2 computers'; }
echo "waiting for the SMB browse master (24-30 s after start)..."
nslan_wait 120 smb_ready || { echo "the browse list never held both hosts"; exit 1; }
run "$rounds"
