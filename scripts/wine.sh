#!/usr/bin/env bash
# Runs a 64-bit Windows program under Wine, in a prefix of our own whose sound devices lead nowhere.
set -euo pipefail

home=$HOME/.cache/orvane/wine
export HOME=$home WINEPREFIX=$home/prefix WINEARCH=win64 WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES='mscoree,mshtml,winedbg.exe=' LC_ALL=C.UTF-8
wine=/usr/lib/wine/wine64

mkdir -p "$home"
(
  flock 9
  if [[ ! -e $home/ready ]]; then
    echo 'pcm.!default { type null }' >"$home/.asoundrc"
    $wine wineboot --init >/dev/null 2>&1 9>&-
    touch "$home/ready"
  fi
  # Wine's services would otherwise inherit our output, and whoever reads it would wait for them.
  if /usr/lib/wine/wineserver -p60 </dev/null >/dev/null 2>&1 9>&-; then
    $wine cmd /c exit </dev/null >/dev/null 2>&1 9>&-
  fi
) 9>"$home/lock"

exec $wine "$@"
