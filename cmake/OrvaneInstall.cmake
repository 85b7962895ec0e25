# `cmake --install` gives the libraries, the public headers and a package that defines the target
# Orvane::orvane.

include(CMakePackageConfigHelpers)
include(GNUInstallDirs)

add_library(orvane INTERFACE)
add_library(Orvane::orvane ALIAS orvane)
target_link_libraries(orvane INTERFACE "$<LINK_ONLY:orvane_engine>")
target_compile_features(orvane INTERFACE cxx_std_20)
target_include_directories(orvane INTERFACE
  "$<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>"
  "$<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>")

get_property(libraries GLOBAL PROPERTY ORVANE_LIBRARIES)
if(NOT WIN32)
  list(APPEND libraries orvane_win32)
endif()
set(package_directory "${CMAKE_INSTALL_LIBDIR}/cmake/Orvane")

install(TARGETS orvane ${libraries} EXPORT OrvaneLibraries
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}/orvane")
install(DIRECTORY include/orvane TYPE INCLUDE)
install(EXPORT OrvaneLibraries NAMESPACE Orvane:: DESTINATION "${package_directory}")

write_basic_package_version_file(OrvaneConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES cmake/OrvaneConfig.cmake cmake/FindVpx.cmake
  "${PROJECT_BINARY_DIR}/OrvaneConfigVersion.cmake"
  DESTINATION "${package_directory}")
