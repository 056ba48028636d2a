#!/usr/bin/env bash
# The real program heard through the real accessibility bus: a D-Bus session and the AT-SPI
# bus of its own, the program under Xvfb and openbox with Qt's accessibility on, driven by
# xdotool and read with pyatspi (atspi_check.py, run by Debian's python3). It checks what a
# screen reader is told after Down, End, Home, Tab (to the header row and back), a header's press
# action, the form (its lists' texts too), the About box, a Delete and an Open, and takes pictures of the form with 2000 in its Year list at 1x and 2x
# (year-list-1x.png, year-list-2x.png and the list opened in year-list-*-open.png, in
# OUTPUT_FOLDER).
#
# Usage: atspi.sh TEMBROLIA OUTPUT_FOLDER
# Exit status 77: a tool this needs is not installed (tools/install-deps --test has them); under
# CI=true that is a failure (1).
set -euo pipefail

program=$(realpath "$1")
out=$(realpath -m "$2")
here=$(dirname "$(realpath "$0")")
export LSAN_OPTIONS="suppressions=$here/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
python=/usr/bin/python3
launcher=/usr/libexec/at-spi-bus-launcher

skip() {
    echo "SKIP: $1 (tools/install-deps --test installs it)"
    # CI has every tool: there a missing one is a failure.
    [ "${CI:-}" = true ] && exit 1
    exit 77
}
for tool in Xvfb xdotool import openbox dbus-launch "$launcher" "$python"; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
done
"$python" -c 'import pyatspi' 2>/dev/null || skip "pyatspi is not installed (python3-pyatspi)"

run="$out/run"
rm -rf "$run" "$out"/year-list-*.png "$out/failure.png"
mkdir -p "$run/home" "$run/runtime"
chmod 700 "$run/runtime"
cd "$run"
export HOME="$run/home" XDG_RUNTIME_DIR="$run/runtime" XDG_CONFIG_HOME="$run/home/config"
export XDG_CACHE_HOME="$run/home/cache" XDG_DATA_HOME="$run/home/data"
unset SESSION_MANAGER

pids=()
bus_pid=""
# The process `pid` and everything it started, children first.
descendants() {
    local child
    for child in $(pgrep -P "$1" 2>/dev/null); do
        descendants "$child"
    done
    echo "$1"
}
finish() {
    status=$?
    local pid all=()
    for pid in "${pids[@]}"; do
        all+=($(descendants "$pid"))
    done
    [ -z "$bus_pid" ] || all+=("$bus_pid")
    for pid in "${all[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    exit "$status"
}
trap finish EXIT
trap 'exit 143' TERM INT

fail() {
    echo "FAIL: $*" >&2
    [ -z "${DISPLAY:-}" ] || import -window root "$out/failure.png" 2>/dev/null || true
    for log in tembrolia.log tembrolia-2x.log; do
        [ -f "$log" ] && sed "s/^/  $log: /" "$log" >&2
    done
    exit 1
}
wait_for() {
    local seconds=$1 what=$2
    shift 2
    local deadline=$((SECONDS + seconds))
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || fail "timed out waiting for $what"
        sleep 0.05
    done
}

# Three entries; the second has every column filled.
le32() {
    local v=$1
    printf "\\$(printf %03o $((v & 255)))\\$(printf %03o $(((v >> 8) & 255)))"
    printf "\\$(printf %03o $(((v >> 16) & 255)))\\$(printf %03o $(((v >> 24) & 255)))"
}
row() {
    for cell in "$@"; do
        printf "\\$(printf %03o ${#cell})"
        printf '%s' "$cell"
    done
}
{
    le32 3
    row '#00001' alpha '' '' '' First '1997/05/--' ''
    row '#00002' beta Crew '' Poland Second '1999/03/07' x
    row '#00003' gamma '' '' '' Third '----/--/--' ''
} >covers.cat
# The catalogue that File > Open reads.
cp covers.cat other.cat

Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1280x1024x24 3>display 2>xvfb.log &
pids+=($!)
wait_for 20 "the X server" test -s display
export DISPLAY=":$(cat display)"

eval "$(dbus-launch --sh-syntax)"
bus_pid=$DBUS_SESSION_BUS_PID
"$launcher" --launch-immediately >bus.log 2>&1 &
pids+=($!)
openbox --sm-disable >wm.log 2>&1 &
pids+=($!)
wait_for 20 "the window manager" eval 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"'

# Starts the program at scale $1 with its output in $2; sets `window` once it is shown.
start_program() {
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR="$1" \
        TEMBROLIA_CODEPAGE=windows-1252 "$program" -platform xcb covers.cat >"$2" 2>&1 &
    app_pid=$!
    pids+=("$app_pid")
    window=""
    wait_for 20 "the main window" eval \
        'window=$(xdotool search --onlyvisible --name "^Tembrolia$" 2>/dev/null | head -n 1); [ -n "$window" ]'
}
# File > Exit, opened with its key and pressed through its action, after the reader has walked
# the trees: the program must end with status 0 (a sanitizer build reports what the interfaces
# left behind).
exit_program() {
    local heard
    heard=$("$python" "$here/atspi_check.py" exit "$window" 2>&1) || fail "File > Exit: $heard"
    wait_for 20 "the program to end" eval '! kill -0 "$app_pid" 2>/dev/null'
    local status=0
    wait "$app_pid" || status=$?
    [ "$status" = 0 ] || fail "the program ended with status $status"
}

start_program 1 tembrolia.log
"$python" "$here/atspi_check.py" check "$window" || fail "what the bus reported"
"$python" "$here/atspi_check.py" year "$window" "$out/year-list-1x.png" ||
    fail "the Year list at 1x"
exit_program

rm -f Tembrolia.ini
start_program 2 tembrolia-2x.log
"$python" "$here/atspi_check.py" year "$window" "$out/year-list-2x.png" ||
    fail "the Year list at 2x"
exit_program
echo "PASS: the list, the toolbar, the menus, the header, the form and the dialogs as AT-SPI reports them"
