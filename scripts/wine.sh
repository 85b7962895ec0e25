#!/usr/bin/env bash
# wine.sh win32|win64 PROGRAM [ARGUMENT...]: runs a 32-bit or 64-bit Windows program under Wine, in
# a prefix of our own for that architecture, whose sound devices lead nowhere unless the caller's
# ALSA_CONFIG_PATH says otherwise. With PROGRAM winedbg, the debugger is not switched off.
set -euo pipefail

arch=${1:?usage: wine.sh win32|win64 PROGRAM [ARGUMENT...]}
shift
case $arch in
  win32) wine=/usr/lib/wine/wine ;;
  win64) wine=/usr/lib/wine/wine64 ;;
  *)
    echo "wine.sh: unknown architecture $arch" >&2
    exit 2
    ;;
esac

home=$HOME/.cache/orvane/wine-$arch
export HOME=$home WINEPREFIX=$home/prefix WINEARCH=$arch WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES='mscoree,mshtml,winedbg.exe=' LC_ALL=C.UTF-8
[[ ${1:-} == winedbg ]] && WINEDLLOVERRIDES='mscoree,mshtml='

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
