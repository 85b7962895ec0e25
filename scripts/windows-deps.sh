#!/usr/bin/env bash
# Cross-builds libvpx, protobuf's lite runtime and GoogleTest for 32-bit and 64-bit Windows from
# Debian's sources, once, into ~/.cache/orvane (where cmake/mingw.cmake looks).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
cache=$HOME/.cache/orvane
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Unpacks the source packages, through a private apt state that mirrors this machine's sources.
fetch_sources() {
  mkdir -p "$work/apt/lists/partial" "$work/apt/parts"
  apt-get indextargets --format 'deb-src $(REPO_URI) $(RELEASE) main' \
    'Origin: Debian' 'Component: main' 'Identifier: Packages' | sort -u >"$work/apt/sources.list"
  local options=(-qq -o "Dir::Etc::SourceList=$work/apt/sources.list"
    -o "Dir::Etc::SourceParts=$work/apt/parts" -o "Dir::State::Lists=$work/apt/lists"
    -o "Dir::Cache=$work/apt" -o "APT::Sandbox::User=$(id -un)")
  apt-get "${options[@]}" update
  (cd "$work" && apt-get "${options[@]}" source libvpx protobuf)
}

build_vpx() {
  local cpu=$1 prefix=$2 target=x86_64-win64-gcc
  [[ $cpu == i686 ]] && target=x86-win32-gcc
  mkdir "$work/vpx-$cpu"
  (
    cd "$work/vpx-$cpu"
    CROSS=$cpu-w64-mingw32- CC=$cpu-w64-mingw32-gcc-posix CXX=$cpu-w64-mingw32-g++-posix \
      LD=$cpu-w64-mingw32-gcc-posix "$work"/libvpx-*/configure --target=$target --prefix="$prefix" \
      --disable-vp9 --disable-examples --disable-tools --disable-docs --disable-unit-tests \
      --enable-postproc
    make -j"$(nproc)" install
  )
}

# build_with_cmake CPU PREFIX SOURCE TARGET [OPTION...] leaves its results in $work/cmake.
build_with_cmake() {
  rm -rf "$work/cmake"
  cmake -S "$3" -B "$work/cmake" -G Ninja --toolchain "$root/cmake/mingw-$1.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O1 -DNDEBUG" \
    -DCMAKE_INSTALL_PREFIX="$2" "${@:5}"
  cmake --build "$work/cmake" --target "$4"
}

build_protobuf() {
  local source
  source=$(echo "$work"/protobuf-*/)
  build_with_cmake "$1" "$2" "$source" libprotobuf-lite \
    -Dprotobuf_BUILD_TESTS=OFF -Dprotobuf_BUILD_PROTOC_BINARIES=OFF -Dprotobuf_WITH_ZLIB=OFF
  # CMake's package search wants a library under the full runtime's name too.
  cp "$work/cmake/libprotobuf-lite.a" "$2/lib/libprotobuf-lite.a"
  ln -sf libprotobuf-lite.a "$2/lib/libprotobuf.a"
  (cd "$source/src" && find google \( -name '*.h' -o -name '*.inc' \) -exec cp --parents -t "$2/include" {} +)
}

build_all() {
  [[ -d $work/apt ]] || fetch_sources
  build_vpx "$1" "$2"
  build_protobuf "$1" "$2"
  build_with_cmake "$1" "$2" /usr/src/googletest install
  touch "$2/complete"
}

for cpu in x86_64 i686; do
  prefix=$cache/$cpu-w64-mingw32
  [[ -e $prefix/complete ]] && continue
  echo "Building the Windows libraries for $cpu (log: $prefix/build.log)"
  mkdir -p "$prefix"
  build_all $cpu "$prefix" >"$prefix/build.log" 2>&1
done
