#!/usr/bin/env bash
# The real program in a real X server: it comes up with the rectangle of its geometry file, an
# entry is inserted through the Item menu and the form with the keyboard, Ctrl+S saves, the
# window is moved and resized as a window manager would, and File > Exit ends the run. The
# catalogue and the geometry file must then hold exactly the bytes worked out here.
#
# The About box and the form come up centred on the main window's outer rectangle. With a window
# manager (openbox) the run also checks what only a framed window shows: the first run at twice
# the scale fits the screen, centred; a maximize that the window manager allows is undone. The
# outer rectangle is then the frame's, and the window is not moved by hand.
#
# Usage: smoke.sh TEMBROLIA OUTPUT_FOLDER [openbox]
# The run's files and the screenshots (main-window.png, item-form.png) go to OUTPUT_FOLDER.
# Exit status 77: an X tool this needs is not installed (tools/install-deps --test has them);
# under CI=true that is a failure (1).
set -euo pipefail

program=$(realpath "$1")
out=$(realpath -m "$2")
wm=${3:-}
here=$(dirname "$(realpath "$0")")
# A sanitizer build of the program reports leaks at exit; those of system libraries are not ours.
export LSAN_OPTIONS="suppressions=$here/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

tools=(Xvfb xdotool xwininfo import cmp)
[ -z "$wm" ] || tools+=("$wm" wmctrl xprop)
for tool in "${tools[@]}"; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed (tools/install-deps --test installs it)"
        # CI has every tool: there a missing one is a failure.
        [ "${CI:-}" = true ] && exit 1
        exit 77
    fi
done

run="$out/run"
rm -rf "$run" "$out/main-window.png" "$out/item-form.png" "$out/failure.png"
mkdir -p "$run/home" "$run/runtime"
chmod 700 "$run/runtime"
cd "$run"
# Nothing here may write into the user's home: the tools and the program get one of their own.
export HOME="$run/home" XDG_RUNTIME_DIR="$run/runtime" XDG_CONFIG_HOME="$run/home/config"
export XDG_CACHE_HOME="$run/home/cache" XDG_DATA_HOME="$run/home/data"

xvfb_pid=""
wm_pid=""
app_pid=""
spy_pid=""
finish() {
    status=$?
    # Only what this script started; a failing kill or wait must not end the clean-up.
    for pid in $spy_pid $app_pid $wm_pid $xvfb_pid; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -f "$run"/*.ppm
    exit "$status"
}
trap finish EXIT
trap 'exit 143' TERM INT

fail() {
    echo "FAIL: $*" >&2
    if [ -n "${DISPLAY:-}" ]; then
        echo "Visible windows:" >&2
        for w in $(xdotool search --onlyvisible --name '' 2>/dev/null); do
            echo "  $w '$(xdotool getwindowname "$w" 2>/dev/null)'" >&2
        done
        import -window root "$out/failure.png" 2>/dev/null && echo "Screen: $out/failure.png" >&2
    fi
    [ -f "$run/tembrolia.log" ] && sed 's/^/  tembrolia: /' "$run/tembrolia.log" >&2
    exit 1
}

# Polls `command...` every 50 ms until it succeeds (0) or `seconds` have passed (1).
poll() {
    local seconds=$1
    shift
    local deadline=$((SECONDS + seconds))
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.05
    done
}

# The same, failing the test at the deadline.
wait_for() {
    local seconds=$1 what=$2
    shift 2
    poll "$seconds" "$@" || fail "timed out waiting for $what"
}

# ---- the bytes, worked out here from the file layouts

# A 32-bit little-endian integer (0 to 2^31 - 1).
le32() {
    local v=$1
    printf "\\$(printf %03o $((v & 255)))\\$(printf %03o $(((v >> 8) & 255)))"
    printf "\\$(printf %03o $(((v >> 16) & 255)))\\$(printf %03o $(((v >> 24) & 255)))"
}
# A text shorter than 255 bytes: its one-byte length, then its bytes.
text() {
    printf "\\$(printf %03o ${#1})"
    printf '%s' "$1"
}
row() {
    for cell in "$@"; do text "$cell"; done
}

# Three entries as they were last saved.
{
    le32 3
    row '#00001' 'Kestrel' 'Northern Lights' 'Jan Novak' 'Czech Republic' 'Winter Harbour' \
        '1997/05/--' ''
    row '#00002' 'Moth' '' '' 'Finland' 'Paper Moon' '1998/11/02' 'reissued'
    row '#00003' 'Vireo' 'Tide' 'Ola Berg' 'Norway' 'Salt' '1996/--/--' ''
} >covers.cat
# The same with the fourth entry that the form makes below; sorted by ID it comes last.
{
    le32 4
    tail -c +5 covers.cat
    row '#00004' 'Zed' 'Crew' 'Ann Lee' 'Poland' 'Blue Days' '1999/03/07' 'first print'
} >expected.cat

# Left, top, width, height at start, and after the move and resize below (without a window
# manager; with one the window keeps its place).
start=(40 30 1000 360)
moved=(120 80 900 380)
[ -z "$wm" ] || moved=("${start[@]}")
{ for v in "${start[@]}"; do le32 "$v"; done; } >Tembrolia.ini
{ for v in "${moved[@]}"; do le32 "$v"; done; } >expected.ini
[ "$(stat -c %s Tembrolia.ini)" = 16 ] || fail "the geometry file is not 16 bytes"

# ---- the X server, on a display it picks itself

Xvfb -displayfd 3 -nolisten tcp -noreset -screen 0 1280x1024x24 3>display 2>xvfb.log &
xvfb_pid=$!
wait_for 20 "the X server" test -s display
export DISPLAY=":$(cat display)"
screen=(1280 1024)

if [ -n "$wm" ]; then
    "$wm" --sm-disable >wm.log 2>&1 &
    wm_pid=$!
    wait_for 20 "the window manager" eval 'xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id"'
fi

# ---- start-up

geometry_of() {
    xwininfo -id "$1" | awk '
        /Absolute upper-left X:/ { x = $NF } /Absolute upper-left Y:/ { y = $NF }
        /Width:/ { w = $NF } /Height:/ { h = $NF }
        END { print x, y, w, h }'
}
# The outer rectangle: the window's own, grown by the frame the window manager gives it.
outer_of() {
    local extents
    extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ,)
    read -r l r t b <<<"${extents:-0 0 0 0}"
    read -r x y w h <<<"$(geometry_of "$1")"
    echo $((x - l)) $((y - t)) $((w + l + r)) $((h + t + b))
}
# "x y" of a rectangle's centre, in whole pixels.
centre_of() {
    read -r x y w h <<<"$1"
    echo $((x + w / 2)) $((y + h / 2))
}
# Whether two "x y" points lie within $3 pixels of each other on both axes.
near() {
    read -r ax ay <<<"$1"
    read -r bx by <<<"$2"
    [ $((ax > bx ? ax - bx : bx - ax)) -le "$3" ] && [ $((ay > by ? ay - by : by - ay)) -le "$3" ]
}
# Waits until `measure window` (geometry_of or outer_of) gives the rectangle "x y w h", measured
# anew at each try; fails with the last rectangle seen.
await_rect() {
    local what=$1 measure=$2 window=$3 expected=$4 seen=""
    poll 10 eval 'seen=$("$measure" "$window"); [ "$seen" = "$expected" ]' ||
        fail "timed out waiting for $what: $expected, last seen $seen"
}
visible_window() {
    xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1
}
# Sets the variable named $1 to the visible window named $2 once there is one.
await_window() {
    local name=$2 id=""
    wait_for 20 "a window named '$name'" eval 'id=$(visible_window "$name"); [ -n "$id" ]'
    printf -v "$1" '%s' "$id"
}

# An open menu is a window of its own that no window manager would frame (override-redirect).
menu_open() {
    local w
    for w in $(xdotool search --onlyvisible --class '^Tembrolia$' 2>/dev/null); do
        xwininfo -id "$w" | grep -q 'Override Redirect State: yes' && return 0
    done
    return 1
}
menu_closed() {
    ! menu_open
}
# A picture of the window, with its frame when a window manager gives it one.
picture() {
    local window=$1
    shift
    if [ -z "$wm" ]; then
        import -window "$window" "$@"
    else
        read -r x y w h <<<"$(outer_of "$window")"
        import -window root -crop "${w}x$h+$x+$y" +repage "$@"
    fi
}
# Writes a picture of the window once two pictures in a row are the same (painting is done).
screenshot() {
    local window=$1 name=$2
    local previous="$run/$name.0.ppm" current="$run/$name.1.ppm"
    picture "$window" "ppm:$previous"
    wait_for 10 "the $name to be painted" eval \
        'picture "$window" "ppm:$current"; cmp -s "$previous" "$current" || { mv "$current" "$previous"; false; }'
    picture "$window" -define png:exclude-chunks=date,time "png:$out/$name.png"
}

# Keys go where the X input focus is: to the window given, as a click would put it.
keys() {
    xdotool windowfocus --sync "$1"
    shift
    xdotool key --clearmodifiers "$@"
}
typed() {
    xdotool type --clearmodifiers --delay 20 "$1"
}

# Starts the program in folder $1 at scale $2 with the arguments that follow.
start_program() {
    local dir=$1 scale=$2
    shift 2
    (cd "$dir" && exec env -u SESSION_MANAGER QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR="$scale" \
        TEMBROLIA_CODEPAGE=windows-1252 "$program" -platform xcb "$@" >tembrolia.log 2>&1) &
    app_pid=$!
}
# File > Exit with the keyboard; the program must end with status 0.
exit_program() {
    keys "$1" alt+f
    wait_for 10 "the File menu" menu_open
    xdotool key x
    wait_for 20 "the program to end" eval '! kill -0 "$app_pid" 2>/dev/null'
    local status=0
    wait "$app_pid" || status=$?
    app_pid=""
    [ "$status" = 0 ] || fail "the program ended with status $status"
}

if [ -n "$wm" ]; then
    # A first run (no geometry file) at twice the scale: the window fits the screen, centred.
    mkdir first-run
    start_program first-run 2
    await_window first '^Tembrolia$'
    wait_for 10 "the frame" eval '[ -n "$(xprop -id "$first" _NET_FRAME_EXTENTS | grep =)" ]'
    # The window is placed once more when its frame is known.
    on_screen_centred() {
        read -r x y w h <<<"$(outer_of "$first")"
        [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le "${screen[0]}" ] &&
            [ $((y + h)) -le "${screen[1]}" ] &&
            near "$(centre_of "$x $y $w $h")" "$((screen[0] / 2)) $((screen[1] / 2))" 2
    }
    poll 10 on_screen_centred ||
        fail "the first run at twice the scale is at $x,$y ${w}x$h, not centred on the" \
            "${screen[*]} screen"
    exit_program "$first"
fi

start_program . 1 covers.cat
await_window main '^Tembrolia$'
if [ -z "$wm" ]; then
    # Without a window manager the outer rectangle is the window's own.
    await_rect "the stored rectangle" geometry_of "$main" "${start[*]}"
else
    await_rect "the stored rectangle, frame included" outer_of "$main" "${start[*]}"
fi

# ---- Help > About comes up centred on the main window, frame included

keys "$main" alt+h
wait_for 10 "the Help menu" menu_open
xdotool key a
await_window about '^About Tembrolia$'
# Placed once more when its frame is known, by its first paint.
centred_on_main() {
    near "$(centre_of "$(outer_of "$1")")" "$(centre_of "$(outer_of "$main")")" 2
}
# Waits for the window manager to frame dialog $2 (window $1), then for it to be centred.
await_centred() {
    local window=$1 what=$2
    [ -z "$wm" ] || wait_for 10 "the $what's frame" eval \
        '[ -n "$(xprop -id "$window" _NET_FRAME_EXTENTS | grep =)" ]'
    poll 10 centred_on_main "$window" ||
        fail "the $what at $(outer_of "$window") is not centred on the main window at" \
            "$(outer_of "$main")"
}
await_centred "$about" "About box"
xdotool windowfocus --sync "$about"
xdotool key Escape
wait_for 10 "the About box to close" eval '[ -z "$(visible_window "^About Tembrolia$")" ]'

# ---- Item > Insert, the form filled in with the keyboard, Enter

keys "$main" alt+i
wait_for 10 "the Item menu" menu_open
xdotool key n
await_window form '^Insert New Item$'
wait_for 10 "the Item menu to close" menu_closed
await_centred "$form" "form"
xdotool windowfocus --sync "$form"
# Focus starts in Handle; the tab order runs Handle, Group(s), Real name, Country, Title,
# Additional remarks, Day, Month, Year, OK, Cancel. In a list, a letter picks the first entry
# that begins with it ("P": Poland, the only one) and Down moves one entry on.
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
# Month 03 and Year 1999 first: a change of either makes the Day list anew.
xdotool key Tab Tab
xdotool key --repeat 3 Down
xdotool key Tab
xdotool key --repeat 10 Down
xdotool key shift+Tab shift+Tab
xdotool key --repeat 7 Down
screenshot "$form" item-form
xdotool key Return
wait_for 10 "the form to close" eval '[ -z "$(visible_window "^Insert New Item$")" ]'

# ---- Ctrl+S saves over the catalogue named on the command line, without a dialog

keys "$main" ctrl+s
wait_for 20 "the saved catalogue" cmp -s covers.cat expected.cat
screenshot "$main" main-window

# ---- a maximize is undone; moved and resized as a window manager would; File > Exit

if [ -n "$wm" ]; then
    # The window manager maximizes the window, which has no maximize button, and the program
    # puts it back. The program may undo it before a look at the window's state could see it,
    # so the window's configure events, each with the size it had then, show the maximize.
    xev -id "$main" -event structure -event property >configures.log 2>&1 &
    spy_pid=$!
    # xev listens once a change of a property of the window reaches it.
    spy_listens() {
        xprop -id "$main" -f _TEMBROLIA_SMOKE 8s -set _TEMBROLIA_SMOKE listening &&
            grep -q PropertyNotify configures.log
    }
    wait_for 10 "xev to listen" spy_listens
    wmctrl -i -r "$main" -b add,maximized_vert,maximized_horz
    wait_for 10 "the maximize" grep -q "width ${screen[0]}," configures.log
    wait_for 10 "the maximize to be undone" eval \
        '[ -z "$(xprop -id "$main" _NET_WM_STATE | grep MAXIMIZED)" ]'
    await_rect "the earlier rectangle" outer_of "$main" "${start[*]}"
    kill "$spy_pid" 2>/dev/null || true
    wait "$spy_pid" 2>/dev/null || true
    spy_pid=""
else
    xdotool windowmove --sync "$main" "${moved[0]}" "${moved[1]}"
    xdotool windowsize --sync "$main" "${moved[2]}" "${moved[3]}"
    await_rect "the new rectangle" geometry_of "$main" "${moved[*]}"
fi
exit_program "$main"

cmp covers.cat expected.cat || fail "the catalogue changed after the save"
cmp Tembrolia.ini expected.ini || fail "the geometry file does not hold the last rectangle"
echo "PASS${wm:+ under $wm}: the window, the About box, the form, Ctrl+S, the catalogue and the geometry file"
