#!/usr/bin/env bash
# Skips are seen, and the cases that take root run for every user:
#  - tools/test-skips counts and names what a CTest run skipped, the tests CTest skipped and the
#    cases Qt Test skipped inside the others, with their reasons, and fails under CI=true;
#  - the save-target cases of test_lifecycle run for a user who is not root (this user, or
#    nobody when the test runs as root) through tests/support/as-namespace-root: the device
#    nodes always, the files of another owner where the user has subordinate ids.
#
# Usage: check_skips.sh SOURCE_DIR TEST_LIFECYCLE
set -euo pipefail

source_dir=$(realpath "$1")
lifecycle=$(realpath "$2")
skips=$source_dir/tools/test-skips
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# ---- the report, from a JUnit file as ctest writes it

cat >"$work/skipped.xml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<testsuite name="t" tests="3" failures="0" disabled="0" skipped="1">
	<testcase name="smoke_xvfb" classname="smoke_xvfb" status="notrun">
		<skipped message="SKIP_RETURN_CODE=77"/>
		<system-out>SKIP: xdotool is not installed (tools/install-deps --test installs it)
</system-out>
	</testcase>
	<testcase name="test_lifecycle" classname="test_lifecycle" status="run">
		<system-out>PASS   : TestLifecycle::initTestCase()
SKIP   : TestLifecycle::saveTargetsAreJudged(save as to a FIFO) no FIFO: Operation not permitted
   Loc: [test_lifecycle.cpp(957)]
PASS   : TestLifecycle::saveTargetsAreJudged(save as to a socket)
Totals: 2 passed, 0 failed, 1 skipped, 0 blacklisted, 4ms
</system-out>
	</testcase>
	<testcase name="test_core" classname="test_core" status="run">
		<system-out>Totals: 9 passed, 0 failed, 0 skipped, 0 blacklisted, 1ms
</system-out>
	</testcase>
</testsuite>
EOF
expected='Skipped: 2 cases
  smoke_xvfb: the whole test: xdotool is not installed (tools/install-deps --test installs it)
  test_lifecycle: TestLifecycle::saveTargetsAreJudged(save as to a FIFO): no FIFO: Operation not permitted'
status=0
report=$(env -u CI python3 "$skips" "$work/skipped.xml") || status=$?
[ "$status" = 0 ] || fail "the report of a run with skips ends with $status outside CI"
[ "$report" = "$expected" ] || fail "the report reads:
$report
not:
$expected"
status=0
CI=true python3 "$skips" "$work/skipped.xml" >/dev/null 2>&1 || status=$?
[ "$status" = 1 ] || fail "under CI=true a run with skips ends with $status, not 1"
sed -e '/smoke_xvfb/,/<\/testcase>/d' -e '/^SKIP/,/Loc:/d' "$work/skipped.xml" >"$work/clean.xml"
status=0
report=$(CI=true python3 "$skips" "$work/clean.xml") || status=$?
[ "$status" = 0 ] && [ "$report" = "Skipped: none" ] ||
    fail "a run without skips reads '$report' and ends with $status"

# ---- the cases that take root, run by a user who is not

as_user=()
user=$(id -un)
if [ "$(id -u)" -eq 0 ]; then
    command -v setpriv >/dev/null || { echo "SKIP: setpriv is not installed"; exit 77; }
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups --reset-env)
    user=nobody
fi
home=$work/home
mkdir -p "$home/runtime"
chmod -R 0777 "$work"
chmod 0700 "$home/runtime"
[ "$(id -u)" -ne 0 ] || chown -R nobody:nogroup "$home"
# The user may not reach into the build folder (a clone in a folder of mode 0700): the test and
# its wrapper run from copies in the work folder.
cp "$lifecycle" "$work/test_lifecycle"
cp "$source_dir/tests/support/as-namespace-root" "$work/as-namespace-root"
chmod 0755 "$work/test_lifecycle" "$work/as-namespace-root"
out=$work/lifecycle.log
status=0
"${as_user[@]}" env HOME="$home" XDG_RUNTIME_DIR="$home/runtime" XDG_CONFIG_HOME="$home/config" \
    XDG_CACHE_HOME="$home/cache" XDG_DATA_HOME="$home/data" TMPDIR="$work" \
    QT_QPA_PLATFORM=offscreen TEMBROLIA_CODEPAGE=windows-1252 PATH="$PATH" \
    "$work/as-namespace-root" "$work/test_lifecycle" saveTargetsAreJudged \
    >"$out" 2>&1 || status=$?
[ "$status" = 0 ] || { sed 's/^/  /' "$out" >&2; fail "test_lifecycle as $user ended with $status"; }
for kind in "character device" "symlink to a device"; do
    grep -qxF "PASS   : TestLifecycle::saveTargetsAreJudged(save as to a $kind)" "$out" ||
        fail "as $user, saving to a $kind did not run: $(grep -F "a $kind)" "$out" || true)"
done
# A file of another owner needs ids beyond the user's own: its subordinate ids.
if "${as_user[@]}" unshare --map-auto --map-root-user true 2>/dev/null; then
    for action in "save as" "ctrl+s"; do
        grep -qxF "PASS   : TestLifecycle::saveTargetsAreJudged($action to a foreign-owned file)" \
            "$out" || fail "as $user, '$action' to a file of another owner did not run"
    done
else
    echo "$user has no subordinate ids: the files of another owner are not tried"
fi

[ "$failures" -eq 0 ] || exit 1
echo "PASS: the skips are reported, and the cases that take root run as $user"
