#!/usr/bin/env bash
# Checks the release package as a user gets it: builds the .deb (scripts/release.sh), installs it as
# root, validates its desktop entry and AppStream metainfo, starts the installed program offscreen in
# a scratch folder, stops it with SIGTERM and checks that its log begins with the start-up records and
# that nothing reached the console.
#   scripts/check_package.sh             the whole check (root and dpkg needed)
#   scripts/check_package.sh metadata DESKTOP METAINFO
#                                        only validate the two files (no root needed)
# Exit status: 0 passed, 1 failed, 77 cannot run here (not root, no dpkg/apt, no validators).
# Environment: TALONTRIM_RELEASE_BUILD_DIR and TALONTRIM_DIST_DIR are passed on to release.sh;
# TALONTRIM_KEEP_INSTALLED=1 leaves the package installed afterwards.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

SKIP=77
APP_ID=io.github.talontrim.talontrim
EXPECTED_FFMPEG=/usr/bin/ffmpeg
START_TIMEOUT=90 # seconds until the window is up (WebEngine's helper included), on a loaded machine
STOP_TIMEOUT=30  # seconds the program and its helpers get to end after SIGTERM

fail() {
    echo "check_package: FAILED: $*" >&2
    exit 1
}
note() { echo "check_package: $*"; }

# Runs a validator; any output at all (warnings included) counts as a failure.
validate_clean() {
    local output
    if ! output="$("$@" 2>&1)"; then
        printf '%s\n' "$output" >&2
        fail "$* reports errors"
    fi
    # appstreamcli ends with a success line; anything besides it is a remark.
    output="$(printf '%s\n' "$output" | grep -v -e '^✔ Validation was successful' -e '^$' || true)"
    if [ -n "$output" ]; then
        printf '%s\n' "$output" >&2
        fail "$* is not clean"
    fi
}

validate_metadata() {
    local desktop="$1" metainfo="$2"
    command -v desktop-file-validate >/dev/null 2>&1 || { note "skipped: no desktop-file-validate"; exit $SKIP; }
    command -v appstreamcli >/dev/null 2>&1 || { note "skipped: no appstreamcli"; exit $SKIP; }
    [ -f "$desktop" ] || fail "missing $desktop"
    [ -f "$metainfo" ] || fail "missing $metainfo"
    validate_clean desktop-file-validate "$desktop"
    validate_clean appstreamcli validate --no-net --pedantic "$metainfo"
    note "desktop entry and metainfo are valid: $desktop $metainfo"
}

if [ "${1:-}" = metadata ]; then
    [ $# -eq 3 ] || { echo "usage: $0 metadata DESKTOP METAINFO" >&2; exit 2; }
    validate_metadata "$2" "$3"
    exit 0
fi

if [ "$(id -u)" -ne 0 ] || ! command -v dpkg >/dev/null 2>&1 || ! command -v apt-get >/dev/null 2>&1; then
    note "skipped: installing the .deb needs root, dpkg and apt-get"
    exit $SKIP
fi
started=$SECONDS

# 1. Build the packages.
dist_dir="${TALONTRIM_DIST_DIR:-dist}"
scripts/release.sh
shopt -s nullglob
debs=("$dist_dir"/talontrim_*.deb)
shopt -u nullglob
[ ${#debs[@]} -eq 1 ] || fail "expected one .deb in $dist_dir, found ${#debs[@]}"
deb="$(realpath "${debs[0]}")"
note "built $deb in $((SECONDS - started)) s"

depends="$(dpkg-deb -f "$deb" Depends)"
for needed in ffmpeg fonts-noto-cjk gstreamer1.0-plugins-base gstreamer1.0-plugins-good \
    gstreamer1.0-plugins-bad gstreamer1.0-libav libqt6webenginecore6-bin libqt6core6; do
    [[ ", $depends," == *", $needed"[\ ,]* ]] || fail "the .deb does not depend on $needed (Depends: $depends)"
done

# 2. Install it; it is removed again at the end unless it was installed before.
was_installed=0
if [ "$(dpkg-query -W -f='${Status}' talontrim 2>/dev/null || true)" = "install ok installed" ]; then
    was_installed=1
fi
scratch="$(mktemp -d /tmp/talontrim-package-check.XXXXXX)"
program_pid=""
cleanup() {
    if [ -n "$program_pid" ] && kill -0 "$program_pid" 2>/dev/null; then
        kill -KILL -- "-$program_pid" 2>/dev/null || true
    fi
    if [ "$was_installed" -eq 0 ] && [ "${TALONTRIM_KEEP_INSTALLED:-0}" != 1 ]; then
        dpkg -r talontrim >/dev/null 2>&1 || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT

export DEBIAN_FRONTEND=noninteractive
apt-get install -y --reinstall --no-install-recommends -o DPkg::Lock::Timeout=300 "$deb" \
    >"$scratch/apt.log" 2>&1 || { cat "$scratch/apt.log" >&2; fail "apt-get could not install $deb"; }
[ "$(dpkg-query -W -f='${Status}' talontrim)" = "install ok installed" ] || fail "talontrim is not installed"

program=/usr/bin/talontrim
[ -x "$program" ] || fail "$program is missing"
for size in 16 24 32 48 64 128 256; do
    [ -f "/usr/share/icons/hicolor/${size}x${size}/apps/$APP_ID.png" ] || fail "no ${size}x${size} icon"
done
[ -f "/usr/share/icons/hicolor/scalable/apps/$APP_ID.svg" ] || fail "no scalable icon"

# 3. Validate the installed desktop entry and metainfo.
validate_metadata "/usr/share/applications/$APP_ID.desktop" "/usr/share/metainfo/$APP_ID.metainfo.xml"

# 4. Start the installed program offscreen in a scratch working folder, in its own process group.
workdir="$scratch/work"
mkdir -p "$workdir"
log="$workdir/talontrim_debug.log"
cd "$workdir"
set -m
env -u TALONTRIM_FFMPEG QT_QPA_PLATFORM=offscreen QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu \
    "$program" </dev/null >"$scratch/stdout" 2>"$scratch/stderr" &
program_pid=$!
set +m
cd - >/dev/null

# Up means: both start-up records written and WebEngine's helper process running.
helper_running() {
    local dir stat pgrp
    for dir in /proc/[0-9]*; do
        stat="$(cat "$dir/stat" 2>/dev/null)" || continue
        # After the command in parentheses: state, parent, process group.
        read -r _ _ pgrp _ <<<"${stat##*) }"
        [ "$pgrp" = "$program_pid" ] || continue
        case "$(tr '\0' ' ' <"$dir/cmdline" 2>/dev/null)" in *QtWebEngineProcess*) return 0 ;; esac
    done
    return 1
}
deadline=$((SECONDS + START_TIMEOUT))
up=0
while [ $SECONDS -lt $deadline ]; do
    kill -0 "$program_pid" 2>/dev/null || break
    if [ -f "$log" ] && [ "$(wc -l <"$log")" -ge 2 ] && helper_running; then
        up=1
        break
    fi
    sleep 0.5
done
if [ "$up" -ne 1 ]; then
    alive=no
    kill -0 "$program_pid" 2>/dev/null && alive=yes
    [ -f "$log" ] && cat "$log" >&2
    cat "$scratch/stdout" "$scratch/stderr" >&2
    fail "the program did not come up within $START_TIMEOUT s (still running: $alive)"
fi
note "the program is up after $((SECONDS - started)) s (pid $program_pid)"

# 5. Stop it with SIGTERM and wait for it and its helpers to end.
kill -TERM "$program_pid"
status=0
deadline=$((SECONDS + STOP_TIMEOUT))
while kill -0 "$program_pid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.2; done
if kill -0 "$program_pid" 2>/dev/null; then
    fail "the program did not end within $STOP_TIMEOUT s of SIGTERM"
fi
wait "$program_pid" || status=$?
while kill -0 -- "-$program_pid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.2; done
kill -KILL -- "-$program_pid" 2>/dev/null && note "helpers of the program were still running; killed"
program_pid=""
# A clean quit on SIGTERM ends with 0; the default action ends with 128 + 15.
[ "$status" -eq 0 ] || [ "$status" -eq 143 ] || fail "the program ended with status $status after SIGTERM"
note "stopped with SIGTERM (exit status $status)"

# 6. The log begins with the two start-up records and the console stayed silent.
note "log of the installed program:"
sed 's/^/    /' "$log"
stamp='[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2},[0-9]{3}'
first="$(sed -n 1p "$log")"
second="$(sed -n 2p "$log")"
[[ "$first" =~ ^$stamp\ -\ INFO\ -\ Application\ starting\.\.\.$ ]] \
    || fail "the first record is not \"Application starting...\": $first"
[[ "$second" =~ ^$stamp\ -\ INFO\ -\ Frozen\ environment\ detected\.\ FFmpeg\ path:\ (.*)$ ]] \
    || fail "the second record does not name the FFmpeg path: $second"
[ "${BASH_REMATCH[1]}" = "$EXPECTED_FFMPEG" ] || fail "FFmpeg path is ${BASH_REMATCH[1]}, not $EXPECTED_FFMPEG"
if [ -s "$scratch/stdout" ] || [ -s "$scratch/stderr" ]; then
    echo "--- standard output:" >&2
    cat "$scratch/stdout" >&2
    echo "--- standard error:" >&2
    cat "$scratch/stderr" >&2
    fail "the packaged program wrote to the console"
fi

note "passed in $((SECONDS - started)) s"
