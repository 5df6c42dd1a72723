# Run by vcpkg's find_package(tarvex): in a cross build the target's package
# has no programs, and tarvex_generate runs the host triplet's instead.
set(_tarvex_host_tools "${VCPKG_INSTALLED_DIR}/${VCPKG_HOST_TRIPLET}/tools/tarvex")
if(NOT TARVEX_EXECUTABLE AND EXISTS "${_tarvex_host_tools}/tarvex${CMAKE_EXECUTABLE_SUFFIX}")
  set(TARVEX_EXECUTABLE "${_tarvex_host_tools}/tarvex${CMAKE_EXECUTABLE_SUFFIX}"
      CACHE FILEPATH "tarvex to run instead of the tarvex::tarvex target")
  set(TARVEX_LINT_EXECUTABLE "${_tarvex_host_tools}/tarvex-lint${CMAKE_EXECUTABLE_SUFFIX}"
      CACHE FILEPATH "tarvex-lint to run instead of the tarvex::lint target")
  set(TARVEX_CATALOG_EXECUTABLE "${_tarvex_host_tools}/tarvex-catalog${CMAKE_EXECUTABLE_SUFFIX}"
      CACHE FILEPATH "tarvex-catalog to run instead of the tarvex::catalog target")
endif()
unset(_tarvex_host_tools)
_find_package(${ARGS})
