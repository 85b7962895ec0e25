#!/usr/bin/env bash
# lint.sh [FILE...]: checks the layering of src/, then runs clang-tidy on the files or on the whole
# product, JOBS at a time (one a core by default). Needs build/release.
set -euo pipefail
cd "$(dirname "$0")/.."

# A directory includes only what stands before it in ORVANE_LAYERS.
layers=$(sed -n '/^set(ORVANE_LAYERS/,/)/p' CMakeLists.txt | tr -d ')' | tail -n +2)
later=$layers
status=0
for layer in $layers; do
  later=${later#*"$layer"}
  for other in $later; do
    grep -rn "#include \"$other/" "src/$layer" && status=1
  done
done
grep -rn '#include "audio_coding/' src/rtp_rtcp && status=1
grep -rn '#include [<"]win32_control' src include && status=1
if ((status != 0)); then
  echo "These includes break the layering." >&2
  exit 1
fi

# clang refuses this option of g++.
mkdir -p build/lint
sed 's/ -fvect-cost-model=dynamic//' build/release/compile_commands.json >build/lint/compile_commands.json

(($# > 0)) || mapfile -t files < <(git ls-files 'src/*.cpp' 'apps/*.cpp')
printf '%s\n' "$@" "${files[@]}" | xargs -P "${JOBS:-$(nproc)}" -n 2 clang-tidy -p build/lint --quiet \
  2> >(grep -v 'warnings\? generated' >&2)
