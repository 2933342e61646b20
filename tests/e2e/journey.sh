#!/usr/bin/env bash
# The end-to-end journey: two copies of the real program on two hosts of a LAN made of network
# namespaces, with a third host that announces itself as a Windows computer, all on one X
# display with a window manager and a tray. Driven only by keys and clicks (xdotool); what the
# user sees is read from the screen: logs by select-all and copy (xclip), the rest through the
# accessibility bus (seen.py), as a screen reader reads it.
#
# Usage: journey.sh PARLANE [ARTIFACTS_DIR]   (root; default ARTIFACTS_DIR: artifacts/e2e)
# Screenshots of the main steps and every process's output land in ARTIFACTS_DIR.
# Every wait is bounded; everything started is killed by PID; the namespaces go on exit.
set -u
T_START=$SECONDS
here=$(cd "$(dirname "$0")" && pwd)
parlane=$(readlink -f "${1:?usage: journey.sh PARLANE [ARTIFACTS_DIR]}")
[ -x "$parlane" ] || {
    echo "FAIL: no program at $1"
    exit 1
}
art=${2:-artifacts/e2e}
mkdir -p "$art" && art=$(cd "$art" && pwd)
rm -f "$art"/*.png "$art"/*.log "$art"/*.txt
# shellcheck source=tests/support/nslan.sh
. "$here/../support/nslan.sh"
# The journey's namespaces carry a word of their own, apart from the other LAN tests'.
NSLAN_BASE=${NSLAN_BASE:-ple}

unset QT_QPA_PLATFORM QTEST_DISABLE_STACK_DUMP
export LANG=C.UTF-8 LC_ALL=C.UTF-8
WG=TESTGROUP
pass=0
fail=0
ok() {
    echo "PASS: $*"
    pass=$((pass + 1))
}
bad() {
    echo "FAIL: $*"
    fail=$((fail + 1))
}
has_output() { [ -n "$("$@" 2>/dev/null)" ]; }
no_output() { [ -z "$("$@" 2>/dev/null)" ]; }
check() { # description, command...
    local what=$1
    shift
    if "$@"; then ok "$what"; else bad "$what"; fi
}
note() { echo "  [$((SECONDS - T_START)) s] $*"; }
finish() {
    echo "$pass passed, $fail failed in $((SECONDS - T_START)) s; screenshots in $art"
    [ "$fail" -eq 0 ] && [ "$pass" -gt 0 ]
    exit $?
}
give_up() {
    bad "$* (after $((SECONDS - T_START)) s)"
    finish
}

on_exit() {
    local d=$NSLAN_DIR
    [ -n "$d" ] && cp "$d"/*.log "$art/" 2>/dev/null
    nslan_cleanup
}
trap on_exit EXIT
trap 'give_up "stopped by a signal"' TERM INT HUP

# ---------------------------------------------------------------- the LAN
nslan_init 10.77.0 || exit 1
W=$NSLAN_DIR
# The whole journey takes less than three minutes: past that a watchdog stops it, cleaning up.
setsid bash -c 'sleep 170 && kill -TERM "$0"' $$ &
nslan_track $!
nslan_add_host a hosta || exit 1
nslan_add_host b hostb || exit 1
nslan_add_host c winpc || exit 1
# Fresh Debian hosts: each knows only its own name; neighbours come from mDNS and NetBIOS.
nslan_write_hosts --debian
for h in a b; do
    printf '[global]\n workgroup = %s\n' "$WG" | nslan_etc_file $h samba/smb.conf
done
export NSLAN_NOWAIT=1
for h in a b c; do
    nslan_start_bus $h || give_up "system bus on $h"
    nslan_start_avahi $h
done
nslan_start_samba c "$WG" WINPC
nslan_start_wsdd c "$WG" WINPC
nslan_wait_started || give_up "the LAN's services did not start"
note "LAN up: a=${NSLAN_IP[a]} b=${NSLAN_IP[b]} c=${NSLAN_IP[c]}"

# ---------------------------------------------------------------- the desktop
spawn_root() { # log, command...: a process on the machine itself, tracked for cleanup
    local log=$1
    shift
    setsid "$@" </dev/null >>"$W/$log" 2>&1 &
    LAST=$!
    nslan_track "$LAST"
}
mkdir -p "$W/run" && chmod 700 "$W/run"
exec 3>"$W/display"
spawn_root xvfb.log Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset
exec 3>&-
nslan_wait 10 test -s "$W/display" || give_up "Xvfb did not start"
export DISPLAY=:$(cat "$W/display")
export XDG_RUNTIME_DIR=$W/run
export DBUS_SESSION_BUS_ADDRESS=unix:path=$W/session.sock
spawn_root session-bus.log dbus-daemon --session --address="$DBUS_SESSION_BUS_ADDRESS" --nofork --nopidfile
nslan_wait 5 test -S "$W/session.sock" || give_up "session bus did not start"
spawn_root atspi.log /usr/libexec/at-spi-bus-launcher --launch-immediately
nslan_wait 5 dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
    >/dev/null 2>&1 || give_up "accessibility bus did not start"
cat >"$W/jwmrc" <<'EOF'
<?xml version="1.0"?>
<JWM>
  <FocusModel>click</FocusModel>
  <Key mask="A" key="F4">close</Key>
</JWM>
EOF
spawn_root jwm.log jwm -f "$W/jwmrc"
spawn_root trayer.log trayer --edge bottom --align right --widthtype request --height 28 \
    --SetDockType true --transparent false --expand true
TRAYER=$LAST
nslan_wait 5 has_output xdotool search --pid "$TRAYER" || give_up "trayer did not start"
note "desktop up on $DISPLAY"

shot() { import -window root "$art/$1.png" 2>/dev/null; }

# ---------------------------------------------------------------- the program on a host
# Each host's user has a home of their own with a silent sound card.
start_parlane() { # host, log
    local h=$1 home=$W/$1/home
    mkdir -p "$home/run" && chmod 700 "$home/run"
    printf 'pcm.!default { type null }\nctl.!default { type hw card 0 }\n' >"$home/.asoundrc"
    nslan_spawn "$h" "$2" env -C "$home" HOME="$home" XDG_RUNTIME_DIR="$home/run" \
        DISPLAY="$DISPLAY" DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" \
        QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$parlane"
    PID=$NSLAN_LAST_PID
}
# One reader of the accessibility bus serves every question (a fresh one costs 0.5 s). It
# talks through two named pipes held open read-write, so that neither end ever blocks on open.
mkfifo "$W/seen.in" "$W/seen.out"
exec {SEEN_W}<>"$W/seen.in" {SEEN_R}<>"$W/seen.out"
setsid /usr/bin/python3 "$here/seen.py" --serve <"$W/seen.in" >"$W/seen.out" 2>>"$W/seen.log" &
nslan_track $!
seen() { # pid what [arg] [--wait s]: prints the answer, returns the reader's exit code
    local line
    (
        IFS=$'\t'
        printf '%s\n' "$*"
    ) >&"$SEEN_W"
    while IFS= read -r -t 20 line <&"$SEEN_R"; do
        if [ "${line:0:1}" = $'\x1e' ]; then return "${line:1}"; fi
        printf '%s\n' "$line"
    done
    return 124
}
# Every window inside the tray, as X window ids in decimal (as xdotool prints them).
tray_windows() {
    local w h
    for w in $(xdotool search --pid "$TRAYER" 2>/dev/null); do
        xwininfo -tree -id "$w" 2>/dev/null | grep -o '^ *0x[0-9a-f]*' | while read -r h; do echo $((h)); done
    done | sort -u
}
# The program's icons in the tray.
tray_icons() { # pid
    comm -12 <(tray_windows) <(xdotool search --onlyvisible --pid "$1" 2>/dev/null | sort -u)
}
# The visible main window; the tray icon carries the same title and is left out.
main_window() { # pid
    comm -23 <(xdotool search --all --onlyvisible --pid "$1" --name '^Parlane v1\.1$' 2>/dev/null | sort -u) \
        <(tray_windows) | head -1
}
activate() { # pid
    local w
    w=$(main_window "$1")
    [ -n "$w" ] || return 1
    xdotool windowactivate --sync "$w" 2>/dev/null || xdotool windowfocus --sync "$w"
    sleep 0.2
}
click_at() { # pid, what (see seen.py geom)
    local g
    g=$(seen "$1" geom "$2" --wait 3) || return 1
    read -r x y w h <<<"$g"
    xdotool mousemove --sync $((x + w / 2)) $((y + h / 2)) click 1
    sleep 0.2
}
edit_is() { # pid, text: the edit box shows exactly this text (line breaks as \n)
    local t
    t=$(seen "$1" edit) || return 1
    [ "$t" = "$2" ]
}
focus_is() { seen "$1" focus | grep -q "$2"; }
# Reads a log as the user copies it: its page, a click into it, select all, copy. An empty
# clipboard held by xclip first: xclip ends when the program takes the clipboard over.
read_log() { # pid, page caption
    local clip i
    click_at "$1" "page tab:$2" || return 1
    click_at "$1" log || return 1
    xclip -selection clipboard -i -quiet </dev/null >/dev/null 2>&1 &
    clip=$!
    sleep 0.2
    xdotool key --clearmodifiers ctrl+a ctrl+c
    for i in $(seq 20); do
        kill -0 $clip 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 $clip 2>/dev/null; then
        kill $clip
        wait $clip 2>/dev/null
        echo "  (nothing was copied from \"$2\")" >&2
        return 1
    fi
    wait $clip 2>/dev/null
    xclip -selection clipboard -o 2>/dev/null | tr -d '\r'
}
tree_has_all() { # pid
    local t
    t=$(seen "$1" tree)
    grep -q "^0	$WG	" <<<"$t" &&
        grep -qi "^1	.*hosta	" <<<"$t" && grep -qi "^1	.*hostb	" <<<"$t" && grep -qi "^1	.*winpc	" <<<"$t"
}
node_of() { seen "$1" tree | awk -F'\t' -v n="$2" '$1 == 1 && tolower($2) ~ n { print $2; exit }'; }
# Moves the tree's selection with the arrow keys until the node whose text matches is selected.
select_node() { # pid, name pattern
    local i
    for i in $(seq 8); do
        focus_is "$1" '^tree' && break
        xdotool key Tab
        sleep 0.1
    done
    focus_is "$1" '^tree' || return 1
    xdotool key Home
    for i in $(seq 12); do
        seen "$1" tree | grep -qi "^1	[^	]*$2[^	]*	selected" && return 0
        xdotool key Down
        sleep 0.1
    done
    return 1
}
focus_edit() { # pid
    local i
    for i in $(seq 8); do
        focus_is "$1" 'editable$' && return 0
        xdotool key Tab
        sleep 0.1
    done
    return 1
}
type_text() { xdotool type --delay 40 -- "$1"; }

# ---------------------------------------------------------------- 1. the trees fill by themselves
TRAY_EMPTY=$(tray_windows)
start_parlane a parlane-a.log
PA=$PID
start_parlane b parlane-b.log
PB=$PID
nslan_wait 15 has_output main_window $PA || give_up "the program on A shows no window"
nslan_wait 15 has_output main_window $PB || give_up "the program on B shows no window"
note "both windows shown"
check "1. A's tree fills with $WG and hosta, hostb, winpc" nslan_wait 40 tree_has_all $PA
check "1. B's tree fills with $WG and hosta, hostb, winpc" nslan_wait 20 tree_has_all $PB
for p in $PA $PB; do echo "  tree of $p: $(seen $p tree | tr '\t\n' ' |')"; done
for p in $PA $PB; do
    st=$(seen $p status)
    echo "  status bar of $p: $(tr '\n' '|' <<<"$st")"
    check "1. panel 0 of $p shows the totals" grep -qx 'Total groups:1; Total comps:3' <<<"$(head -1 <<<"$st")"
done
check "1. a screen reader names A's picture buttons" \
    has_output seen $PA geom "push button:Send message"
activate $PA
shot 01-trees-filled
[ $fail -eq 0 ] || give_up "1. without the trees the journey cannot go on"

# ---------------------------------------------------------------- 2. A sends to B with Enter
B_NODE=$(node_of $PA hostb)
A_NODE=$(node_of $PB hosta)
TEXT1=$'Grüße aus Zürich, ærø\nzweite Zeile: ñ é ø ✓'
activate $PA
select_node $PA hostb || give_up "2. B's node cannot be selected on A with the keyboard"
ok "2. B's node is selected on A with the keyboard"
focus_edit $PA || bad "2. the edit box takes the focus"
type_text "${TEXT1%%$'\n'*}"
xdotool key ctrl+Return
type_text "${TEXT1#*$'\n'}"
shot 02a-typed
xdotool key Return
# The log holds the whole entry: direction and title, TAB, date and time with three blanks
# between them, then the message line by line, then an empty line (gone at the log's end, where
# the shell drops the copied text's last line ends).
entry_ok() { # log text, "TO: " or "FROM: ", title, message
    local nl='\E\n\Q'
    local msg=${4//$'\n'/$nl}
    grep -Pzq "(^|\n)\Q$2$3\E\t\d\d\.\d\d\.\d{4}   \d\d:\d\d:\d\d\n\Q$msg\E(\n\n|\n?\z)" <<<"$1"
}
nslan_wait 6 edit_is $PA ""
check "2. A's edit box is empty after sending" edit_is $PA ""
shot 02b-sent-on-a
LOG=$(read_log $PA "Sent items")
echo "$LOG" >"$art/a-sent-2.txt"
check "2. A's \"Sent items\" has the entry titled \"$B_NODE\"" entry_ok "$LOG" "TO: " "$B_NODE" "$TEXT1"
LOG=$(read_log $PA All)
check "2. A's \"All\" has the entry titled \"$B_NODE\"" entry_ok "$LOG" "TO: " "$B_NODE" "$TEXT1"
activate $PB
LOG=$(read_log $PB Incoming)
echo "$LOG" >"$art/b-incoming-2.txt"
check "2. B's \"Incoming\" has the entry titled with A's name" entry_ok "$LOG" "FROM: " "$A_NODE" "$TEXT1"
LOG=$(read_log $PB All)
check "2. B's \"All\" has the entry titled with A's name" entry_ok "$LOG" "FROM: " "$A_NODE" "$TEXT1"
shot 02c-received-on-b

# ---------------------------------------------------------------- 3. Ctrl+Enter with SendMethod 1
activate $PA
click_at $PA "menu item:Options" && click_at $PA "menu item:Settings..." || bad "3. the settings dialog opens"
nslan_wait 3 has_output seen $PA geom "push button:OK"
click_at $PA "radio button:Ctrl+Enter (Enter - Next Line)" || bad "3. the send method can be chosen"
shot 03a-settings
click_at $PA "push button:OK"
TEXT1=$'Zeile eins\nZeile zwei mit Ctrl+Enter: ü'
click_at $PA edit
type_text "${TEXT1%%$'\n'*}"
xdotool key Return
type_text "${TEXT1#*$'\n'}"
edit_has() { seen "$1" edit | grep -qF -- "$2"; }
check "3. Enter starts a new line with SendMethod 1" nslan_wait 2 edit_has $PA 'Zeile eins\nZeile zwei'
xdotool key ctrl+Return
nslan_wait 6 edit_is $PA ""
LOG=$(read_log $PA "Sent items")
check "3. Ctrl+Enter sent it: A's \"Sent items\" has it" entry_ok "$LOG" "TO: " "$B_NODE" "$TEXT1"
activate $PB
LOG=$(read_log $PB Incoming)
check "3. B's \"Incoming\" has it" entry_ok "$LOG" "FROM: " "$A_NODE" "$TEXT1"
shot 03b-sent-with-ctrl-enter

# ---------------------------------------------------------------- 4. a computer that runs no copy
activate $PA
check "4. winpc is selected on A with the keyboard" select_node $PA winpc
click_at $PA edit
TEXT4="Hello, Windows computer"
type_text "$TEXT4"
t0=$(date +%s%N)
xdotool key ctrl+Return
no_answer() { seen $PA alerts | grep -qF "The computer-addressee does not answer."; }
if nslan_wait 8 no_answer; then
    ms=$((($(date +%s%N) - t0) / 1000000))
    ok "4. \"The computer-addressee does not answer.\" after $ms ms"
    check "4. the answer came at once, not after the 5 s wait" test "$ms" -lt 4500
else
    bad "4. no \"The computer-addressee does not answer.\" box"
fi
shot 04-no-answer
xdotool key Return
nslan_wait 3 no_output seen $PA alerts
check "4. the text stays in the edit box" edit_is $PA "$TEXT4"

# ---------------------------------------------------------------- 5. the tray
activate $PA
xdotool key alt+F4
check "5. Alt+F4 hides A's window" nslan_wait 3 no_output main_window $PA
check "5. A's icon appears in the tray" nslan_wait 3 has_output tray_icons $PA
check "5. A keeps running" kill -0 $PA
shot 05a-hidden-in-tray
TEXT5="Are you there? ✓"
activate $PB
select_node $PB hosta || bad "5. A's node is selected on B"
focus_edit $PB
type_text "$TEXT5"
xdotool key Return
nslan_wait 6 edit_is $PB ""
check "5. B's message to hidden A is confirmed" edit_is $PB ""
check "5. A's window stays hidden when the message arrives" test -z "$(main_window $PA)"
shot 05b-message-while-hidden
icon=$(tray_icons $PA | head -1)
if [ -n "$icon" ]; then
    eval "$(xdotool getwindowgeometry --shell "$icon")"
    xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
fi
check "5. a click on the icon shows A's window" nslan_wait 3 has_output main_window $PA
check "5. the icon goes when the window is shown" nslan_wait 3 no_output tray_icons $PA
activate $PA
LOG=$(read_log $PA Incoming)
check "5. A's \"Incoming\" has B's message titled \"$B_NODE\"" entry_ok "$LOG" "FROM: " "$B_NODE" "$TEXT5"
shot 05c-shown-again
# The whole conversation as A's user reads it, the copy's selection cleared by a click.
click_at $PA "page tab:All" && click_at $PA log
shot 05d-conversation

# ---------------------------------------------------------------- 6. a second copy on A
what_a_shows() { # everything of A's window that the user can read, the log copied last
    seen $PA tree
    seen $PA status
    seen $PA edit
    read_log $PA All
}
BEFORE=$(what_a_shows)
WINDOWS=$(xdotool search --onlyvisible --name 'Parlane' 2>/dev/null | sort)
t0=$SECONDS
nslan_exec a env HOME="$W/a/home" XDG_RUNTIME_DIR="$W/a/home/run" DISPLAY="$DISPLAY" \
    DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" timeout 10 "$parlane" \
    >>"$W/parlane-a-second.log" 2>&1
rc=$?
check "6. a second copy on A exits with code 0 (got $rc)" test "$rc" -eq 0
check "6. it exits at once" test $((SECONDS - t0)) -lt 5
check "6. A's first copy runs on" kill -0 $PA
check "6. no window came or went" test "$(xdotool search --onlyvisible --name 'Parlane' 2>/dev/null | sort)" = "$WINDOWS"
check "6. A's window shows what it showed before" test "$(what_a_shows)" = "$BEFORE"
grep -qF "$TEXT5" <<<"$BEFORE" || bad "6. A's log was read before the second copy started"
shot 06-second-copy

# ---------------------------------------------------------------- 7. Exit with Ctrl+X
activate $PA
click_at $PA edit
xdotool key ctrl+x
asked() { seen $PA alerts | grep -q "^Exiting Parlane...	Do you want to exit?"; }
check "7. Ctrl+X asks \"Do you want to exit?\"" nslan_wait 3 asked
shot 07a-exit-question
click_at $PA "push button:OK"
for i in $(seq 50); do kill -0 $PA 2>/dev/null || break; sleep 0.1; done
if kill -0 $PA 2>/dev/null; then
    bad "7. A ends after OK"
else
    wait $PA
    rc=$?
    check "7. A ends with code 0 (got $rc)" test $rc -eq 0
fi
check "7. no icon is left in the tray" test -z "$(comm -13 <(echo "$TRAY_EMPTY") <(tray_windows))"
check "7. B runs on" kill -0 $PB
shot 07b-after-exit

finish
