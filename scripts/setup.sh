#!/usr/bin/env bash
# Installs the Debian 12 packages that one kind of work needs, if any is missing.
set -euo pipefail

build=(g++ make cmake ninja-build ccache libprotobuf-dev protobuf-compiler libvpx-dev
  libgtest-dev libgmock-dev libbenchmark-dev libspandsp-dev libspeexdsp-dev)
speech=(codec2-examples pocketsphinx-testdata asterisk-core-sounds-en-g722)
judges=(sox tshark gstreamer1.0-tools gstreamer1.0-plugins-good vpx-tools)
# The 32-bit program runs under 32-bit Wine, which comes from Debian's i386 architecture.
windows=(g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine wine64 wine32:i386 googletest yasm
  dpkg-dev)
clang=(git clang clang-format clang-tidy libclang-rt-14-dev)

case ${1:-} in
  build) wanted=("${build[@]}") ;;
  test) wanted=("${build[@]}" "${speech[@]}" "${judges[@]}") ;;
  windows) wanted=("${build[@]}" "${speech[@]}" "${windows[@]}" sox) ;;
  clang) wanted=("${clang[@]}") ;;
  *)
    echo "usage: $0 build|test|windows|clang" >&2
    exit 2
    ;;
esac

if ! command -v dpkg-query >/dev/null; then
  echo "This is not Debian. Make sure that you have the equivalents of: ${wanted[*]}" >&2
  exit 0
fi

foreign=()
[[ $1 == windows ]] && ! dpkg --print-foreign-architectures | grep -qx i386 && foreign=(i386)

missing=()
for package in "${wanted[@]}"; do
  status=$(dpkg-query --show --showformat='${db:Status-Status}' "$package" 2>/dev/null) || true
  [[ $status == installed* ]] || missing+=("$package")
done
((${#missing[@]} > 0)) || exit 0

echo "Installing ${missing[*]}"
root=()
((EUID == 0)) || root=(sudo)
apt=("${root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -qq)
for architecture in "${foreign[@]}"; do
  echo "Adding the $architecture architecture"
  "${root[@]}" dpkg --add-architecture "$architecture"
done
# An unreachable third-party source must not stop us; a missing package still will.
"${apt[@]}" update || true
"${apt[@]}" install -y --no-install-recommends "${missing[@]}"
