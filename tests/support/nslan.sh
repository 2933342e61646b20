# shellcheck shell=bash
# nslan.sh: a LAN of network namespaces for tests. Source it from a bash script that runs as root.
#
# The LAN is a bridge in a namespace of its own, with one namespace per host plugged into it
# through a veth pair (eth0 inside the host). Each host can run its own avahi-daemon (with a
# private /run and a private services folder), its own D-Bus system bus, Samba (nmbd/smbd as a
# browse master candidate) and wsdd. Nothing on the machine outside the namespaces is touched,
# apart from /etc/netns/<namespace>/hosts, which `ip netns exec` binds over /etc/hosts.
#
# Typical use:
#   . tests/support/nslan.sh
#   nslan_init || exit 1
#   trap nslan_cleanup EXIT
#   nslan_add_host a hosta; nslan_add_host b hostb; nslan_add_host c winpc
#   nslan_write_hosts
#   nslan_start_bus a; nslan_start_avahi a            # a program on a publishes by itself
#   nslan_start_avahi b --publish TESTGROUP hostb     # static _parlane._udp service file
#   nslan_start_samba c TESTGROUP WINPC; nslan_start_wsdd c TESTGROUP WINPC
#   nslan_spawn a prog.log -- some-program            # host name hosta, a's bus, a's network
#   nslan_wait 10 nslan_exec c ping -c1 -W1 hosta
#
# Functions (each returns non-zero on failure and says why on stderr):
#   nslan_init [NET]
#       Starts a LAN: work folder $NSLAN_DIR, namespace prefix $NSLAN_PREFIX (unique per run),
#       bridge namespace. NET is the first three octets of the /24, default 10.99.0. The prefix
#       starts with $NSLAN_BASE (default "nl"), then the caller's PID: a script that runs beside
#       other users of this library sets a word of its own there, so that every namespace can be
#       told apart by whose it is.
#   nslan_add_host KEY HOSTNAME [OCTET]
#       Adds host KEY (a short word: a, b, pc1...) named HOSTNAME, at $NET.OCTET (default:
#       10, 11, 12... in order of adding). Sets NSLAN_NS[KEY], NSLAN_IP[KEY], NSLAN_NAME[KEY].
#   nslan_write_hosts [--all|--debian]
#       Writes /etc/netns/<ns>/hosts and an empty resolv.conf (no DNS) for every host. --all
#       (default): localhost and every host's name and address, so that each host resolves its
#       own and its neighbours' names. --debian: localhost and the own name at 127.0.1.1, as a
#       fresh Debian install has it; neighbours must then be found by the LAN's own services.
#   nslan_etc_file KEY PATH
#       Writes standard input to /etc/PATH as host KEY sees it (call before starting anything
#       on KEY). A folder (samba/smb.conf) replaces the whole folder /etc/samba for KEY.
#   nslan_start_bus KEY
#       Starts a private D-Bus system bus for KEY (socket $NSLAN_DIR/KEY/bus.sock) and waits
#       for it. nslan_exec/nslan_spawn then point DBUS_SYSTEM_BUS_ADDRESS at it.
#   nslan_start_avahi KEY [--publish WORKGROUP COMPUTER]
#       Starts avahi-daemon on KEY with its host name, on eth0, IPv4 only. It joins KEY's bus
#       when one was started. --publish adds a static service file for _parlane._udp port 8888
#       with TXT workgroup=WORKGROUP and computer=COMPUTER. Waits until the daemon runs.
#   nslan_start_samba KEY WORKGROUP NETBIOSNAME [OSLEVEL]
#       Starts nmbd and smbd on KEY as a local master candidate (OSLEVEL, default 65), with
#       SMB1 allowed and one guest share. A browse master is elected 24-30 s after start.
#       A "message command" stores every WinPopup message in $NSLAN_DIR/KEY/popups/.
#   nslan_start_wsdd KEY WORKGROUP NETBIOSNAME
#       Starts wsdd on KEY's eth0, so that WS-Discovery shows the host as a Windows computer.
#   Each nslan_start_* waits until its service is up (at most 10 s). With NSLAN_NOWAIT=1 they
#   return at once, and nslan_wait_started then waits for all of them together.
#   nslan_wait_started
#       Waits for every service started since the last wait; non-zero if any did not come up.
#   nslan_exec KEY COMMAND...
#       Runs COMMAND in the foreground on KEY: its network, its host name (own UTS namespace),
#       its /etc/hosts and its system bus.
#   nslan_spawn KEY LOGFILE [--] COMMAND...
#       Like nslan_exec, in the background in a session of its own, with output appended to
#       $NSLAN_DIR/LOGFILE. Sets NSLAN_LAST_PID; the process is killed by nslan_cleanup.
#   nslan_track PID
#       Adds a process the caller started itself to the ones nslan_cleanup kills.
#   nslan_wait SECONDS COMMAND...
#       Runs COMMAND every 0.2 s until it succeeds or SECONDS pass; returns its last status.
#   nslan_kill PID
#       Ends one tracked process (TERM, then KILL after 3 s), waiting for it.
#   nslan_cleanup
#       Kills everything started (by PID, whole process group), then anything left in the
#       namespaces, deletes the namespaces and /etc/netns entries, and removes $NSLAN_DIR
#       unless NSLAN_KEEP is set. Safe to call twice. Trap it on EXIT.
#
# Needs: iproute2, util-linux (unshare, setsid), and per service avahi-daemon, dbus, samba, wsdd.

declare -gA NSLAN_NS=() NSLAN_IP=() NSLAN_NAME=() NSLAN_BUS=()
declare -ga NSLAN_PIDS=() NSLAN_HOSTS=() NSLAN_CMD_=() NSLAN_PENDING=()
NSLAN_DIR=""
NSLAN_PREFIX=""
NSLAN_NET=""
NSLAN_LAST_PID=""
NSLAN_NEXT_OCTET=10

nslan_log_() { echo "nslan: $*" >&2; }

nslan_init() {
    NSLAN_NET=${1:-10.99.0}
    if [ "$(id -u)" -ne 0 ]; then
        nslan_log_ "needs root (network namespaces)"
        return 1
    fi
    local i
    for i in $(seq 0 20); do
        NSLAN_PREFIX=${NSLAN_BASE:-nl}$$x$i
        ip netns list | grep -q "^$NSLAN_PREFIX-" || break
    done
    NSLAN_DIR=$(mktemp -d /tmp/nslan.XXXXXX) || return 1
    # smbd serves browse lists as the guest user, so the work folder must be readable.
    chmod 755 "$NSLAN_DIR"
    ip netns add "$NSLAN_PREFIX-br" || return 1
    ip -n "$NSLAN_PREFIX-br" link add br0 type bridge || return 1
    ip -n "$NSLAN_PREFIX-br" link set br0 up
    ip -n "$NSLAN_PREFIX-br" link set lo up
}

nslan_add_host() {
    local key=$1 name=$2 octet=${3:-$NSLAN_NEXT_OCTET}
    local ns=$NSLAN_PREFIX-$key
    ip netns add "$ns" || return 1
    NSLAN_HOSTS+=("$key")
    NSLAN_NS[$key]=$ns
    NSLAN_IP[$key]=$NSLAN_NET.$octet
    NSLAN_NAME[$key]=$name
    NSLAN_NEXT_OCTET=$((octet + 1))
    mkdir -p "$NSLAN_DIR/$key"
    # The bridge end lives in the bridge namespace, so the host's name never leaks to the machine.
    ip -n "$NSLAN_PREFIX-br" link add "v-$key" type veth peer name eth0 netns "$ns" || return 1
    ip -n "$NSLAN_PREFIX-br" link set "v-$key" master br0 up
    ip -n "$ns" link set lo up
    ip -n "$ns" addr add "$NSLAN_NET.$octet/24" brd "$NSLAN_NET.255" dev eth0
    ip -n "$ns" link set eth0 up
    ip -n "$ns" route add default dev eth0
    ip -n "$ns" route add 224.0.0.0/4 dev eth0
}

nslan_write_hosts() {
    local mode=${1:---all} key other d
    for key in "${NSLAN_HOSTS[@]}"; do
        d=/etc/netns/${NSLAN_NS[$key]}
        mkdir -p "$d"
        printf '127.0.0.1\tlocalhost\n' >"$d/hosts"
        if [ "$mode" = --debian ]; then
            printf '127.0.1.1\t%s\n' "${NSLAN_NAME[$key]}" >>"$d/hosts"
        else
            for other in "${NSLAN_HOSTS[@]}"; do
                printf '%s\t%s\n' "${NSLAN_IP[$other]}" "${NSLAN_NAME[$other]}" >>"$d/hosts"
            done
        fi
        # No DNS server on this LAN: lookups fail at once instead of waiting for the machine's.
        printf '# no DNS server on this LAN\n' >"$d/resolv.conf"
    done
}

nslan_etc_file() {
    local key=$1 path=$2 f
    f=/etc/netns/${NSLAN_NS[$key]}/$path
    mkdir -p "$(dirname "$f")"
    cat >"$f"
}

# True when something on host $1 listens on $2 (tcp|udp) port $3.
nslan_listens_() {
    local opt=-ltn
    [ "$2" = udp ] && opt=-lun
    ip netns exec "${NSLAN_NS[$1]}" ss "$opt" | grep -q ":$3 "
}

# Waits up to 10 s for a service to come up, or with NSLAN_NOWAIT set leaves that to
# nslan_wait_started. Args: description, log, pid, readiness command...
nslan_started_() {
    local what=$1 log=$2 pid=$3
    shift 3
    NSLAN_PENDING+=("$(printf '%q ' "$what" "$log" "$pid" "$@")")
    [ -n "${NSLAN_NOWAIT:-}" ] || nslan_wait_started
}

nslan_wait_started() {
    local entry rc=0
    for entry in "${NSLAN_PENDING[@]}"; do
        eval "set -- $entry"
        local what=$1 log=$2 pid=$3
        shift 3
        if ! nslan_wait 10 "$@" || ! kill -0 "$pid" 2>/dev/null; then
            nslan_log_ "$what did not start (see $log)"
            rc=1
        fi
    done
    NSLAN_PENDING=()
    return $rc
}

nslan_track() { NSLAN_PIDS+=("$1"); }

nslan_wait() {
    local secs=$1 rc=1
    shift
    local end=$((SECONDS + secs))
    while :; do
        "$@" && return 0
        rc=$?
        [ "$SECONDS" -ge "$end" ] && return "$rc"
        sleep 0.2
    done
}

# Sets NSLAN_CMD_ to the command line that runs on host $1 with the host's name (in a UTS
# namespace of its own), its network, its /etc/hosts and its system bus.
nslan_cmd_() {
    local key=$1
    if [ -z "${NSLAN_NS[$key]:-}" ]; then
        nslan_log_ "no host $key"
        return 1
    fi
    NSLAN_CMD_=(ip netns exec "${NSLAN_NS[$key]}" unshare --uts
        sh -c 'hostname "$0" && exec "$@"' "${NSLAN_NAME[$key]}")
    [ -n "${NSLAN_BUS[$key]:-}" ] && NSLAN_CMD_+=(env "DBUS_SYSTEM_BUS_ADDRESS=${NSLAN_BUS[$key]}")
    return 0
}

nslan_exec() {
    local key=$1
    shift
    nslan_cmd_ "$key" || return 1
    "${NSLAN_CMD_[@]}" "$@"
}

nslan_spawn() {
    local key=$1 log=$2
    shift 2
    [ "${1:-}" = -- ] && shift
    nslan_cmd_ "$key" || return 1
    # A session of its own, so that the caller's job control never signals it, and the whole
    # group can be ended through its leader's PID.
    setsid "${NSLAN_CMD_[@]}" "$@" </dev/null >>"$NSLAN_DIR/$log" 2>&1 &
    NSLAN_LAST_PID=$!
    NSLAN_PIDS+=("$NSLAN_LAST_PID")
}

nslan_start_bus() {
    local key=$1 d=$NSLAN_DIR/$1
    cat >"$d/bus.conf" <<EOF
<busconfig><type>system</type><listen>unix:path=$d/bus.sock</listen><auth>EXTERNAL</auth>
<policy context="default"><allow user="*"/><allow own="*"/><allow send_destination="*"/>
<allow receive_sender="*"/></policy></busconfig>
EOF
    nslan_spawn "$key" "$key-bus.log" dbus-daemon --config-file="$d/bus.conf" --nofork --nopidfile
    if ! nslan_wait 5 test -S "$d/bus.sock"; then
        nslan_log_ "system bus of $key did not start (see $NSLAN_DIR/$key-bus.log)"
        return 1
    fi
    NSLAN_BUS[$key]=unix:path=$d/bus.sock
}

nslan_start_avahi() {
    local key=$1 d=$NSLAN_DIR/$1/avahi dbus=no
    mkdir -p "$d/services"
    [ -n "${NSLAN_BUS[$key]:-}" ] && dbus=yes
    if [ "${2:-}" = --publish ]; then
        cat >"$d/services/parlane.service" <<EOF
<?xml version="1.0" standalone='no'?><!DOCTYPE service-group SYSTEM "avahi-service.dtd">
<service-group><name>Parlane on $4</name><service><type>_parlane._udp</type><port>8888</port>
<txt-record>workgroup=$3</txt-record><txt-record>computer=$4</txt-record></service></service-group>
EOF
    fi
    printf '[server]\nhost-name=%s\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=eth0\nenable-dbus=%s\n[wide-area]\nenable-wide-area=no\n[publish]\npublish-hinfo=no\npublish-workstation=no\n' \
        "${NSLAN_NAME[$key]}" "$dbus" >"$d/avahi-daemon.conf"
    # A private /run and services folder, visible only inside this mount namespace.
    nslan_spawn "$key" "$key-avahi.log" sh -c "mount -t tmpfs nslan /run && mkdir /run/avahi-daemon \
        && mount --bind '$d/services' /etc/avahi/services && touch '$d/started' \
        && exec avahi-daemon -f '$d/avahi-daemon.conf' --no-drop-root --no-chroot --no-rlimits"
    nslan_started_ "avahi-daemon on $key" "$NSLAN_DIR/$key-avahi.log" "$NSLAN_LAST_PID" \
        grep -q 'Server startup complete' "$NSLAN_DIR/$key-avahi.log"
}

nslan_start_samba() {
    local key=$1 wg=$2 nb=$3 oslevel=${4:-65} d=$NSLAN_DIR/$1/samba
    mkdir -p "$d"/{lock,state,cache,private,run,ncalrpc,nmbd,share,popups}
    chmod 777 "$d/popups"
    cat >"$d/smb.conf" <<EOF
[global]
 workgroup = $wg
 netbios name = $nb
 server string = $nb
 interfaces = ${NSLAN_IP[$key]}/24
 bind interfaces only = yes
 server min protocol = NT1
 local master = yes
 preferred master = yes
 os level = $oslevel
 domain master = no
 map to guest = bad user
 load printers = no
 printcap name = /dev/null
 lock directory = $d/lock
 state directory = $d/state
 cache directory = $d/cache
 private dir = $d/private
 pid directory = $d/run
 ncalrpc dir = $d/ncalrpc
 nmbd:socket dir = $d/nmbd
 log file = $d/log.%m
 message command = /bin/sh -c '/bin/cat %s > $d/popups/from-%f; rm %s' &
[pub]
 path = $d/share
 guest ok = yes
EOF
    nslan_spawn "$key" "$key-samba.log" nmbd -F --no-process-group -s "$d/smb.conf" -l "$d"
    nslan_spawn "$key" "$key-samba.log" smbd -F --no-process-group -s "$d/smb.conf" -l "$d"
    nslan_started_ "smbd on $key" "$NSLAN_DIR/$key-samba.log" "$NSLAN_LAST_PID" \
        nslan_listens_ "$key" tcp 445
}

nslan_start_wsdd() {
    local key=$1 wg=$2 nb=$3 n=${#NSLAN_PIDS[@]}
    # Each wsdd needs a uuid of its own: every namespace sees the same machine id.
    local uuid
    uuid=$(printf '00000000-0000-5000-8000-%012x' "$((0x$(printf '%s' "$NSLAN_PREFIX-$key" | md5sum | cut -c1-10) + n))")
    nslan_spawn "$key" "$key-wsdd.log" wsdd -i eth0 -4 -n "$nb" -w "$wg" -U "$uuid"
    nslan_started_ "wsdd on $key" "$NSLAN_DIR/$key-wsdd.log" "$NSLAN_LAST_PID" \
        nslan_listens_ "$key" tcp 5357
}

nslan_kill() {
    local pid=$1 i
    kill -TERM -- "-$pid" 2>/dev/null || kill -TERM "$pid" 2>/dev/null
    for i in $(seq 30); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -KILL -- "-$pid" 2>/dev/null || kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    return 0
}

nslan_cleanup() {
    local pid key ns i alive
    for pid in "${NSLAN_PIDS[@]}"; do
        kill -TERM -- "-$pid" 2>/dev/null || kill -TERM "$pid" 2>/dev/null
    done
    for i in $(seq 30); do
        alive=0
        for pid in "${NSLAN_PIDS[@]}"; do kill -0 "$pid" 2>/dev/null && alive=1; done
        [ $alive = 0 ] && break
        sleep 0.1
    done
    for pid in "${NSLAN_PIDS[@]}"; do
        kill -KILL -- "-$pid" 2>/dev/null || kill -KILL "$pid" 2>/dev/null
        wait "$pid" 2>/dev/null
    done
    NSLAN_PIDS=()
    # Anything still inside our namespaces was started by us (e.g. smbd's forked children).
    for key in "${NSLAN_HOSTS[@]}"; do
        ns=${NSLAN_NS[$key]}
        for pid in $(ip netns pids "$ns" 2>/dev/null); do kill -KILL "$pid" 2>/dev/null; done
    done
    for key in "${NSLAN_HOSTS[@]}"; do
        ns=${NSLAN_NS[$key]}
        ip netns del "$ns" 2>/dev/null
        rm -rf "/etc/netns/${ns:?}"
    done
    NSLAN_HOSTS=()
    [ -n "$NSLAN_PREFIX" ] && ip netns del "$NSLAN_PREFIX-br" 2>/dev/null
    if [ -n "$NSLAN_DIR" ] && [ -z "${NSLAN_KEEP:-}" ]; then
        rm -rf "$NSLAN_DIR"
    elif [ -n "$NSLAN_DIR" ]; then
        nslan_log_ "kept $NSLAN_DIR"
    fi
    NSLAN_DIR=""
    return 0
}
