# cpack -G DEB: a Debian package of what the install rules put in place, with
# the licence as its copyright file. Whoever builds the package names
# themselves its maintainer: -DTARVEX_PACKAGE_MAINTAINER="Name <address>".
set(TARVEX_PACKAGE_MAINTAINER "tarvex developers <tarvex@localhost>" CACHE STRING
    "Maintainer (name and address) of the Debian package")

file(READ "${PROJECT_SOURCE_DIR}/LICENSE" license)
file(WRITE "${PROJECT_BINARY_DIR}/copyright"
     "tarvex ${PROJECT_VERSION}: ${PROJECT_DESCRIPTION}\n\nLicense: MIT\n\n${license}")
install(FILES "${PROJECT_BINARY_DIR}/copyright" DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME tarvex)
set(CPACK_PACKAGE_VENDOR "tarvex developers")
set(CPACK_PACKAGE_CONTACT "${TARVEX_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TARVEX_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
# Debian ships man pages compressed; the install tree keeps the plain page.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/gzip-man.cmake)
include(CPack)
