#!/usr/bin/env bash
# The real program as a native Wayland client of a real compositor (Debian's weston): in a
# session as a Wayland desktop sets it up (XDG_SESSION_TYPE=wayland, WAYLAND_DISPLAY, and DISPLAY
# for XWayland's sake) the window maps as the compositor's own toplevel and never on X, says
# nothing on standard error, takes an entry through the Item menu and the form with real keys,
# saves it with Ctrl+S and ends by File > Exit. The geometry file then holds the position it held
# before (a Wayland client cannot place its window) and the size the compositor shows.
#
# Weston's headless back end has no seat in Debian 12, so no keys reach a client there; the X11
# back end's does, inside Xvfb, and xdotool types on it. The compositor's own debug stream
# (weston --debug, weston-debug scene-graph) tells which windows are mapped and how large.
#
# Usage: weston.sh TEMBROLIA OUTPUT_FOLDER
# The run's files and a screenshot taken by the compositor (main-window.png) go to OUTPUT_FOLDER.
# Exit status 77: a tool or Qt's Wayland plugin is missing (tools/install-deps --test has them);
# under CI=true that is a failure (1).
set -euo pipefail

program=$(realpath "$1")
out=$(realpath -m "$2")
here=$(dirname "$(realpath "$0")")
# A sanitizer build of the program reports leaks at exit; those of system libraries are not ours.
export LSAN_OPTIONS="suppressions=$here/lsan.supp:print_suppressions=0:fast_unwind_on_malloc=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

missing() {
    echo "SKIP: $1 (tools/install-deps --test installs it)"
    # CI has every tool: there a missing one is a failure.
    [ "${CI:-}" = true ] && exit 1
    exit 77
}
for tool in Xvfb xdotool weston weston-debug weston-screenshooter cmp; do
    command -v "$tool" >/dev/null || missing "$tool is not installed"
done
# Without its Wayland plugin Qt would take XWayland's X display, or end.
if plugins=$(qtpaths6 --plugin-dir 2>/dev/null) && [ -d "$plugins/platforms" ]; then
    compgen -G "$plugins/platforms/libqwayland-*.so" >/dev/null ||
        missing "Qt's Wayland plugin is not installed (qt6-wayland)"
fi

run="$out/run"
rm -rf "$run" "$out/main-window.png" "$out/failure.png"
mkdir -p "$run/home" "$run/runtime"
chmod 700 "$run/runtime"
cd "$run"
export HOME="$run/home" XDG_RUNTIME_DIR="$run/runtime" XDG_CONFIG_HOME="$run/home/config"
export XDG_CACHE_HOME="$run/home/cache" XDG_DATA_HOME="$run/home/data"
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
socket=tembrolia-test

xvfb_pid=""
weston_pid=""
spy_pid=""
app_pid=""
finish() {
    status=$?
    for pid in $app_pid $spy_pid $weston_pid $xvfb_pid; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    exit "$status"
}
trap finish EXIT
trap 'exit 143' TERM INT

on_wayland() {
    env WAYLAND_DISPLAY="$socket" "$@"
}
fail() {
    echo "FAIL: $*" >&2
    if [ -n "$weston_pid" ]; then
        on_wayland timeout 5 weston-debug scene-graph 2>/dev/null | grep -A1 'role xdg' >&2 || true
        (cd "$run" && on_wayland timeout 5 weston-screenshooter >/dev/null 2>&1) &&
            mv "$run"/wayland-screenshot-*.png "$out/failure.png" 2>/dev/null &&
            echo "Screen: $out/failure.png" >&2
    fi
    [ -f "$run/weston.log" ] && tail -n 20 "$run/weston.log" | sed 's/^/  weston: /' >&2
    [ -s "$run/tembrolia.log" ] && sed 's/^/  tembrolia: /' "$run/tembrolia.log" >&2
    exit 1
}
poll() {
    local seconds=$1
    shift
    local deadline=$((SECONDS + seconds))
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.05
    done
}
wait_for() {
    local seconds=$1 what=$2
    shift 2
    poll "$seconds" "$@" || fail "timed out waiting for $what"
}

# ---- the bytes, worked out here from the file layouts

le32() {
    local v=$1
    printf "\\$(printf %03o $((v & 255)))\\$(printf %03o $(((v >> 8) & 255)))"
    printf "\\$(printf %03o $(((v >> 16) & 255)))\\$(printf %03o $(((v >> 24) & 255)))"
}
text() {
    printf "\\$(printf %03o ${#1})"
    printf '%s' "$1"
}
row() {
    for cell in "$@"; do text "$cell"; done
}
{
    le32 2
    row '#00001' 'Kestrel' 'Northern Lights' 'Jan Novak' 'Czech Republic' 'Winter Harbour' \
        '1997/05/--' ''
    row '#00002' 'Moth' '' '' 'Finland' 'Paper Moon' '1998/11/02' 'reissued'
} >covers.cat
{
    le32 3
    tail -c +5 covers.cat
    row '#00003' 'Zed' 'Crew' 'Ann Lee' 'Poland' 'Blue Days' '1999/03/07' 'first print'
} >expected.cat

# The place an X11 session gave the window, off the compositor's one 1024 x 768 output: the
# window comes up at its first-run size, and the position must outlast the run.
stored=(3000 2000 640 480)
{ for v in "${stored[@]}"; do le32 "$v"; done; } >Tembrolia.ini

# ---- Xvfb, then the compositor on it, started again when it does not come up

Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1024x768x24 3>display 2>xvfb.log &
xvfb_pid=$!
wait_for 20 "the X server" test -s display
export DISPLAY=":$(cat display)"

# The scene graph, one line a mapped toplevel: "title x1 y1 x2 y2".
toplevels() {
    on_wayland timeout 5 weston-debug scene-graph 2>/dev/null | awk '
        /role xdg_toplevel/ { split($0, quoted, "\047"); title = quoted[2]; getline
            gsub(/[(),>-]/, " "); print title "\t" $2, $3, $4, $5 }'
}
compositor_answers() {
    kill -0 "$weston_pid" 2>/dev/null &&
        on_wayland timeout 5 weston-debug scene-graph 2>/dev/null | grep -q '^Output'
}
for attempt in 1 2 3; do
    weston --backend=x11-backend.so --use-pixman --width=1024 --height=768 --socket="$socket" \
        --no-config --idle-time=0 --debug >weston.log 2>&1 &
    weston_pid=$!
    poll 20 compositor_answers && break
    echo "the compositor did not come up (attempt $attempt)" >&2
    kill "$weston_pid" 2>/dev/null || true
    wait "$weston_pid" 2>/dev/null || true
    weston_pid=""
done
[ -n "$weston_pid" ] || fail "the compositor did not come up in three attempts"
# The compositor's dump of every client's protocol tells when a window has the keyboard (its
# wl_keyboard.enter); it listens once a client's traffic shows in it.
on_wayland weston-debug proto >proto.log 2>&1 &
spy_pid=$!
wait_for 30 "the protocol dump" eval 'toplevels >/dev/null; grep -q "\[proto\]" proto.log'
compositor_window=$(xdotool search --class '^Weston Compositor$' | head -n 1 || true)
[ -n "$compositor_window" ] || fail "no window of the compositor on the X server"

# How often a window has been given the keyboard; keys go to the window that has it.
keyboard_entries() {
    grep -c 'wl_keyboard@[0-9]*\.enter(' proto.log || true
}
has_keyboard_again() {
    [ "$(keyboard_entries)" -gt "$1" ]
}

# ---- start-up, as a Wayland session starts a program

entries=$(keyboard_entries)
(exec env -u SESSION_MANAGER -u QT_QPA_PLATFORM XDG_SESSION_TYPE=wayland \
    WAYLAND_DISPLAY="$socket" TEMBROLIA_CODEPAGE=windows-1252 "$program" covers.cat \
    >tembrolia.log 2>&1) &
app_pid=$!

window_of() {
    toplevels | awk -F '\t' -v title="$1" '$1 == title { print $2 }' | head -n 1
}
mapped() {
    [ -n "$(window_of "$1")" ]
}
gone() {
    ! mapped "$1"
}
plugin_missing() {
    grep -q 'Could not find the Qt platform plugin "wayland"' tembrolia.log
}
on_x() {
    [ -n "$(xdotool search --name '^Tembrolia$' 2>/dev/null)" ]
}
started() {
    mapped Tembrolia || on_x || plugin_missing || ! kill -0 "$app_pid" 2>/dev/null
}
wait_for 20 "the main window" started
plugin_missing && missing "Qt's Wayland plugin is not installed (qt6-wayland)"
# Native: nothing of ours on the X server, where XWayland's windows would be.
! on_x || fail "the window is on X, not Wayland"
mapped Tembrolia || fail "the program ended before its window mapped"

wait_for 30 "the main window to have the keyboard" has_keyboard_again "$entries"

# Keys reach the compositor's focused client through the X11 back end's keyboard.
keys() {
    xdotool windowfocus --sync "$compositor_window"
    xdotool key --clearmodifiers "$@"
}
typed() {
    xdotool type --clearmodifiers --delay 20 "$1"
}
menu_open() {
    on_wayland timeout 5 weston-debug scene-graph 2>/dev/null | grep -q 'role xdg_popup'
}
menu_closed() {
    ! menu_open
}
# Opens a menu by its key. A slow build (the sanitizers') now and then loses an Alt key that
# comes while it is busy: the key is sent again, after Escape ends a half-begun menu bar.
open_menu() {
    local key=$1 name=$2 attempt
    for attempt in 1 2 3 4 5; do
        keys "$key"
        poll 6 menu_open && return 0
        keys Escape
        sleep 0.5
    done
    fail "timed out waiting for the $name menu"
}

# ---- Item > Insert, the form filled in with the keyboard, Enter; Ctrl+S

open_menu alt+i Item
entries=$(keyboard_entries)
xdotool key n
wait_for 30 "the form" mapped 'Insert New Item'
wait_for 30 "the Item menu to close" menu_closed
wait_for 30 "the form to have the keyboard" has_keyboard_again "$entries"
# The tab order as in the X11 smoke test: Handle, Group(s), Real name, Country, Title, remarks,
# Day, Month, Year.
typed 'Zed'
xdotool key Tab
typed 'Crew'
xdotool key Tab
typed 'Ann Lee'
xdotool key Tab
typed 'P'
xdotool key Tab
typed 'Blue Days'
xdotool key Tab
typed 'first print'
xdotool key Tab Tab
xdotool key --repeat 3 Down
xdotool key Tab
xdotool key --repeat 10 Down
xdotool key shift+Tab shift+Tab
xdotool key --repeat 7 Down
entries=$(keyboard_entries)
xdotool key Return
wait_for 30 "the form to close" gone 'Insert New Item'
wait_for 30 "the main window to have the keyboard back" has_keyboard_again "$entries"

keys ctrl+s
wait_for 20 "the saved catalogue" cmp -s covers.cat expected.cat

# The compositor's picture of its output, once the list shows the new row.
sleep 0.5
on_wayland timeout 10 weston-screenshooter >/dev/null 2>&1 || fail "weston-screenshooter failed"
mv wayland-screenshot-*.png "$out/main-window.png"

# ---- File > Exit; the size the compositor shows is the one recorded

read -r x1 y1 x2 y2 <<<"$(window_of Tembrolia)"
shown=($((x2 - x1)) $((y2 - y1)))
open_menu alt+f File
xdotool key x
wait_for 20 "the program to end" eval '! kill -0 "$app_pid" 2>/dev/null'
status=0
wait "$app_pid" || status=$?
app_pid=""
[ "$status" = 0 ] || fail "the program ended with status $status"

cmp covers.cat expected.cat || fail "the catalogue changed after the save"
{ for v in "${stored[0]}" "${stored[1]}" "${shown[@]}"; do le32 "$v"; done; } >expected.ini
cmp Tembrolia.ini expected.ini ||
    fail "the geometry file holds $(od -An -td4 Tembrolia.ini | xargs), not" \
        "${stored[0]} ${stored[1]} ${shown[*]}: the stored position and the size shown"
# The first-run size, since the stored rectangle lies off the output.
[ "${shown[*]}" = "800 600" ] || fail "the window is ${shown[*]} large, not 800 x 600"
[ ! -s tembrolia.log ] || fail "the program wrote to standard error"
echo "PASS under weston: a native window, the form by keys, Ctrl+S, the geometry file; $out/main-window.png"
