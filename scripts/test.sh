#!/usr/bin/env bash
# Installs what is missing, builds Parlane and runs the whole test suite. Needs root
# (network namespaces). Builds:
#   build/asan     every test under AddressSanitizer and UndefinedBehaviorSanitizer
#   build/tsan     the thread tests under ThreadSanitizer
#   build/release  the program as users get it, for the end-to-end run and packaging checks
# Screenshots and logs of the end-to-end run land in artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scripts/deps.sh test

jobs=$(nproc)
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/tsan.supp
export QT_QPA_PLATFORM=offscreen QTEST_DISABLE_STACK_DUMP=1
export XDG_RUNTIME_DIR=$(mktemp -d /tmp/parlane-xdg.XXXXXX)
chmod 700 "$XDG_RUNTIME_DIR"

configure() { # dir, extra cmake args...
    local dir=$1; shift
    cmake -S . -B "$dir" -G Ninja -DPARLANE_WERROR=ON "$@" >/dev/null
}

step() { printf '\n=== %s\n' "$*"; }

# Every ctest run goes through here, so the closing line can add up the whole suite.
summary=$(mktemp /tmp/parlane-ctest.XXXXXX)
trap 'rm -rf "$XDG_RUNTIME_DIR" "$summary"' EXIT
run_ctest() {
    local status=0
    "$@" 2>&1 | tee -a "$summary" || status=$?
    return $status
}

step "format"
configure build/asan -DCMAKE_BUILD_TYPE=Debug -DPARLANE_SANITIZE=address,undefined
cmake --build build/asan --target format-check

step "build with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake --build build/asan -j "$jobs"

step "unit and GUI tests, each run in a network namespace of its own"
run_ctest unshare -n sh -c 'ip link set lo up && exec ctest --test-dir build/asan -L unit --output-on-failure --no-tests=error -j 2'

step "tests that build network namespaces of their own"
run_ctest ctest --test-dir build/asan -L netns --output-on-failure --no-tests=ignore

step "thread tests under ThreadSanitizer"
configure build/tsan -DCMAKE_BUILD_TYPE=Debug -DPARLANE_SANITIZE=thread -DPARLANE_BENCH=OFF
if ctest --test-dir build/tsan -N -L thread | grep -q 'Total Tests: [1-9]'; then
    cmake --build build/tsan -j "$jobs"
    run_ctest unshare -n sh -c 'ip link set lo up && exec ctest --test-dir build/tsan -L thread --output-on-failure'
else
    echo "no thread tests yet"
fi

step "release build: end-to-end run and packaging checks"
configure build/release -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr
cmake --build build/release -j "$jobs"
run_ctest ctest --test-dir build/release -L e2e --output-on-failure --no-tests=ignore

step "summary"
awk '/tests passed, [0-9]+ tests failed out of/ { total += $NF; failed += $4 }
     END { printf "%d passed, %d failed\n", total - failed, failed }' "$summary"
