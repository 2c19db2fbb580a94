#!/usr/bin/env bash
# Makes a picture of the TALONTRIM window under a virtual X server (Xvfb).
#   scripts/screenshot.sh [SCENE] [OUTPUT]
#     SCENE   main (default): a generated video loaded, markers set, a crop selected
#             export_progress: an export under way; export_error: a failed export and its message box
#             empty: the window as it starts; settings: the settings dialog over the window
#             crop_presets: the ratio menu open over a 9:16 crop; crop_label: a 4:5 crop and its label
#             load_failure: a file that is no video, and its message; export_notice: the notice
#             after an export; settings_clash: two shortcuts on one key in the settings dialog
#     OUTPUT  default docs/screenshot.png for main, docs/screenshot_<scene>.png otherwise
#   Environment: TALONTRIM_BUILD_DIR (default build), SCREEN_SIZE (default 1280x900).
# New scenes are added in tests/support/screenshot_helper.cpp.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

scene="${1:-main}"
if [ "$scene" = main ]; then default_out=docs/screenshot.png; else default_out="docs/screenshot_${scene}.png"; fi
out="$(realpath -m "${2:-$default_out}")"
build_dir="$(realpath -m "${TALONTRIM_BUILD_DIR:-build}")"
screen_size="${SCREEN_SIZE:-1280x900}"

for tool in xvfb-run cmake; do
    command -v "$tool" >/dev/null || { echo "screenshot: $tool is missing (packages xvfb, xauth, cmake)" >&2; exit 1; }
done
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build_dir" --target screenshot_helper
helper="$build_dir/tests/screenshot_helper"

# The helper's log and settings file stay out of the source tree.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$(dirname "$out")"
(
    cd "$work"
    QT_QPA_PLATFORM=xcb QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---disable-gpu}" \
        xvfb-run --auto-servernum --server-args="-screen 0 ${screen_size}x24 -nolisten tcp" \
        "$helper" --scene "$scene" "$out"
)
echo "screenshot: wrote $out"
