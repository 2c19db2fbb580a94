#!/usr/bin/env bash
# Checks the release packages as a user gets them, without installing anything into the system:
# the package is unpacked into a scratch root and the program started from there on a virtual X
# display (Xvfb), as a desktop starts it: a scratch home, the working folder "/" or the home.
#   scripts/check_package.sh [deb]      build the .deb (scripts/release.sh), check its dependencies,
#                                       run lintian (errors fail, warnings are printed), unpack it
#                                       with dpkg-deb -x, validate its desktop entry and metainfo,
#                                       then start the program from the unpacked tree: its window
#                                       class must match StartupWMClass, its files must land in
#                                       the per-user folders (never in the working folder), older
#                                       settings in the working folder carry over, a rebinding
#                                       survives starts from other folders, SIGTERM ends it with
#                                       status 0 and the settings saved, nothing reaches the
#                                       console; a per-user folder that cannot be written shows a
#                                       message box and ends the run with status 1
#   scripts/check_package.sh bundled    the same runs for a .tar.gz with ffmpeg and ffprobe beside
#                                       the program (its README and FFmpeg's licence included);
#                                       with an ffprobe that does not run: a warning over the
#                                       window and an ERROR record; without its ffmpeg: a message
#                                       box, status 1, and the reason in the log
#   scripts/check_package.sh install    the full install check (scripts/check_install.sh): installs
#                                       the .deb with apt-get as root, starts /usr/bin/talontrim,
#                                       removes the package again (unless it was installed before)
#   scripts/check_package.sh metadata DESKTOP METAINFO
#                                       only validate the two files
# Exit status: 0 passed, 1 failed, 77 cannot run here (no dpkg-deb, Xvfb, xwininfo or validators;
# install: not root). Environment: TALONTRIM_RELEASE_BUILD_DIR and TALONTRIM_DIST_DIR go to
# release.sh; TALONTRIM_CHECK_SHOTS=DIR keeps screenshots of the windows seen.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

SKIP=77
APP_ID=io.github.talontrim.talontrim
START_TIMEOUT=120 # seconds until the window is up (WebEngine included), on a loaded machine
STOP_TIMEOUT=30   # seconds the program and its helpers get to end
STAMP='[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2},[0-9]{3}'
CONFIG_REL=.config/talontrim/shortcuts_config.json
LOG_REL=.local/state/talontrim/talontrim_debug.log

fail() {
    echo "check_package: FAILED: $*" >&2
    exit 1
}
note() { echo "check_package: $*"; }
skip() {
    note "skipped: $*"
    exit $SKIP
}

# Runs a validator; any remark at all (warnings and pedantic hints included) counts as a failure.
# The success line is told apart by its words alone: its leading mark depends on the locale.
validate_clean() {
    local output
    if ! output="$("$@" 2>&1)"; then
        printf '%s\n' "$output" >&2
        fail "$* reports errors"
    fi
    output="$(printf '%s\n' "$output" | grep -v -e 'Validation was successful' -e '^$' || true)"
    if [ -n "$output" ]; then
        printf '%s\n' "$output" >&2
        fail "$* is not clean"
    fi
}

validate_metadata() {
    local desktop="$1" metainfo="$2"
    command -v desktop-file-validate >/dev/null 2>&1 || skip "no desktop-file-validate"
    command -v appstreamcli >/dev/null 2>&1 || skip "no appstreamcli"
    [ -f "$desktop" ] || fail "missing $desktop"
    [ -f "$metainfo" ] || fail "missing $metainfo"
    validate_clean desktop-file-validate "$desktop"
    validate_clean appstreamcli validate --no-net --pedantic "$metainfo"
    note "valid: $desktop $metainfo"
}

scratch="$(mktemp -d /tmp/talontrim-package-check.XXXXXX)"
program_pid=""
xvfb_pid=""
on_exit=()
cleanup() {
    if [ -n "$program_pid" ]; then
        kill -KILL -- "-$program_pid" 2>/dev/null || true
    fi
    local step
    for step in "${on_exit[@]}"; do eval "$step"; done
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    chmod -R u+w "$scratch" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

# A virtual X display of this check's own; DISPLAY names it.
start_xvfb() {
    command -v Xvfb >/dev/null 2>&1 || skip "no Xvfb (package xvfb)"
    command -v xwininfo >/dev/null 2>&1 || skip "no xwininfo (package x11-utils)"
    command -v xprop >/dev/null 2>&1 || skip "no xprop (package x11-utils)"
    local deadline=$((SECONDS + 30))
    Xvfb -displayfd 5 -screen 0 1600x1000x24 -nolisten tcp 5>"$scratch/display" 2>"$scratch/xvfb.log" &
    xvfb_pid=$!
    while [ ! -s "$scratch/display" ] && [ $SECONDS -lt $deadline ]; do sleep 0.2; done
    [ -s "$scratch/display" ] || { cat "$scratch/xvfb.log" >&2; fail "Xvfb did not start"; }
    DISPLAY=":$(head -n1 "$scratch/display")"
    export DISPLAY
    note "Xvfb on $DISPLAY"
}

# Starts PROGRAM as a desktop starts it: working folder WORKDIR, home HOME_DIR, no XDG folders set
# (so the defaults below the home apply), no console; in a process group of its own whose id is
# program_pid. Extra NAME=VALUE arguments go into its environment.
start_program() {
    local program="$1" workdir="$2" home_dir="$3"
    shift 3
    rm -f "$scratch/stdout" "$scratch/stderr"
    set -m
    # Without XDG_RUNTIME_DIR Qt prints a warning on standard error, which must land in the log.
    (cd "$workdir" && exec env -i PATH=/usr/bin:/bin HOME="$home_dir" DISPLAY="$DISPLAY" LANG=C.UTF-8 \
        QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu "$@" \
        "$program" </dev/null >"$scratch/stdout" 2>"$scratch/stderr") &
    program_pid=$!
    set +m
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

# The id of the mapped top-level window whose name matches the extended regular expression.
window_named() {
    xwininfo -root -children 2>/dev/null | sed -n -E "s/^ *(0x[0-9a-f]+) \"($1)\": .*/\\1/p" | head -n1
}

shoot() {
    if [ -n "${TALONTRIM_CHECK_SHOTS:-}" ] && command -v import >/dev/null 2>&1; then
        mkdir -p "$TALONTRIM_CHECK_SHOTS"
        sleep 3 # only for the picture: a window just mapped is not painted yet
        import -display "$DISPLAY" -window root "$TALONTRIM_CHECK_SHOTS/$1.png" 2>/dev/null || true
    fi
}

# Waits for a window whose name matches $1 (the main window: "TALONTRIM v..."); sets window_id.
wait_for_window() {
    local pattern="$1" log="$2" deadline=$((SECONDS + START_TIMEOUT))
    window_id=""
    while [ $SECONDS -lt $deadline ]; do
        kill -0 "$program_pid" 2>/dev/null || break
        window_id="$(window_named "$pattern")"
        if [ -n "$window_id" ]; then
            note "window \"$pattern\" is up ($window_id, pid $program_pid)"
            return 0
        fi
        sleep 0.5
    done
    show_console_and_log "$log"
    if kill -0 "$program_pid" 2>/dev/null; then
        fail "no window \"$pattern\" within $START_TIMEOUT s"
    fi
    fail "the program ended on its own before its window \"$pattern\" was up"
}

# Waits until the log holds COUNT records matching PATTERN (the FFmpeg check reports after the
# window shows).
wait_for_records() {
    local log="$1" pattern="$2" count="$3" deadline=$((SECONDS + START_TIMEOUT))
    while [ $SECONDS -lt $deadline ]; do
        [ "$(grep -E -c -- "$pattern" "$log" 2>/dev/null || true)" -ge "$count" ] && return 0
        kill -0 "$program_pid" 2>/dev/null || break
        sleep 0.3
    done
    show_console_and_log "$log"
    fail "the log has no record \"$pattern\" (run $count)"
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

# The window's class (the second string of WM_CLASS) is the one the desktop entry names.
expect_window_class() {
    local desktop="$1" wanted actual
    wanted="$(sed -n 's/^StartupWMClass=//p' "$desktop")"
    [ -n "$wanted" ] || fail "$desktop has no StartupWMClass"
    actual="$(xprop -id "$window_id" WM_CLASS)"
    note "xprop: $actual; StartupWMClass=$wanted"
    [[ "$actual" =~ ^WM_CLASS\(STRING\)\ =\ \"[^\"]*\",\ \"([^\"]*)\"$ ]] || fail "no WM_CLASS: $actual"
    [ "${BASH_REMATCH[1]}" = "$wanted" ] || fail "the window's class ${BASH_REMATCH[1]} is not StartupWMClass $wanted"
    # Read whole first: grep -q ending early would break the pipe (and pipefail the check).
    [[ "$(xprop -id "$window_id" _NET_WM_ICON)" == *"Icon ("* ]] || fail "the window has no icon"
}

expect_silent_console() {
    if [ -s "$scratch/stdout" ] || [ -s "$scratch/stderr" ]; then
        show_console_and_log "$1"
        fail "the packaged program wrote to the console"
    fi
}

# The log's last run begins with "Application starting..." and the record naming FFMPEG, and
# says that FFmpeg and ffprobe run.
expect_startup_records() {
    local log="$1" ffmpeg="$2" run first second
    run="$(awk '/ - INFO - Application starting\.\.\.$/ { text = "" } { text = text $0 "\n" } END { printf "%s", text }' "$log")"
    note "log of the run:"
    printf '%s\n' "$run" | sed 's/^/    /'
    first="$(printf '%s\n' "$run" | sed -n 1p)"
    second="$(printf '%s\n' "$run" | sed -n 2p)"
    [[ "$first" =~ ^$STAMP\ -\ INFO\ -\ Application\ starting\.\.\.$ ]] \
        || fail "the first record is not \"Application starting...\": $first"
    [[ "$second" =~ ^$STAMP\ -\ INFO\ -\ Frozen\ environment\ detected\.\ FFmpeg\ path:\ (.*)$ ]] \
        || fail "the second record does not name the FFmpeg path: $second"
    [ "${BASH_REMATCH[1]}" = "$ffmpeg" ] || fail "the FFmpeg path is ${BASH_REMATCH[1]}, not $ffmpeg"
    grep -E -q "^$STAMP - INFO - FFmpeg check: $ffmpeg runs \(ffmpeg version " <<<"$run" \
        || fail "the log does not say that $ffmpeg runs"
    grep -E -q "^$STAMP - INFO - FFmpeg check: .*ffprobe runs \(ffprobe version " <<<"$run" \
        || fail "the log does not say that ffprobe runs"
    grep -E -q "^$STAMP - (ERROR|WARNING) - QStandardPaths: XDG_RUNTIME_DIR not set" <<<"$run" \
        || fail "Qt's warning on standard error did not land in the log"
}

# No file of the program in the working folder.
expect_nothing_in() {
    local folder="$1" name
    for name in shortcuts_config.json talontrim_debug.log; do
        [ ! -e "$folder/$name" ] || fail "the program wrote $folder/$name"
    done
}

play_pause_key() {
    sed -n -E 's/.*"play_pause": "([^"]*)".*/\1/p' "$1"
}

# The desktop-like runs of PROGRAM (whose FFmpeg is FFMPEG), with ENV... for its environment.
check_desktop_runs() {
    local program="$1" ffmpeg="$2" desktop="$3"
    shift 3
    local home_dir="$scratch/home" config log
    mkdir -p "$home_dir"
    config="$home_dir/$CONFIG_REL"
    log="$home_dir/$LOG_REL"
    # "/" must not be written to; if earlier runs left files there, the check cannot tell.
    expect_nothing_in /

    # First start, from the home folder, where an earlier version left its settings.
    printf '{"shortcuts": {"play_pause": "J"}}' >"$home_dir/shortcuts_config.json"
    start_program "$program" "$home_dir" "$home_dir" "$@"
    wait_for_window "TALONTRIM v${title_version:-[^\"]*}" "$log"
    expect_window_class "$desktop"
    wait_for_records "$log" ' - FFmpeg check: .*ffprobe' 1
    shoot main-window
    kill -TERM "$program_pid"
    wait_for_end
    [ "$exit_status" -eq 0 ] || { show_console_and_log "$log"; fail "status $exit_status after SIGTERM"; }
    [ -f "$config" ] || fail "no settings file $config"
    grep -E -q '"geometry": "[^"]+"' "$config" || fail "the settings lack the window's geometry"
    [ "$(play_pause_key "$config")" = J ] || fail "the working folder's bindings did not carry over: $(cat "$config")"
    [ "$(cat "$home_dir/shortcuts_config.json")" = '{"shortcuts": {"play_pause": "J"}}' ] \
        || fail "the old settings file in the working folder was changed"
    rm "$home_dir/shortcuts_config.json"
    [ ! -e "$home_dir/talontrim_debug.log" ] || fail "the log landed in the working folder"
    expect_silent_console "$log"
    expect_startup_records "$log" "$ffmpeg"
    note "run from the home folder: files in ~/.config/talontrim and ~/.local/state/talontrim"

    # A rebinding (as the settings dialog stores it), then a start from "/".
    sed -i 's/"play_pause": "J"/"play_pause": "K"/' "$config"
    start_program "$program" / "$home_dir" "$@"
    wait_for_window 'TALONTRIM v[^"]*' "$log"
    wait_for_records "$log" ' - FFmpeg check: .*ffprobe' 2
    kill -TERM "$program_pid"
    wait_for_end
    [ "$exit_status" -eq 0 ] || { show_console_and_log "$log"; fail "status $exit_status after SIGTERM"; }
    [ "$(play_pause_key "$config")" = K ] || fail "the rebinding was lost on a start from /: $(cat "$config")"
    expect_nothing_in /
    expect_nothing_in "$home_dir"
    expect_silent_console "$log"
    [ "$(grep -c -- ' - INFO - Application starting\.\.\.$' "$log")" -eq 2 ] || fail "the log does not hold both runs"
    note "run from /: the rebinding kept, nothing written in /"

    # A file where the state folder belongs: the log cannot be opened, even by root.
    local blocked="$scratch/blocked-home"
    mkdir -p "$blocked/.local"
    : >"$blocked/.local/state"
    start_program "$program" "$blocked" "$blocked" "$@"
    wait_for_window 'TALONTRIM' ""
    shoot blocked-message
    close_message_box
    [ "$exit_status" -eq 1 ] || fail "status $exit_status after the message, not 1"
    grep -q 'cannot open the log file' "$scratch/stderr" || fail "the reason is not on standard error"
    expect_nothing_in "$blocked"
    note "unwritable state folder: a message box, then status 1"
}

# Closes the message box (window_id) as a user would (Return), or ends the program when no key can
# be sent; sets exit_status.
close_message_box() {
    if command -v xdotool >/dev/null 2>&1; then
        xdotool key --window "$window_id" Return 2>/dev/null || true
        local deadline=$((SECONDS + 10))
        while kill -0 "$program_pid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do
            sleep 0.3
            xdotool key --window "$window_id" Return 2>/dev/null || true
        done
    fi
    if kill -0 "$program_pid" 2>/dev/null; then
        note "the message box did not take the key; ending the program"
        kill -TERM "$program_pid"
        wait_for_end
        exit_status=1
        return
    fi
    wait_for_end
}

build_deb() {
    local dist_dir="${TALONTRIM_DIST_DIR:-dist}" debs
    scripts/release.sh
    shopt -s nullglob
    debs=("$dist_dir"/talontrim_*.deb)
    shopt -u nullglob
    [ ${#debs[@]} -eq 1 ] || fail "expected one .deb in $dist_dir, found ${#debs[@]}"
    deb="$(realpath "${debs[0]}")"
    note "built $deb after $SECONDS s"
}

check_deb() {
    command -v dpkg-deb >/dev/null 2>&1 || skip "no dpkg-deb"
    start_xvfb
    local deb depends recommends needed size root lintian_output
    build_deb

    depends="$(dpkg-deb -f "$deb" Depends)"
    for needed in ffmpeg fonts-noto-cjk libmpv2 qt6-translations-l10n \
        libqt6svg6 libqt6webenginecore6-bin libqt6core6; do
        [[ ", $depends," == *", $needed"[\ ,]* ]] || fail "the .deb does not depend on $needed (Depends: $depends)"
    done
    recommends="$(dpkg-deb -f "$deb" Recommends)"
    [[ "$recommends" == *fonts-noto-color-emoji* ]] || fail "the .deb does not recommend the emoji font"

    if command -v lintian >/dev/null 2>&1; then
        lintian_output="$(lintian --tag-display-limit 0 "$deb" 2>&1 || true)"
        printf '%s\n' "$lintian_output" | sed 's/^/    lintian: /'
        if grep -q '^E: ' <<<"$lintian_output"; then
            fail "lintian reports errors"
        fi
    else
        note "no lintian: its review is left out"
    fi

    root="$scratch/root"
    dpkg-deb -x "$deb" "$root"
    # One version throughout: the package's (less its Debian release), --version and the title.
    local version answer
    version="$(dpkg-deb -f "$deb" Version)"
    version="${version%-*}"
    answer="$(env -i PATH=/usr/bin:/bin HOME="$scratch" QT_QPA_PLATFORM=offscreen "$root/usr/bin/talontrim" --version)"
    [ "$answer" = "TALONTRIM $version" ] || fail "the .deb is version $version, its --version says \"$answer\""
    title_version="${version//./\\.}"
    note "version $version: the package's, --version's and (below) the title's"
    validate_clean appstreamcli validate-tree --no-net --pedantic "$root"
    validate_metadata "$root/usr/share/applications/$APP_ID.desktop" "$root/usr/share/metainfo/$APP_ID.metainfo.xml"
    for size in 16 24 32 48 64 128 256; do
        [ -f "$root/usr/share/icons/hicolor/${size}x${size}/apps/$APP_ID.png" ] || fail "no ${size}x${size} icon"
    done
    [ -f "$root/usr/share/icons/hicolor/scalable/apps/$APP_ID.svg" ] || fail "no scalable icon"
    for doc in copyright changelog.Debian.gz README.md LICENSE; do
        [ -f "$root/usr/share/doc/talontrim/$doc" ] || fail "no /usr/share/doc/talontrim/$doc"
    done
    # The .tar.gz of the same release carries them too.
    local tarballs listing
    shopt -s nullglob
    tarballs=("${TALONTRIM_DIST_DIR:-dist}"/talontrim-*.tar.gz)
    shopt -u nullglob
    [ ${#tarballs[@]} -eq 1 ] || fail "expected one .tar.gz beside the .deb, found ${#tarballs[@]}"
    listing="$(tar -tzf "${tarballs[0]}")"
    for doc in README.md LICENSE; do
        grep -q "/share/doc/talontrim/$doc\$" <<<"$listing" || fail "the .tar.gz lacks $doc"
    done
    [ -f "$root/usr/share/man/man1/talontrim.1.gz" ] || fail "no manual page"
    grep -q '<project_license>GPL-3.0-or-later</project_license>' "$root/usr/share/metainfo/$APP_ID.metainfo.xml" \
        || fail "the metainfo names no licence"
    grep -q 'id="money-advertising"' "$root/usr/share/metainfo/$APP_ID.metainfo.xml" \
        || fail "the metainfo does not declare the advertising"

    # The unpacked tree's data first, so that the theme icon is the package's own.
    check_desktop_runs "$root/usr/bin/talontrim" /usr/bin/ffmpeg "$root/usr/share/applications/$APP_ID.desktop" \
        XDG_DATA_DIRS="$root/usr/share:/usr/share"
}

check_bundled() {
    command -v tar >/dev/null 2>&1 || skip "no tar"
    start_xvfb
    local ffmpeg_dir tarballs root log
    ffmpeg_dir="$(dirname "$(command -v ffmpeg)")"
    [ -x "$ffmpeg_dir/ffprobe" ] || fail "no ffprobe beside $(command -v ffmpeg)"
    TALONTRIM_RELEASE_FFMPEG="" TALONTRIM_RELEASE_FFMPEG_BUNDLE="$ffmpeg_dir" scripts/release.sh
    shopt -s nullglob
    tarballs=("${TALONTRIM_DIST_DIR:-dist}"/talontrim-*.tar.gz)
    shopt -u nullglob
    [ ${#tarballs[@]} -eq 1 ] || fail "expected one .tar.gz, found ${#tarballs[@]}"
    mkdir -p "$scratch/unpacked"
    tar -xzf "${tarballs[0]}" -C "$scratch/unpacked"
    root="$(find "$scratch/unpacked" -mindepth 1 -maxdepth 1 -type d -name 'talontrim-*')"
    [ -x "$root/bin/talontrim" ] && [ -x "$root/bin/ffmpeg" ] && [ -x "$root/bin/ffprobe" ] \
        || fail "the .tar.gz lacks bin/talontrim, bin/ffmpeg or bin/ffprobe"
    grep -q 'NOT self-contained' "$root/README" || fail "the archive's README does not say what it needs"
    grep -q 'source' "$root/README" || fail "the archive's README does not say where FFmpeg's source is"
    [ -n "$(ls -A "$root/share/doc/talontrim/ffmpeg" 2>/dev/null)" ] || fail "the archive lacks FFmpeg's licence"
    [ -f "$root/share/doc/talontrim/LICENSE" ] || fail "the archive lacks the program's licence"
    [ -f "$root/share/doc/talontrim/README.md" ] || fail "the archive lacks the program's README"
    note "README of the archive:"
    sed 's/^/    /' "$root/README"

    check_desktop_runs "$root/bin/talontrim" "$root/bin/ffmpeg" \
        "$root/share/applications/$APP_ID.desktop" XDG_DATA_DIRS="$root/share:/usr/share"

    # An ffprobe that lacks a library: a warning over the window, the reason in the log, and the
    # program goes on.
    mv "$root/bin/ffprobe" "$root/bin/ffprobe.real"
    printf '#!/bin/sh\necho "ffprobe: error while loading shared libraries: libavdevice.so.59" >&2\nexit 127\n' \
        >"$root/bin/ffprobe"
    chmod +x "$root/bin/ffprobe"
    local home_broken="$scratch/home-broken"
    mkdir -p "$home_broken"
    start_program "$root/bin/talontrim" "$home_broken" "$home_broken"
    wait_for_window 'TALONTRIM v[^"]*' "$home_broken/$LOG_REL"
    wait_for_window 'TALONTRIM' "$home_broken/$LOG_REL"
    shoot broken-ffprobe
    grep -E -q "^$STAMP - ERROR - FFmpeg check: $root/bin/ffprobe does not run: ended with exit status 127" \
        "$home_broken/$LOG_REL" || { show_console_and_log "$home_broken/$LOG_REL"; fail "the log does not name the broken ffprobe"; }
    kill -TERM "$program_pid"
    wait_for_end
    [ "$exit_status" -eq 0 ] || fail "status $exit_status after SIGTERM with a broken ffprobe"
    mv "$root/bin/ffprobe.real" "$root/bin/ffprobe"
    note "a broken ffprobe: a warning over the window and an ERROR record"

    # Without its FFmpeg the program tells the user and stops; the log has the reason.
    rm "$root/bin/ffmpeg"
    local home_dir="$scratch/home-missing"
    mkdir -p "$home_dir"
    log="$home_dir/$LOG_REL"
    start_program "$root/bin/talontrim" "$home_dir" "$home_dir"
    wait_for_window 'TALONTRIM' "$log"
    shoot missing-ffmpeg
    close_message_box
    [ "$exit_status" -ne 0 ] || fail "the program started without its FFmpeg"
    note "without its FFmpeg the program ended with status $exit_status; its log:"
    sed 's/^/    /' "$log"
    [[ "$(sed -n 1p "$log")" =~ ^$STAMP\ -\ INFO\ -\ Application\ starting\.\.\.$ ]] \
        || fail "the first record is not \"Application starting...\""
    grep -E -q "^$STAMP - ERROR - TALONTRIM cannot start: .*$root/bin/ffmpeg" "$log" \
        || fail "the log has no ERROR record naming the missing $root/bin/ffmpeg"
    expect_silent_console "$log"
}

# The full install: changes the system, so it is not one of the CTest tests.
check_install() {
    if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null 2>&1; then
        skip "installing the .deb needs root and apt-get"
    fi
    start_xvfb
    local deb
    build_deb
    if [ "$(dpkg-query -W -f='${Status}' talontrim 2>/dev/null || true)" != "install ok installed" ]; then
        on_exit+=("dpkg -r talontrim >/dev/null 2>&1 || true")
    fi
    DEBIAN_FRONTEND=noninteractive apt-get install -y --reinstall -o DPkg::Lock::Timeout=300 "$deb" \
        >"$scratch/apt.log" 2>&1 || { cat "$scratch/apt.log" >&2; fail "apt-get could not install $deb"; }
    [ -x /usr/bin/talontrim ] || fail "/usr/bin/talontrim is missing"
    validate_metadata "/usr/share/applications/$APP_ID.desktop" "/usr/share/metainfo/$APP_ID.metainfo.xml"
    man -l /usr/share/man/man1/talontrim.1.gz >/dev/null 2>&1 || note "man could not show the manual page"
    check_desktop_runs /usr/bin/talontrim /usr/bin/ffmpeg "/usr/share/applications/$APP_ID.desktop"
}

case "${1:-deb}" in
deb) check_deb ;;
bundled) check_bundled ;;
install) check_install ;;
metadata)
    [ $# -eq 3 ] || { echo "usage: $0 metadata DESKTOP METAINFO" >&2; exit 2; }
    validate_metadata "$2" "$3"
    ;;
*)
    echo "usage: $0 [deb | bundled | install | metadata DESKTOP METAINFO]" >&2
    exit 2
    ;;
esac
note "passed in $SECONDS s"
