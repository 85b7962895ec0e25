#!/usr/bin/env bash
# Starts the console driver and waits for its banner, and for G.722, comfort noise and RTCP to reach
# its loopback ports. Usage: console_test.sh [EMULATOR] PROGRAM
set -euo pipefail

readonly rtp_port=8889 rtcp_port=8890 g722=9 wideband_noise=98 sender_report=200 limit_s=90

work=$(mktemp -d)
driver=
finish() {
  [[ -z $driver ]] || { kill -KILL "$driver" && wait "$driver"; } 2>/dev/null || true
  rm -rf "$work"
}
trap finish EXIT

# The ports are fixed, so builds that are tested side by side take turns.
exec 8>"${TMPDIR:-/tmp}/orvane-console-$UID.lock"
flock 8

c++ -shared -fPIC -o "$work/tap.so" "$(dirname "$0")/datagram_tap.cpp" -ldl
touch "$work/datagrams"

# The Linux stand-in's microphone talks by itself. Wine's is given bursts of noise to hear.
for _ in $(seq 40); do
  head -c 96000 /dev/urandom
  head -c 288000 /dev/zero
done >"$work/microphone.raw"
cat >"$work/alsa.conf" <<END
pcm.default { type file slave.pcm { type null } file /dev/null infile "$work/microphone.raw" }
END

# Wine's services outlive this script, so they are started before there is a tap to inherit.
[[ $# -eq 1 ]] || "$1" cmd /c exit 8>&-

ALSA_CONFIG_PATH=$work/alsa.conf DATAGRAM_LOG=$work/datagrams LD_PRELOAD=$work/tap.so \
  ASAN_OPTIONS=${ASAN_OPTIONS:-}:verify_asan_link_order=0 "$@" >"$work/output" 2>&1 8>&- &
driver=$!

# The top bit of an RTP packet's second byte is its marker.
count_rtp() { grep -cE "^$rtp_port ($1|$(($1 + 128)))\$" "$work/datagrams" || true; }

call_is_up() {
  grep -q '^Test started' "$work/output" &&
    (($(count_rtp $g722) >= 25 && $(count_rtp $wideband_noise) >= 1)) &&
    grep -q "^$rtcp_port $sender_report\$" "$work/datagrams"
}

deadline=$((SECONDS + limit_s))
while kill -0 "$driver" 2>/dev/null && ((SECONDS < deadline)) && ! call_is_up; do sleep 0.2; done

cat "$work/output"
echo "Datagrams received (count, port, second byte):"
sort "$work/datagrams" | uniq -c
call_is_up && kill -0 "$driver" && [[ $(wc -l <"$work/output") -eq 1 ]]
