#!/usr/bin/env bash
# Checks the Windows way of finding libmpv and FFmpeg (cmake/MediaLibraries.cmake: MPV_DIR and
# FFMPEG_DIR instead of pkg-config) on this system: folders laid out like the libraries' Windows
# builds are made from the system's own headers and libraries, a small program is configured,
# built and run with them, and a missing or incomplete folder must stop the configuration with
# its message.
#   scripts/check_media_folders.sh
# Exit status: 0 passed, 1 failed, 77 no libmpv or FFmpeg development files found.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

fail() {
    echo "check_media_folders: FAILED: $*" >&2
    exit 1
}
note() { echo "check_media_folders: $*"; }

command -v pkg-config >/dev/null 2>&1 || { note "skipped: no pkg-config"; exit 77; }
pkg-config --exists mpv libavformat libavcodec libavutil libswscale \
    || { note "skipped: no libmpv or FFmpeg development files"; exit 77; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
project="$PWD/tests/media_folders"

# One folder per library, as its Windows build comes: include/, lib/ and (here empty) bin/.
mpv_dir="$work/mpv"
ffmpeg_dir="$work/ffmpeg"
mkdir -p "$mpv_dir/include" "$mpv_dir/lib" "$ffmpeg_dir/include" "$ffmpeg_dir/lib"
ln -s "$(pkg-config --variable=includedir mpv)/mpv" "$mpv_dir/include/mpv"
ln -s "$(pkg-config --variable=libdir mpv)/libmpv.so" "$mpv_dir/lib/libmpv.so"
for lib in avformat avcodec avutil swscale; do
    include_dir="$(pkg-config --variable=includedir "lib$lib")"
    ln -s "$include_dir/lib$lib" "$ffmpeg_dir/include/lib$lib"
    ln -s "$(pkg-config --variable=libdir "lib$lib")/lib$lib.so" "$ffmpeg_dir/lib/lib$lib.so"
done

configure() { # build folder, then -D arguments; output in $work/<folder>.log
    local build="$work/$1"
    shift
    cmake -S "$project" -B "$build" "$@" >"$build.log" 2>&1
}

configure good -DMPV_DIR="$mpv_dir" -DFFMPEG_DIR="$ffmpeg_dir" \
    || { cat "$work/good.log" >&2; fail "configuring with both folders"; }
cmake --build "$work/good" >"$work/good_build.log" 2>&1 \
    || { cat "$work/good_build.log" >&2; fail "building with both folders"; }
"$work/good/media_folders" || fail "the program built with both folders did not run"
note "built and ran with MPV_DIR and FFMPEG_DIR"

# Each broken layout must stop the configuration, with a message that names what to set.
expect_refusal() { # name, text the message must contain, then -D arguments
    local name="$1" text="$2"
    shift 2
    if configure "$name" "$@"; then
        fail "$name: the configuration went through"
    fi
    grep -q "CMake Error" "$work/$name.log" || fail "$name: no error message"
    grep -qF "$text" "$work/$name.log" || {
        cat "$work/$name.log" >&2
        fail "$name: the message does not say \"$text\""
    }
    note "$name: refused (\"$text\")"
}
expect_refusal no_mpv_dir "MPV_DIR is not set" -DFFMPEG_DIR="$ffmpeg_dir"
expect_refusal mpv_dir_missing "is no folder" -DMPV_DIR="$work/nowhere" -DFFMPEG_DIR="$ffmpeg_dir"
mkdir -p "$work/empty"
expect_refusal no_header "no include/mpv/client.h" -DMPV_DIR="$work/empty" \
    -DFFMPEG_DIR="$ffmpeg_dir"
mkdir -p "$work/headers_only/include"
ln -s "$mpv_dir/include/mpv" "$work/headers_only/include/mpv"
expect_refusal no_import_library "no import library for mpv" -DMPV_DIR="$work/headers_only" \
    -DFFMPEG_DIR="$ffmpeg_dir"
mkdir -p "$work/old_mpv/include/mpv"
ln -s "$mpv_dir/include/mpv/client.h" "$work/old_mpv/include/mpv/client.h"
ln -s "$mpv_dir/lib" "$work/old_mpv/lib"
expect_refusal no_render_header "has no mpv/render.h" -DMPV_DIR="$work/old_mpv" \
    -DFFMPEG_DIR="$ffmpeg_dir"
expect_refusal no_ffmpeg_dir "FFMPEG_DIR is not set" -DMPV_DIR="$mpv_dir"
note "passed"
