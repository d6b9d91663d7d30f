# What `cmake --install` writes beside the targets (installed by their own
# folders): quorvix/version.h, quorvix.pc, the CMake package Quorvix, the man
# page quorvix(1) made from the built CLI's --help, bash completion; and the
# Debian package of all of it (`cpack -G DEB`, see ./run.sh package).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(FILES ${PROJECT_BINARY_DIR}/generated/quorvix/version.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/quorvix)

# pkg-config: the prefix is found from the file's own place, so an installed
# tree can be moved (a scratch prefix, a package root).
set(pc_up "")
string(REPLACE "/" ";" libdir_parts "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
foreach(part IN LISTS libdir_parts)
  string(APPEND pc_up "/..")
endforeach()
set(QUORVIX_PC_PREFIX "\${pcfiledir}${pc_up}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/quorvix.pc.in ${PROJECT_BINARY_DIR}/packaging/quorvix.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/packaging/quorvix.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

if(TARGET quorvix_events)
  set(QUORVIX_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Quorvix)
  install(EXPORT QuorvixTargets NAMESPACE Quorvix:: FILE QuorvixTargets.cmake DESTINATION ${QUORVIX_CMAKE_DIR})
  configure_package_config_file(${PROJECT_SOURCE_DIR}/packaging/QuorvixConfig.cmake.in
                                ${PROJECT_BINARY_DIR}/packaging/QuorvixConfig.cmake
                                INSTALL_DESTINATION ${QUORVIX_CMAKE_DIR})
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/packaging/QuorvixConfigVersion.cmake
                                   COMPATIBILITY SameMajorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/QuorvixConfig.cmake
                ${PROJECT_BINARY_DIR}/packaging/QuorvixConfigVersion.cmake
          DESTINATION ${QUORVIX_CMAKE_DIR})
endif()

if(TARGET quorvix)
  # The man page is the CLI's own --help text, so the two never drift.
  set(QUORVIX_MAN_PAGE ${PROJECT_BINARY_DIR}/packaging/quorvix.1 CACHE INTERNAL "")
  add_custom_command(OUTPUT ${QUORVIX_MAN_PAGE} ${QUORVIX_MAN_PAGE}.gz
                     COMMAND sh ${PROJECT_SOURCE_DIR}/packaging/man_from_help.sh $<TARGET_FILE:quorvix>
                             ${PROJECT_VERSION} ${QUORVIX_MAN_PAGE} ${QUORVIX_MAN_PAGE}.gz
                     DEPENDS quorvix ${PROJECT_SOURCE_DIR}/packaging/man_from_help.sh
                     COMMENT "Man page quorvix(1) from quorvix --help" VERBATIM)
  add_custom_target(quorvix_man ALL DEPENDS ${QUORVIX_MAN_PAGE})
  install(FILES ${QUORVIX_MAN_PAGE}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/quorvix.bash-completion
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME quorvix)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvix)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Quorvix developers <quorvix@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "NFS-e conversion server: automation library, C header and command-line host")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.34), libstdc++6 (>= 12), libgcc-s1, libxml2 (>= 2.9), libxmlsec1 (>= 1.2), libxmlsec1-openssl (>= 1.2)")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
