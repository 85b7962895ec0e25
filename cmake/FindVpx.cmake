# Finds libvpx and defines the target Vpx::vpx.

find_path(Vpx_INCLUDE_DIR vpx/vpx_codec.h)
find_library(Vpx_LIBRARY vpx)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Vpx REQUIRED_VARS Vpx_LIBRARY Vpx_INCLUDE_DIR)

if(Vpx_FOUND AND NOT TARGET Vpx::vpx)
  add_library(Vpx::vpx UNKNOWN IMPORTED)
  set_target_properties(Vpx::vpx PROPERTIES
    IMPORTED_LOCATION "${Vpx_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${Vpx_INCLUDE_DIR}")
endif()
