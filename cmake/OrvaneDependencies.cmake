# The product needs protobuf's lite runtime and libvpx. For Windows both come from
# scripts/windows-deps.sh.

set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)
find_package(Protobuf REQUIRED)
find_package(Vpx REQUIRED)

if(ORVANE_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(ORVANE_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()
