#!/bin/sh
# With UDP port 8888 held by another program, Parlane shows its "Application Error" box; a user
# presses Enter on it, and the program ends with exit code 1 leaving no window.
# Usage: startup_port_held.sh PARLANE. Runs its own Xvfb; needs a namespace of its own (the
# unit tests' one) so that the port is free to hold. Exit 77 when Xvfb or xdotool is missing.
set -u
parlane=$1
for tool in Xvfb xdotool python3; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool missing"; exit 77; }
done

work=$(mktemp -d)
pids=""
cleanup() {
    for pid in $pids; do kill "$pid" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids="$pids $!"
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(cat "$work/display")" QT_QPA_PLATFORM=xcb

python3 -c '
import socket, sys, time
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("0.0.0.0", 8888))
print("held", flush=True)
time.sleep(120)' >"$work/holder" &
pids="$pids $!"
for _ in $(seq 100); do grep -q held "$work/holder" && break; sleep 0.1; done
grep -q held "$work/holder" || fail "could not hold port 8888"

"$parlane" &
app=$!
pids="$pids $app"
box=$(timeout 60 xdotool search --sync --name '^Application Error$' | head -n 1)
[ -n "$box" ] || fail "no Application Error box"
xdotool windowfocus --sync "$box" key Return

code=""
for _ in $(seq 100); do
    if ! kill -0 "$app" 2>/dev/null; then wait "$app"; code=$?; break; fi
    sleep 0.1
done
[ -n "$code" ] || fail "the program did not end after the box was closed"
[ "$code" -eq 1 ] || fail "exit code $code, expected 1"
[ -z "$(xdotool search --name 'Parlane' 2>/dev/null)" ] || fail "a window stayed open"
echo "PASS: Application Error box, exit code 1"
