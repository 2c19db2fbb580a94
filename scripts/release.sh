#!/usr/bin/env bash
# Builds the release packages into dist/: the .deb (Debian's Qt, GStreamer, FFmpeg and fonts as
# dependencies) and a .tar.gz of the same installed tree, both in packaged mode with /usr/bin/ffmpeg.
#   scripts/release.sh
# Environment (optional):
#   TALONTRIM_RELEASE_BUILD_DIR  build folder of the packaged build (default build-release)
#   TALONTRIM_DIST_DIR           where the packages go (default dist)
#   TALONTRIM_RELEASE_FFMPEG     FFmpeg executable of the packaged build (default /usr/bin/ffmpeg;
#                                empty: the one beside the program's executable)
#   TALONTRIM_RELEASE_FFMPEG_BUNDLE  folder whose ffmpeg and ffprobe are packed beside the program
#                                (then only the .tar.gz is made: a .deb must not carry them), with
#                                FFmpeg's licence texts and a README saying what the archive needs
#   TALONTRIM_RELEASE_BANNER     ON (default) or OFF: a build without the ad banner and web engine
#   TALONTRIM_JOBS               parallel build jobs (default: all processors)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

build_dir="${TALONTRIM_RELEASE_BUILD_DIR:-build-release}"
dist_dir="${TALONTRIM_DIST_DIR:-dist}"
ffmpeg_path="${TALONTRIM_RELEASE_FFMPEG-/usr/bin/ffmpeg}"
ffmpeg_bundle="${TALONTRIM_RELEASE_FFMPEG_BUNDLE:-}"
jobs="${TALONTRIM_JOBS:-$(nproc 2>/dev/null || echo 2)}"
banner="${TALONTRIM_RELEASE_BANNER:-ON}"

# Debian's hardening flags (fortified functions, read-only relocations, ...), as a Debian build has.
if command -v dpkg-buildflags >/dev/null 2>&1; then
    CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS) ${CXXFLAGS:-}"
    LDFLAGS="$(dpkg-buildflags --get LDFLAGS) ${LDFLAGS:-}"
    # Fortified glibc marks more results as ones to use than a plain build does; CI's -Werror must
    # not turn such a note into a failed release build.
    CXXFLAGS="$CXXFLAGS -Wno-error=unused-result"
    export CXXFLAGS LDFLAGS
fi

generator=()
if [ ! -f "$build_dir/CMakeCache.txt" ] && command -v ninja >/dev/null 2>&1; then
    generator=(-G Ninja)
fi
cmake -S . -B "$build_dir" "${generator[@]}" \
    -DCMAKE_BUILD_TYPE=Release \
    -DTALONTRIM_PACKAGED=ON \
    -DTALONTRIM_FFMPEG_PATH="$ffmpeg_path" \
    -DTALONTRIM_FFMPEG_BUNDLE_DIR="$ffmpeg_bundle" \
    -DTALONTRIM_BANNER="$banner" \
    -DTALONTRIM_BUILD_TESTS=OFF \
    -DTALONTRIM_BUILD_BENCH=OFF
cmake --build "$build_dir" --parallel "$jobs"

# Only this run's packages go to dist/.
rm -f "$build_dir"/talontrim_*.deb "$build_dir"/talontrim-*.tar.gz
(cd "$build_dir" && cpack)

mkdir -p "$dist_dir"
rm -f "$dist_dir"/talontrim_*.deb "$dist_dir"/talontrim-*.tar.gz
shopt -s nullglob
packages=("$build_dir"/talontrim_*.deb "$build_dir"/talontrim-*.tar.gz)
shopt -u nullglob
[ ${#packages[@]} -gt 0 ] || { echo "release: cpack made no package" >&2; exit 1; }
for package in "${packages[@]}"; do
    cp -f "$package" "$dist_dir/"
    echo "release: $dist_dir/${package##*/}"
done
