#!/usr/bin/env bash
# Formats the C++ sources. With --check, only reports the ones that need it.
set -euo pipefail
cd "$(dirname "$0")/.."

options=(-i)
[[ ${1:-} == --check ]] && options=(--dry-run -Werror)
git ls-files -z --cached --others --exclude-standard '*.h' '*.cpp' |
  xargs -0 sh -c 'for file; do [ ! -e "$file" ] || printf "%s\0" "$file"; done' sh |
  xargs -0 -P "$(nproc)" -n 50 clang-format "${options[@]}"
