# Language level, warnings, arithmetic and sanitizer settings for the whole tree.

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/bin")

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM AND NOT CMAKE_CXX_COMPILER_LAUNCHER AND CMAKE_HOST_UNIX)
  # With a base directory, several checkouts share one cache.
  set(CMAKE_CXX_COMPILER_LAUNCHER
    env "CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}" CCACHE_NOHASHDIR=1 "${CCACHE_PROGRAM}")
endif()

add_compile_options(-Wall -Wextra -Wshadow -Wnon-virtual-dtor -Woverloaded-virtual
  -Wimplicit-fallthrough -Wvla -Wno-missing-field-initializers)
if(ORVANE_WARNINGS_AS_ERRORS)
  add_compile_options(-Werror)
endif()

# Every build rounds alike: IEEE arithmetic in SSE2 registers, never fused.
add_compile_options(-ffp-contract=off -fno-math-errno)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  # Windows aligns a 32-bit thread's stack to 4 bytes only.
  add_compile_options(-msse2 -mfpmath=sse -mstackrealign)
endif()

if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # GCC 12 sees overlapping copies in std::string's operator+ where there are none.
  add_compile_options(-Wno-restrict)
  if(NOT ORVANE_SANITIZERS)
    # At -O2 alone, loops whose length is not a constant stay scalar.
    add_compile_options(-fvect-cost-model=dynamic)
  endif()
endif()

if(ORVANE_SANITIZERS)
  add_compile_options(-fsanitize=${ORVANE_SANITIZERS} -fno-sanitize-recover=all
    -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${ORVANE_SANITIZERS})
  add_compile_definitions(_GLIBCXX_ASSERTIONS)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # Instrumentation defeats the flow analysis behind these; the release build keeps them.
    add_compile_options(-Wno-maybe-uninitialized -Wno-array-bounds -Wno-stringop-overflow)
  endif()
endif()

if(WIN32)
  add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE _WIN32_WINNT=0x0601
    __USE_MINGW_ANSI_STDIO=1)
  add_link_options(-static)
endif()
