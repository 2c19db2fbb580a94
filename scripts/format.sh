#!/usr/bin/env bash
# Formats the C++ sources with the pinned .clang-format, or checks them with --check.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = --check ]; then
    # Other clang-format versions lay some constructs out differently: only the pinned one judges.
    if ! command -v clang-format >/dev/null || ! git rev-parse --git-dir >/dev/null 2>&1; then
        echo "format: clang-format or git is missing; not checked"
        exit 77
    fi
    version="$(clang-format --version | sed -n 's/.*version \([0-9]*\).*/\1/p')"
    if [ "$version" != 14 ]; then
        echo "format: clang-format $version is not the pinned 14; not checked"
        exit 77
    fi
    clang-format --dry-run -Werror "${files[@]}"
    echo "format: ${#files[@]} files are formatted"
else
    clang-format -i "${files[@]}"
fi
