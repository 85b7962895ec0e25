#!/usr/bin/env bash
# example.sh PRESET: installs that build, builds examples/file_call against the installed copy and
# runs it on real speech, under Wine for a Windows build.
set -euo pipefail
cd "$(dirname "$0")/.."

preset=$1
work=$PWD/build/$preset/example
speech=/usr/share/codec2/raw/speech_orig_16k.wav
rm -rf "$work"
cmake --install "build/$preset" --prefix "$work/installed" >/dev/null

case $preset in
  windows-x86) options=(--toolchain "$PWD/cmake/mingw-i686.cmake") ;;
  windows-x64) options=(--toolchain "$PWD/cmake/mingw-x86_64.cmake") ;;
  *) options=(-DCMAKE_CXX_COMPILER=g++) ;;
esac
cmake -S examples/file_call -B "$work" -G Ninja "${options[@]}" \
  -DCMAKE_PREFIX_PATH="$work/installed" -DCMAKE_FIND_ROOT_PATH="$work/installed" >/dev/null
cmake --build "$work"

case $preset in
  windows-x86) scripts/wine.sh win32 "$work/file_call.exe" $speech "$work/heard.wav" ;;
  windows-x64) scripts/wine.sh win64 "$work/file_call.exe" $speech "$work/heard.wav" ;;
  *) "$work/file_call" $speech "$work/heard.wav" ;;
esac

# What was heard must be as long and as loud as what was said.
measure() { sox "$1" -n stats 2>&1 | awk '/^RMS lev dB|^Length s/ { printf "%s ", $NF }'; }
echo "$(measure $speech) $(measure "$work/heard.wav")" | awk '{
  printf "said %s s at %s dB, heard %s s at %s dB\n", $2, $1, $4, $3
  exit !(NF == 4 && ($1 - $3) ^ 2 < 1 && ($2 - $4) ^ 2 < 0.01)
}'
