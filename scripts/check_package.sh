#!/usr/bin/env bash
# Checks the release packages as a user gets them, starting the installed program offscreen in a
# scratch working folder and reading the log it leaves there.
#   scripts/check_package.sh [deb]      build the .deb (scripts/release.sh), install it as root,
#                                       validate its desktop entry and metainfo, start the installed
#                                       program, stop it with SIGTERM (exit status 0, settings
#                                       saved); its log must begin with
#                                       "Application starting..." and the FFmpeg path record
#                                       (/usr/bin/ffmpeg), and nothing may reach the console
#   scripts/check_package.sh bundled    the same for a .tar.gz with ffmpeg and ffprobe beside the
#                                       program (the Windows layout), then again without them:
#                                       start-up must stop with a one-line reason in the log
#   scripts/check_package.sh metadata DESKTOP METAINFO
#                                       only validate the two files
# Exit status: 0 passed, 1 failed, 77 cannot run here (deb: not root or no dpkg/apt-get; no
# validators). Environment: TALONTRIM_RELEASE_BUILD_DIR and TALONTRIM_DIST_DIR go to release.sh;
# TALONTRIM_KEEP_INSTALLED=1 leaves the .deb installed afterwards.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

SKIP=77
APP_ID=io.github.talontrim.talontrim
START_TIMEOUT=90 # seconds until the window is up (WebEngine's helper included), on a loaded machine
STOP_TIMEOUT=30  # seconds the program and its helpers get to end
STAMP='[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2},[0-9]{3}'

fail() {
    echo "check_package: FAILED: $*" >&2
    exit 1
}
note() { echo "check_package: $*"; }

# Runs a validator; any remark at all (warnings and pedantic hints included) counts as a failure.
validate_clean() {
    local output
    if ! output="$("$@" 2>&1)"; then
        printf '%s\n' "$output" >&2
        fail "$* reports errors"
    fi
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
    note "valid: $desktop $metainfo"
}

scratch="$(mktemp -d /tmp/talontrim-package-check.XXXXXX)"
program_pid=""
on_exit=()
cleanup() {
    if [ -n "$program_pid" ]; then
        kill -KILL -- "-$program_pid" 2>/dev/null || true
    fi
    local step
    for step in "${on_exit[@]}"; do eval "$step"; done
    rm -rf "$scratch"
}
trap cleanup EXIT

# Starts PROGRAM offscreen in WORKDIR, in a process group of its own whose id is program_pid;
# its standard output and error go to files in the scratch folder.
start_program() {
    local program="$1" workdir="$2"
    mkdir -p "$workdir"
    rm -f "$scratch/stdout" "$scratch/stderr"
    set -m
    # Without XDG_RUNTIME_DIR Qt prints a warning on standard error, which must land in the log.
    (cd "$workdir" && exec env -u TALONTRIM_FFMPEG -u XDG_RUNTIME_DIR QT_QPA_PLATFORM=offscreen \
        QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu "$program" </dev/null >"$scratch/stdout" 2>"$scratch/stderr") &
    program_pid=$!
    set +m
}

# True while a WebEngine helper process runs in the program's process group.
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

show_console_and_log() {
    local log="$1"
    echo "--- log:" >&2
    [ -f "$log" ] && cat "$log" >&2
    echo "--- standard output:" >&2
    cat "$scratch/stdout" >&2
    echo "--- standard error:" >&2
    cat "$scratch/stderr" >&2
}

# Waits until the WebEngine helper of the program runs: by then start-up has written its records.
wait_until_up() {
    local log="$1" deadline=$((SECONDS + START_TIMEOUT))
    while [ $SECONDS -lt $deadline ]; do
        kill -0 "$program_pid" 2>/dev/null || break
        if [ -f "$log" ] && helper_running; then
            note "the program is up (pid $program_pid)"
            return 0
        fi
        sleep 0.5
    done
    show_console_and_log "$log"
    if kill -0 "$program_pid" 2>/dev/null; then
        fail "the program did not come up within $START_TIMEOUT s"
    fi
    fail "the program ended on its own before it was up"
}

# Waits for the program to end and for its helpers to go; sets exit_status.
wait_for_end() {
    local deadline=$((SECONDS + STOP_TIMEOUT))
    while kill -0 "$program_pid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.2; done
    kill -0 "$program_pid" 2>/dev/null && fail "the program did not end within $STOP_TIMEOUT s"
    exit_status=0
    wait "$program_pid" 2>/dev/null || exit_status=$?
    while kill -0 -- "-$program_pid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.2; done
    if kill -KILL -- "-$program_pid" 2>/dev/null; then
        note "helper processes were still running $STOP_TIMEOUT s after the program; killed"
    fi
    program_pid=""
}

# SIGTERM closes the window as the user would: the program saves its settings, with the window's
# geometry, and ends with status 0 (128 + 15 would mean the signal itself ended it).
stop_program() {
    local workdir="$1"
    kill -TERM "$program_pid"
    wait_for_end
    [ "$exit_status" -eq 0 ] || fail "the program ended with status $exit_status after SIGTERM"
    grep -E -q '"geometry": "[^"]+"' "$workdir/shortcuts_config.json" 2>/dev/null \
        || fail "the program did not save its settings with the window's geometry on SIGTERM"
    note "stopped with SIGTERM (exit status 0, settings saved)"
}

expect_silent_console() {
    if [ -s "$scratch/stdout" ] || [ -s "$scratch/stderr" ]; then
        show_console_and_log "$1"
        fail "the packaged program wrote to the console"
    fi
}

# The log begins with "Application starting..." and the record naming FFMPEG.
expect_startup_records() {
    local log="$1" ffmpeg="$2" first second
    note "log of the program:"
    sed 's/^/    /' "$log"
    first="$(sed -n 1p "$log")"
    second="$(sed -n 2p "$log")"
    [[ "$first" =~ ^$STAMP\ -\ INFO\ -\ Application\ starting\.\.\.$ ]] \
        || fail "the first record is not \"Application starting...\": $first"
    [[ "$second" =~ ^$STAMP\ -\ INFO\ -\ Frozen\ environment\ detected\.\ FFmpeg\ path:\ (.*)$ ]] \
        || fail "the second record does not name the FFmpeg path: $second"
    [ "${BASH_REMATCH[1]}" = "$ffmpeg" ] || fail "the FFmpeg path is ${BASH_REMATCH[1]}, not $ffmpeg"
}

# Starts the program, lets it come up, stops it and checks its log and console.
check_run() {
    local program="$1" ffmpeg="$2" workdir="$scratch/work-$RANDOM"
    start_program "$program" "$workdir"
    wait_until_up "$workdir/talontrim_debug.log"
    stop_program "$workdir"
    expect_startup_records "$workdir/talontrim_debug.log" "$ffmpeg"
    expect_silent_console "$workdir/talontrim_debug.log"
    grep -E -q "^$STAMP - (ERROR|WARNING) - QStandardPaths: XDG_RUNTIME_DIR not set" "$workdir/talontrim_debug.log" \
        || fail "Qt's warning on standard error did not land in the log"
}

check_deb() {
    if [ "$(id -u)" -ne 0 ] || ! command -v dpkg >/dev/null 2>&1 || ! command -v apt-get >/dev/null 2>&1; then
        note "skipped: installing the .deb needs root, dpkg and apt-get"
        exit $SKIP
    fi
    local dist_dir="${TALONTRIM_DIST_DIR:-dist}" debs deb depends needed size
    scripts/release.sh
    shopt -s nullglob
    debs=("$dist_dir"/talontrim_*.deb)
    shopt -u nullglob
    [ ${#debs[@]} -eq 1 ] || fail "expected one .deb in $dist_dir, found ${#debs[@]}"
    deb="$(realpath "${debs[0]}")"
    note "built $deb after $SECONDS s"

    depends="$(dpkg-deb -f "$deb" Depends)"
    for needed in ffmpeg fonts-noto-cjk gstreamer1.0-plugins-base gstreamer1.0-plugins-good \
        gstreamer1.0-plugins-bad gstreamer1.0-libav libqt6webenginecore6-bin libqt6core6; do
        [[ ", $depends," == *", $needed"[\ ,]* ]] || fail "the .deb does not depend on $needed (Depends: $depends)"
    done

    # The package's own tree: metainfo, desktop entry and icon agree with each other.
    dpkg-deb -x "$deb" "$scratch/tree"
    validate_clean appstreamcli validate-tree --no-net --pedantic "$scratch/tree"

    # Installed for the check; removed again at the end unless it was installed before.
    if [ "$(dpkg-query -W -f='${Status}' talontrim 2>/dev/null || true)" != "install ok installed" ] \
        && [ "${TALONTRIM_KEEP_INSTALLED:-0}" != 1 ]; then
        on_exit+=("dpkg -r talontrim >/dev/null 2>&1 || true")
    fi
    DEBIAN_FRONTEND=noninteractive apt-get install -y --reinstall --no-install-recommends \
        -o DPkg::Lock::Timeout=300 "$deb" >"$scratch/apt.log" 2>&1 \
        || { cat "$scratch/apt.log" >&2; fail "apt-get could not install $deb"; }
    [ "$(dpkg-query -W -f='${Status}' talontrim)" = "install ok installed" ] || fail "talontrim is not installed"
    [ -x /usr/bin/talontrim ] || fail "/usr/bin/talontrim is missing"
    for size in 16 24 32 48 64 128 256; do
        [ -f "/usr/share/icons/hicolor/${size}x${size}/apps/$APP_ID.png" ] || fail "no ${size}x${size} icon"
    done
    [ -f "/usr/share/icons/hicolor/scalable/apps/$APP_ID.svg" ] || fail "no scalable icon"
    validate_metadata "/usr/share/applications/$APP_ID.desktop" "/usr/share/metainfo/$APP_ID.metainfo.xml"

    check_run /usr/bin/talontrim /usr/bin/ffmpeg
}

check_bundled() {
    local ffmpeg_dir tarballs root workdir log lines second
    ffmpeg_dir="$(dirname "$(command -v ffmpeg)")"
    [ -x "$ffmpeg_dir/ffprobe" ] || fail "no ffprobe beside $(command -v ffmpeg)"
    TALONTRIM_RELEASE_FFMPEG="" TALONTRIM_RELEASE_FFMPEG_BUNDLE="$ffmpeg_dir" scripts/release.sh
    shopt -s nullglob
    tarballs=("${TALONTRIM_DIST_DIR:-dist}"/talontrim-*.tar.gz)
    shopt -u nullglob
    [ ${#tarballs[@]} -eq 1 ] || fail "expected one .tar.gz, found ${#tarballs[@]}"
    tar -xzf "${tarballs[0]}" -C "$scratch"
    root="$(find "$scratch" -mindepth 1 -maxdepth 1 -type d -name 'talontrim-*')"
    [ -x "$root/bin/talontrim" ] && [ -x "$root/bin/ffmpeg" ] && [ -x "$root/bin/ffprobe" ] \
        || fail "the .tar.gz lacks bin/talontrim, bin/ffmpeg or bin/ffprobe"

    check_run "$root/bin/talontrim" "$root/bin/ffmpeg"

    # Without its FFmpeg the program stops at start-up with one ERROR record saying why.
    rm "$root/bin/ffmpeg"
    workdir="$scratch/work-missing"
    log="$workdir/talontrim_debug.log"
    start_program "$root/bin/talontrim" "$workdir"
    wait_for_end
    [ "$exit_status" -ne 0 ] || fail "the program started without its FFmpeg"
    note "without its FFmpeg the program ended with status $exit_status; its log:"
    sed 's/^/    /' "$log"
    lines="$(wc -l <"$log")"
    second="$(sed -n 2p "$log")"
    [[ "$(sed -n 1p "$log")" =~ ^$STAMP\ -\ INFO\ -\ Application\ starting\.\.\.$ ]] \
        || fail "the first record is not \"Application starting...\""
    [ "$lines" -eq 2 ] && [[ "$second" =~ ^$STAMP\ -\ ERROR\ -\ .*"$root/bin/ffmpeg" ]] \
        || fail "the log does not end with one ERROR record naming the missing $root/bin/ffmpeg"
    expect_silent_console "$log"
}

case "${1:-deb}" in
deb) check_deb ;;
bundled) check_bundled ;;
metadata)
    [ $# -eq 3 ] || { echo "usage: $0 metadata DESKTOP METAINFO" >&2; exit 2; }
    validate_metadata "$2" "$3"
    ;;
*)
    echo "usage: $0 [deb | bundled | metadata DESKTOP METAINFO]" >&2
    exit 2
    ;;
esac
note "passed in $SECONDS s"
