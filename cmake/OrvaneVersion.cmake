# ORVANE_VERSION: the engine's version, read from the text that GetVersion begins with
# ("Orvane 4.1.0"), so that the package and the engine cannot disagree.

set(version_source "${CMAKE_CURRENT_LIST_DIR}/../src/engine/module_version.cpp")
file(STRINGS "${version_source}" version_line REGEX "\"Orvane [0-9]+\\.[0-9]+\\.[0-9]+\\\\n")
string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+" ORVANE_VERSION "${version_line}")
if(NOT ORVANE_VERSION)
  message(FATAL_ERROR "No \"Orvane X.Y.Z\" version text in ${version_source}")
endif()
# A new version there configures the build again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${version_source}")
unset(version_line)
unset(version_source)
