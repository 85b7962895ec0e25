#!/usr/bin/env bash
# fuzz.sh SECONDS: runs every fuzzer for that long, one on each core. Each keeps its corpus, its log
# and any input that breaks it under build/fuzz/work.
set -euo pipefail
cd "$(dirname "$0")/../build/fuzz"

run_one() {
  local name=${2#bin/}
  local work=work/$name
  mkdir -p "$work/corpus"
  # A whole session is slow to run, so inputs may be long from the start.
  if "$2" -max_total_time="$1" -len_control=0 -timeout=60 -artifact_prefix="$work/" \
    "$work/corpus" >"$work/log" 2>&1; then
    echo "$name: $(tail -n 1 "$work/log")"
  else
    tail -n 60 "$work/log"
    echo "$name: FAILED, see build/fuzz/$work"
    return 1
  fi
}
export -f run_one

printf '%s\n' bin/*_fuzzer | xargs -P "$(nproc)" -n 1 bash -c 'run_one "$@"' bash "${1:-10}"
