#!/usr/bin/env bash
# Installs what is missing, builds TALONTRIM, then starts it ("run") or runs the test suite ("test").
#   scripts/quickstart.sh run     set up, build a release build and start the program
#   scripts/quickstart.sh test    set up, build and run every test (CTest summary at the end)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

mode="${1:-run}"
case "$mode" in run | test) ;; *) echo "usage: $0 run|test" >&2; exit 2 ;; esac

# shellcheck source=scripts/packages.sh
source scripts/packages.sh
scripts/install_packages.sh "${PACKAGES[@]}"

build_dir="${TALONTRIM_BUILD_DIR:-build}"
jobs="$(nproc 2>/dev/null || echo 2)"
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build_dir" --parallel "$jobs"

if [ "$mode" = run ]; then
    exec "$build_dir/talontrim"
fi
ctest --test-dir "$build_dir" --output-on-failure --parallel "$jobs" --timeout 1200
