# find_package(Orvane) defines the target Orvane::orvane.

include(CMakeFindDependencyMacro)
find_dependency(Threads)
find_dependency(Protobuf)

list(PREPEND CMAKE_MODULE_PATH "${CMAKE_CURRENT_LIST_DIR}")
find_dependency(Vpx)
list(POP_FRONT CMAKE_MODULE_PATH)

include("${CMAKE_CURRENT_LIST_DIR}/OrvaneLibraries.cmake")
