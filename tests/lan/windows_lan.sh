#!/bin/bash
# Windows computers on a LAN of network namespaces: two hosts that run wsdd, nmbd and smbd in
# workgroup TESTGROUP (and no copy of Parlane), and a client that runs the test binary given as
# $1. The client knows the hosts by their NetBIOS names only: no DNS, no /etc/hosts entries.
set -u
test_binary=$1
. "${PARLANE_SOURCE_DIR:?}/tests/support/nslan.sh"

nslan_init || exit 1
trap nslan_cleanup EXIT
nslan_add_host w1 win1 || exit 1
nslan_add_host w2 win2 || exit 1
nslan_add_host cl client || exit 1

# /etc/hosts names the hosts by their host names (win1, win2), never by their NetBIOS names.
# DNS is a nameserver on each host's own loopback that refuses at once: a real one out of reach
# stalls smbd for seconds on every connection while it looks up the client.
nslan_write_hosts || exit 1
for key in w1 w2 cl; do
    printf 'nameserver 127.0.0.1\n' >"/etc/netns/${NSLAN_NS[$key]}/resolv.conf"
done
# libsmbclient reads the user's configuration; the client's says only what a default one would.
mkdir -p "$NSLAN_DIR/cl/home/.smb"
printf '[global]\n workgroup = WORKGROUP\n' >"$NSLAN_DIR/cl/home/.smb/smb.conf"

nslan_start_samba w1 TESTGROUP PC1 65 || exit 1
nslan_start_samba w2 TESTGROUP PC2 20 || exit 1
nslan_start_wsdd w1 TESTGROUP PC1 || exit 1
nslan_start_wsdd w2 TESTGROUP PC2 || exit 1

nslan_start_bus cl || exit 1
nslan_start_avahi cl || exit 1

nslan_exec cl env HOME="$NSLAN_DIR/cl/home" \
    PARLANE_TEST_LAN="PC1=${NSLAN_IP[w1]} PC2=${NSLAN_IP[w2]}" "$test_binary"
