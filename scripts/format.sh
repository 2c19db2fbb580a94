#!/usr/bin/env bash
# Formats the C++ sources with the pinned .clang-format, or checks them with --check.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = --check ]; then
    clang-format --dry-run -Werror "${files[@]}"
    echo "format: ${#files[@]} files are formatted"
else
    clang-format -i "${files[@]}"
fi
