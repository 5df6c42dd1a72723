# vcpkg overlay port of tarvex, built from the tree this file lies in:
#   vcpkg install tarvex --overlay-ports=packaging/vcpkg
# For a registry, replace SOURCE_PATH by vcpkg_from_git or
# vcpkg_download_distfile on the release's archive.
get_filename_component(SOURCE_PATH "${CURRENT_PORT_DIR}/../../.." ABSOLUTE)

# The programs run at build time, so a cross build takes them from the host
# triplet's tarvex (the host dependency of vcpkg.json) and builds the
# run-time library alone for the target.
if(VCPKG_CROSSCOMPILING)
  set(programs OFF)
else()
  set(programs ON)
endif()

vcpkg_cmake_configure(
  SOURCE_PATH "${SOURCE_PATH}"
  OPTIONS
    -DBUILD_TESTING=OFF
    -DTARVEX_BUILD_EXAMPLES=OFF
    -DTARVEX_PROGRAMS=${programs}
)
vcpkg_cmake_install()

if(programs)
  vcpkg_copy_tools(TOOL_NAMES tarvex tarvex-lint tarvex-catalog AUTO_CLEAN)
endif()
# The package's own CMake files, with tarvex_generate; the imported programs
# point into tools/tarvex/ after the move above.
vcpkg_cmake_config_fixup(PACKAGE_NAME tarvex CONFIG_PATH share/cmake/tarvex TOOLS_PATH tools/tarvex)
vcpkg_fixup_pkgconfig()

file(REMOVE_RECURSE "${CURRENT_PACKAGES_DIR}/debug/include"
                    "${CURRENT_PACKAGES_DIR}/debug/share")
file(INSTALL "${CMAKE_CURRENT_LIST_DIR}/vcpkg-cmake-wrapper.cmake"
             "${CMAKE_CURRENT_LIST_DIR}/usage"
     DESTINATION "${CURRENT_PACKAGES_DIR}/share/${PORT}")
vcpkg_install_copyright(FILE_LIST "${SOURCE_PATH}/LICENSE")
