#!/usr/bin/env bash
# Starts the console driver and waits for its banner, and for G.722, comfort noise and RTCP to reach
# its loopback ports. Under Wine its microphone hears real speech, which the G.722 on the wire must
# decode back to. Usage: console_test.sh [EMULATOR...] PROGRAM
set -euo pipefail

readonly rtp_port=8889 rtcp_port=8890 g722=9 wideband_noise=98 sender_report=200 limit_s=120
readonly speech=/usr/share/codec2/raw/speech_orig_16k.wav
here=$(cd "$(dirname "$0")" && pwd)
emulator=("${@:1:$#-1}")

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

# One tap for each word size, which the dynamic loader picks by the directory that $LIB names.
for target in x86_64-linux-gnu:-m64 i386-linux-gnu:-m32; do
  mkdir -p "$work/lib/${target%:*}"
  cc "${target#*:}" -O2 -shared -fPIC -nostdlib -fno-stack-protector -o "$work/lib/${target%:*}/tap.so" \
    "$here/datagram_tap.c"
done
touch "$work/datagrams"
# shellcheck disable=SC2016
environment=(DATAGRAM_LOG="$work/datagrams" LD_PRELOAD="$work/\$LIB/tap.so"
  ASAN_OPTIONS="${ASAN_OPTIONS:-}:verify_asan_link_order=0")

# The Linux stand-in's microphone talks by itself. Under Wine, ALSA's default capture device reads
# the speech from a file, in the format that the driver opens it in: 16-bit stereo at 48 kHz. Its
# null slave keeps no time and always has a full buffer, so Wine refills its own buffer of three
# periods on every period, and the driver hears the file, whole and in order, three times as fast
# as it would in a real call. The judge follows the RTP timestamps, so the pace does not matter.
hear_speech=$((${#emulator[@]} > 0))
if ((hear_speech)); then
  c++ -O2 -o "$work/judge" "$here/g722_judge.cpp" -lspandsp
  sox -V1 "$speech" -t raw -e signed -b 16 "$work/speech.raw"
  sox -V1 "$speech" -t raw -e signed -b 16 -c 2 -r 48000 "$work/microphone.raw"
  cat >"$work/alsa.conf" <<END
pcm.!default {
  type asym
  playback.pcm { type null }
  capture.pcm { type file slave.pcm { type null } file /dev/null infile "$work/microphone.raw" }
}
END
  environment+=(ALSA_CONFIG_PATH="$work/alsa.conf")
  # Wine's services outlive this script, so they are started before there is a tap to inherit.
  "${emulator[@]}" cmd /c exit 8>&-
fi

env "${environment[@]}" "$@" >"$work/output" 2>&1 8>&- &
driver=$!

# The top bit of an RTP packet's second byte is its marker.
count_rtp() { grep -cE "^$rtp_port ($1|$(($1 + 128))) " "$work/datagrams" || true; }

# 0 once the speech came through, 1 if it did not, 2 while it has not all been sent.
verdict=2
call_is_up() {
  grep -q '^Test started' "$work/output" &&
    (($(count_rtp $g722) >= 25 && $(count_rtp $wideband_noise) >= 1)) &&
    grep -q "^$rtcp_port $sender_report " "$work/datagrams" || return 1
  verdict=0
  ((hear_speech)) || return 0
  "$work/judge" "$work/datagrams" "$work/speech.raw" >"$work/judged" || verdict=$?
  ((verdict != 2))
}

deadline=$((SECONDS + limit_s))
while kill -0 "$driver" 2>/dev/null && ((SECONDS < deadline)) && ! call_is_up; do sleep 0.5; done

cat "$work/output"
echo "Datagrams received (count, port, second byte):"
cut -d ' ' -f 1,2 "$work/datagrams" | sort | uniq -c
if ((hear_speech)); then
  if [[ -s $work/judged ]]; then cat "$work/judged"; else echo "The speech was not all sent."; fi
fi
((verdict == 0)) && kill -0 "$driver" && [[ $(wc -l <"$work/output") -eq 1 ]]
