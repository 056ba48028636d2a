#!/usr/bin/env bash
# The real program heard through a real screen reader: Debian's Orca on a D-Bus session and an
# AT-SPI bus of their own, the program under Xvfb and openbox with Qt's accessibility on, driven
# by xdotool. Orca runs without a speech server and writes what it would speak to its debug file,
# which orca_check.py reads (orca_run.py starts Orca so that the file is written line by line).
# The check goes through the rows, the menus, an Edit, a Delete, a sort by keys, an Insert, a
# Save As, an Open and a message box, and fails at the first step not heard as a user must hear
# it. What Orca said at each step is in OUTPUT_FOLDER/transcript.txt.
#
# Usage: orca.sh TEMBROLIA OUTPUT_FOLDER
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
for tool in Xvfb xdotool openbox dbus-launch xprop "$launcher" "$python" /usr/bin/orca; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
done

run="$out/run"
rm -rf "$run" "$out/transcript.txt" "$out/failure.png"
mkdir -p "$run/home/orca" "$run/runtime"
chmod 700 "$run/runtime"
cd "$run"
export HOME="$run/home" XDG_RUNTIME_DIR="$run/runtime" XDG_CONFIG_HOME="$run/home/config"
export XDG_CACHE_HOME="$run/home/cache" XDG_DATA_HOME="$run/home/data"
unset SESSION_MANAGER

pids=()
bus_pid=""
orca_pid=""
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
    for pid in $orca_pid "${pids[@]}"; do
        all+=($(descendants "$pid"))
    done
    [ -z "$bus_pid" ] || all+=("$bus_pid")
    for pid in "${all[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in $orca_pid "${pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    exit "$status"
}
trap finish EXIT
trap 'exit 143' TERM INT

fail() {
    echo "FAIL: $*" >&2
    [ -z "${DISPLAY:-}" ] || import -window root "$out/failure.png" 2>/dev/null || true
    [ -f tembrolia.log ] && sed "s/^/  tembrolia.log: /" tembrolia.log >&2
    [ -f orca.out ] && sed "s/^/  orca.out: /" orca.out >&2
    exit 1
}
wait_for() {
    local seconds=$1 what=$2
    shift 2
    local deadline=$((SECONDS + seconds))
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.05
    done
}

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
# Three entries; the second has every column filled but the real name.
{
    le32 3
    row '#00001' alpha '' '' '' First '1997/05/--' ''
    row '#00002' beta Crew '' Poland Second '1999/03/07' x
    row '#00003' gamma '' '' '' Third '----/--/--' ''
} >covers.cat
# The catalogue that File > Open reads.
{
    le32 1
    row '#00001' omega '' '' '' Other '2004/--/--' ''
} >other.cat

# Orca's own settings: what it says, not the keys it hears echoed; no speech server.
cat >"$run/home/orca/user-settings.conf" <<'SETTINGS'
{
    "general": {"enableSpeech": true, "speechServerFactory": "none", "enableKeyEcho": false,
                "enableEchoByWord": false, "enableEchoBySentence": false},
    "keybindings": {},
    "profiles": {"default": {"profile": ["Default", "default"]}},
    "pronunciations": {}
}
SETTINGS

# Without auto-repeat (-r): the check holds a key down until Orca has heard what it did.
Xvfb -displayfd 3 -nolisten tcp -noreset -r -screen 0 1280x1024x24 3>display 2>xvfb.log &
pids+=($!)
wait_for 20 "the X server" test -s display || fail "timed out waiting for the X server"
export DISPLAY=":$(cat display)"

eval "$(dbus-launch --sh-syntax)"
bus_pid=$DBUS_SESSION_BUS_PID
"$launcher" --launch-immediately >bus.log 2>&1 &
pids+=($!)
openbox --sm-disable >wm.log 2>&1 &
pids+=($!)
wait_for 20 "the window manager" eval \
    'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' ||
    fail "timed out waiting for the window manager"

QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb TEMBROLIA_CODEPAGE=windows-1252 \
    "$program" -platform xcb covers.cat >tembrolia.log 2>&1 &
app_pid=$!
pids+=("$app_pid")
window=""
wait_for 20 "the main window" eval \
    'window=$(xdotool search --onlyvisible --name "^Tembrolia$" 2>/dev/null | head -n 1); [ -n "$window" ]' ||
    fail "timed out waiting for the main window"

# Orca comes up in a few seconds but now and then not at all on a loaded machine: it is given
# three tries of 30 seconds to say that it is on.
ready=no
for attempt in 1 2 3; do
    rm -f orca.log
    "$python" "$here/orca_run.py" "$run/orca.log" "$run/home/orca" >orca.out 2>&1 &
    orca_pid=$!
    if wait_for 30 "Orca" eval 'grep -q "SPEECH OUTPUT: .Screen reader on" orca.log 2>/dev/null'; then
        ready=yes
        break
    fi
    echo "Orca did not start (try $attempt)" >&2
    for pid in $(descendants "$orca_pid"); do
        kill "$pid" 2>/dev/null || true
    done
    wait "$orca_pid" 2>/dev/null || true
    orca_pid=""
done
[ $ready = yes ] || fail "Orca did not start in three tries"

status=0
timeout 180 "$python" "$here/orca_check.py" "$run/orca.log" "$window" "$run" \
    >"$out/transcript.txt" 2>&1 || status=$?
cat "$out/transcript.txt"
[ $status = 0 ] || fail "what Orca said (orca.log in $run)"
echo "PASS: Orca hears the rows, the menus, the form's lists, the dialogs and a message box"
