#!/usr/bin/env bash
# windows-stress.sh [RUNS [CHURN_RUNS]]: runs every Windows test program of both builds RUNS times
# (20 by default), eight at once, then the socket churn test of both builds and its plain Winsock
# counterpart, eight at once, until one hangs or fails or each has passed CHURN_RUNS times (200 by
# default). A run that outlives its limit
# counts as a hang: every thread of every process in its Wine prefix is backtraced with winedbg
# before it is killed. Logs go to build/windows-stress.
set -uo pipefail
cd "$(dirname "$0")/.."

runs=${1:-20}
churn_runs=${2:-200}
work=$PWD/build/windows-stress
rm -rf "$work"
mkdir -p "$work/logs"
export WORK=$work

# run_one LIMIT_S ARCH PROGRAM INDEX: one run, recorded as a line "STATUS ARCH NAME INDEX SECONDS".
run_one() {
  local limit=$1 arch=$2 program=$3 index=$4
  [[ ! -e $WORK/stop ]] || return 0
  local name
  name=$(basename "$program" .exe)
  local log=$WORK/logs/$arch-$name-$index.log start=$SECONDS status=passed
  local options=()
  [[ $name == *_tests ]] && options=(--gtest_brief=1)
  scripts/wine.sh "$arch" "$program" "${options[@]}" </dev/null >"$log" 2>&1 &
  local pid=$!
  if ! timeout "$limit" tail --pid=$pid -s 0.1 -f /dev/null; then
    status=hung
    {
      echo "=== not finished after $limit s; the threads of the prefix's processes:"
      scripts/wine.sh "$arch" winedbg --command "bt all" 2>&1
    } >>"$log"
    kill -KILL $pid
  fi
  wait $pid || [[ $status == hung ]] || status=failed
  echo "$status $arch $name $index $((SECONDS - start))" >>"$WORK/results"
  [[ $status == passed ]] || echo "$status: $log"
  [[ $status == passed ]]
}
export -f run_one

programs() {
  for arch in win32:windows-x86 win64:windows-x64; do
    for program in "build/${arch#*:}"/bin/*_tests.exe; do
      [[ $program == */udp_churn_tests.exe ]] || echo "${arch%:*} $program"
    done
  done
}

summary() {
  [[ -s $work/results ]] || { echo "$1: nothing run"; return 0; }
  awk -v phase="$1" '
    { runs[$2 " " $3]++; if ($1 != "passed") bad[$2 " " $3] = bad[$2 " " $3] " " $1 "#" $4 }
    END {
      for (p in runs) { total += runs[p]; if (p in bad) { failed++; print "  " p ":" bad[p] } }
      printf "%s: %d runs of %d programs, %d programs with a failure or hang\n", phase, total,
             length(runs), failed
      exit failed > 0
    }' "$work/results"
}

echo "Every test program of both builds $runs times, eight at once"
for ((index = 1; index <= runs; ++index)); do programs | sed "s/\$/ $index/"; done |
  xargs -r -P 8 -L 1 bash -c 'run_one 900 "$@"' bash
summary "all programs"
all=$?
[[ ! -e $work/results ]] || mv "$work/results" "$work/results-all"

echo "The socket churn test of both builds, eight at once, until it hangs or passes $churn_runs times"
for ((index = 1; index <= churn_runs; ++index)); do
  echo "win32 build/windows-x86/bin/udp_churn_tests.exe $index"
  echo "win64 build/windows-x64/bin/udp_churn_tests.exe $index"
  echo "win32 build/windows-x86/bin/close_with_pending_calls.exe $index"
  echo "win64 build/windows-x64/bin/close_with_pending_calls.exe $index"
done | xargs -r -P 8 -L 1 bash -c 'run_one 300 "$@" || touch "$WORK/stop"' bash
summary "churn"
churn=$?
grep -l '^=== not finished' "$work"/logs/*.log 2>/dev/null | sed 's/^/hung, with backtraces: /'
((all == 0 && churn == 0))
