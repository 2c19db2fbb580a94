#!/usr/bin/env bash
# Takes pictures of the settings dialog's two tabs on a virtual X display, as a user sees them,
# and writes them to docs/settings_about.png and docs/settings_shortcuts.png.
#   scripts/dialog_screenshots.sh [build-dir]     (default: build; the tests must be built)
# Needs Xvfb and xauth (xvfb-run); the emoji on the About tab need fonts-noto-color-emoji.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

build_dir="${1:-build}"
test_binary="$build_dir/tests/tst_settings_dialog"
if [ ! -x "$test_binary" ]; then
    echo "$test_binary is missing: build the tests first" >&2
    exit 1
fi
if ! fc-list | grep -qi 'color emoji'; then
    echo "warning: no colour emoji font installed; the emoji will show as boxes" >&2
fi

out_dir="$(pwd)/docs"
work_dir="$(mktemp -d)"
trap 'rm -rf "$work_dir"' EXIT
mkdir -p "$out_dir"
test_binary="$(cd "$(dirname "$test_binary")" && pwd)/$(basename "$test_binary")"

# A fresh working directory: no settings file, so the dialog shows the default bindings.
cd "$work_dir"
TALONTRIM_SCREENSHOT_DIR="$out_dir" QT_QPA_PLATFORM=xcb \
    QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu \
    xvfb-run -a -s "-screen 0 1600x1000x24" "$test_binary" screenshots
echo "written: $out_dir/settings_about.png $out_dir/settings_shortcuts.png"
