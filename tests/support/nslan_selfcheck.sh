#!/usr/bin/env bash
# Checks tests/support/nslan.sh on a LAN of three hosts: names, addresses, DNS-SD through a
# host's own system bus, NetBIOS and a WinPopup message to a Samba host, and that cleaning up
# leaves no process and no namespace behind. Needs root.
set -u
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/support/nslan.sh
. "$here/nslan.sh"

pass=0
fail=0
check() { # description, command...
    local what=$1
    shift
    if "$@"; then
        echo "PASS: $what"
        pass=$((pass + 1))
    else
        echo "FAIL: $what"
        fail=$((fail + 1))
    fi
}

nslan_init || exit 1
trap nslan_cleanup EXIT
nslan_add_host a hosta || exit 1
nslan_add_host b hostb || exit 1
nslan_add_host c winpc || exit 1
nslan_write_hosts
nslan_start_bus a || exit 1
nslan_start_avahi a || exit 1
nslan_start_avahi b --publish TESTGROUP hostb || exit 1
nslan_start_samba c TESTGROUP WINPC || exit 1
nslan_start_wsdd c TESTGROUP WINPC || exit 1

check "host a has its own host name" test "$(nslan_exec a hostname)" = hosta
check "host a resolves host b's name" \
    test "$(nslan_exec a getent ahostsv4 hostb | awk 'NR==1{print $1}')" = "${NSLAN_IP[b]}"
check "host a reaches host c" nslan_exec a timeout 3 bash -c "echo >/dev/tcp/${NSLAN_IP[c]}/445"

# A client of a's avahi publishes as the program does, and browsing through the same bus finds
# it and b's static service.
nslan_spawn a publish.log avahi-publish -s "Parlane on hosta" _parlane._udp 8888 \
    workgroup=TESTGROUP computer=hosta
browse_finds_both() {
    local out
    out=$(nslan_exec a timeout 5 avahi-browse -rpt _parlane._udp 2>/dev/null)
    grep -q "^=;eth0;IPv4;.*;hostb.local;${NSLAN_IP[b]};8888;.*computer=hostb" <<<"$out" &&
        grep -q "^=;eth0;IPv4;.*;hosta.local;${NSLAN_IP[a]};8888;.*computer=hosta" <<<"$out"
}
check "DNS-SD through a's bus lists a and b" nslan_wait 15 browse_finds_both

check "NetBIOS name query finds c" \
    nslan_wait 10 sh -c "ip netns exec ${NSLAN_NS[a]} nmblookup -B ${NSLAN_NET}.255 WINPC \
        | grep -q '^${NSLAN_IP[c]} WINPC<00>'"

text=$'quote " \' $(id) ; line\nnext'
printf '%s' "$text" | nslan_exec a smbclient -M WINPC -I "${NSLAN_IP[c]}" -N \
    --option='client min protocol=NT1' >/dev/null 2>&1
popup_arrived() { grep -qF 'quote " '"'"' $(id) ; line' "$NSLAN_DIR"/c/samba/popups/from-* 2>/dev/null; }
check "a WinPopup message reaches c as plain text" nslan_wait 10 popup_arrived

pids=("${NSLAN_PIDS[@]}")
prefix=$NSLAN_PREFIX
dir=$NSLAN_DIR
nslan_cleanup
trap - EXIT
all_gone() {
    local p
    for p in "${pids[@]}"; do kill -0 "$p" 2>/dev/null && return 1; done
    return 0
}
check "cleanup ends every process" all_gone
check "cleanup deletes the namespaces" sh -c "! ip netns list | grep -q '^$prefix-'"
check "cleanup removes the work folder and /etc/netns entries" \
    sh -c "[ ! -e '$dir' ] && [ ! -e '/etc/netns/$prefix-a' ]"

echo "$pass passed, $fail failed"
[ "$fail" -eq 0 ]
