#!/usr/bin/env bash
# Builds TALONTRIM without the ad banner (-DTALONTRIM_BANNER=OFF) and checks that build: nothing of
# the web engine is linked, the program starts on a virtual X display (Xvfb) and shows its window
# without starting a web engine process, and the build's own test suites pass.
#   scripts/check_no_banner.sh
# Environment: TALONTRIM_NO_BANNER_BUILD_DIR (default build-nobanner), TALONTRIM_JOBS (parallel
# jobs, default all processors). Exit status: 0 passed, 1 failed, 77 no Xvfb or xwininfo.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

build_dir="${TALONTRIM_NO_BANNER_BUILD_DIR:-build-nobanner}"
jobs="${TALONTRIM_JOBS:-$(nproc 2>/dev/null || echo 2)}"
fail() {
    echo "check_no_banner: FAILED: $*" >&2
    exit 1
}
note() { echo "check_no_banner: $*"; }
command -v Xvfb >/dev/null 2>&1 || { note "skipped: no Xvfb"; exit 77; }
command -v xwininfo >/dev/null 2>&1 || { note "skipped: no xwininfo"; exit 77; }

generator=()
if [ ! -f "$build_dir/CMakeCache.txt" ] && command -v ninja >/dev/null 2>&1; then
    generator=(-G Ninja)
fi
cmake -S . -B "$build_dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DTALONTRIM_BANNER=OFF \
    -DTALONTRIM_BUILD_TESTS=ON -DTALONTRIM_BUILD_BENCH=OFF
cmake --build "$build_dir" --parallel "$jobs"

grep -q '^#define TALONTRIM_BANNER 0$' "$build_dir/generated/build_config.h" || fail "the build still has the banner"
if readelf -d "$build_dir/talontrim" | grep -i 'NEEDED.*webengine'; then
    fail "talontrim is linked with the web engine"
fi
if grep -E -q '^Qt6WebEngine[A-Za-z]*_DIR' "$build_dir/CMakeCache.txt"; then
    grep -E '^Qt6WebEngine' "$build_dir/CMakeCache.txt" >&2
    fail "CMake looked for the web engine"
fi
[ ! -e "$build_dir/tests/tst_banner" ] || fail "the banner's suite was built"
note "no web engine linked or looked for"

scratch="$(mktemp -d /tmp/talontrim-no-banner.XXXXXX)"
xvfb_pid=""
program_pid=""
cleanup() {
    [ -n "$program_pid" ] && kill -KILL "$program_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT
Xvfb -displayfd 5 -screen 0 1600x1000x24 -nolisten tcp 5>"$scratch/display" 2>/dev/null &
xvfb_pid=$!
deadline=$((SECONDS + 30))
while [ ! -s "$scratch/display" ] && [ $SECONDS -lt $deadline ]; do sleep 0.2; done
[ -s "$scratch/display" ] || fail "Xvfb did not start"
display=":$(head -n1 "$scratch/display")"

# The development build, started in a scratch folder with a scratch home.
mkdir -p "$scratch/home"
(cd "$scratch" && exec env HOME="$scratch/home" DISPLAY="$display" QT_QPA_PLATFORM=xcb \
    "$(realpath "$build_dir")/talontrim" >"$scratch/out" 2>&1) &
program_pid=$!
deadline=$((SECONDS + 120))
window=""
while [ $SECONDS -lt $deadline ] && kill -0 "$program_pid" 2>/dev/null; do
    window="$(DISPLAY="$display" xwininfo -root -children | grep -E '"TALONTRIM v[^"]*": ' || true)"
    [ -n "$window" ] && break
    sleep 0.5
done
[ -n "$window" ] || { cat "$scratch/out" >&2; fail "the window did not come up"; }
note "window up: $window"
if [ -n "${TALONTRIM_CHECK_SHOTS:-}" ] && command -v import >/dev/null 2>&1; then
    mkdir -p "$TALONTRIM_CHECK_SHOTS"
    sleep 3 # only for the picture: a window just mapped is not painted yet
    import -display "$display" -window root "$TALONTRIM_CHECK_SHOTS/no-banner.png" || true
fi
for dir in /proc/[0-9]*; do
    [ "$(awk '{print $4}' "$dir/stat" 2>/dev/null)" = "$program_pid" ] || continue
    case "$(tr '\0' ' ' <"$dir/cmdline" 2>/dev/null)" in
    *QtWebEngineProcess*) fail "a web engine process runs" ;;
    esac
done
kill -TERM "$program_pid"
status=0
wait "$program_pid" || status=$?
program_pid=""
[ "$status" -eq 0 ] || { cat "$scratch/out" >&2; fail "status $status after SIGTERM"; }
note "started and ended with status 0 after SIGTERM"

# The suites of this build (the package checks build packages of their own and are left out).
ctest --test-dir "$build_dir" --output-on-failure --parallel "$jobs" --timeout 1200 \
    -E '^(package.*|format)$'
note "passed in $SECONDS s"
