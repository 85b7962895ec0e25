# find_package(Orvane) defines the target Orvane::orvane.
#
# Orvane's libraries are static, so a program that links them also links protobuf's lite runtime
# and libvpx, and needs their development files: on Debian, libprotobuf-dev and libvpx-dev.

include(CMakeFindDependencyMacro)
find_dependency(Threads)

list(PREPEND CMAKE_MODULE_PATH "${CMAKE_CURRENT_LIST_DIR}")
find_package(Protobuf QUIET)
find_package(Vpx QUIET)
list(POP_FRONT CMAKE_MODULE_PATH)

# As find_dependency does, but the message says what to install.
macro(orvane_require package what debian)
  if(NOT ${package}_FOUND)
    set(Orvane_NOT_FOUND_MESSAGE "Orvane needs ${what} to link. Install its development files \
(${debian} on Debian), or add where they are to CMAKE_PREFIX_PATH.")
    set(Orvane_FOUND FALSE)
    return()
  endif()
endmacro()
orvane_require(Protobuf "protobuf's lite runtime" libprotobuf-dev)
orvane_require(Vpx libvpx libvpx-dev)

include("${CMAKE_CURRENT_LIST_DIR}/OrvaneLibraries.cmake")
