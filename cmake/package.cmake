# The Debian package: `cpack -G DEB` in a Release build folder writes
# kestrel_VERSION_ARCH.deb, holding kestrel, kestrel-tree, plover and ploverc, their manual
# pages, the runtime folder for `ploverc --self-contained` and a sample
# folder of PMMail messages.

# Manual pages, compressed as Debian keeps them.
find_program(GZIP gzip REQUIRED)
set(PLOVER_MAN_PAGES kestrel kestrel-tree plover ploverc)
set(PLOVER_MAN_OUTPUTS)
foreach(page ${PLOVER_MAN_PAGES})
  set(source ${PROJECT_SOURCE_DIR}/man/${page}.1)
  set(output ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${GZIP} -9n -c ${source} > ${output}
    DEPENDS ${source}
    VERBATIM)
  list(APPEND PLOVER_MAN_OUTPUTS ${output})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${PLOVER_MAN_OUTPUTS})
install(FILES ${PLOVER_MAN_OUTPUTS} DESTINATION share/man/man1)

set(PLOVER_PACKAGE kestrel)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/pmmail
        DESTINATION share/doc/${PLOVER_PACKAGE}/examples)

# The package's copyright file and changelog, with the maintainer and the
# version filled in; the changelog compressed as Debian keeps it.
set(PLOVER_DOC_DIR ${CMAKE_BINARY_DIR}/doc)
configure_file(${PROJECT_SOURCE_DIR}/debian/copyright.in ${PLOVER_DOC_DIR}/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/debian/changelog.in ${PLOVER_DOC_DIR}/changelog @ONLY)
add_custom_command(
  OUTPUT ${PLOVER_DOC_DIR}/changelog.gz
  COMMAND ${GZIP} -9n -c ${PLOVER_DOC_DIR}/changelog > ${PLOVER_DOC_DIR}/changelog.gz
  DEPENDS ${PLOVER_DOC_DIR}/changelog
  VERBATIM)
add_custom_target(package_doc ALL DEPENDS ${PLOVER_DOC_DIR}/changelog.gz)
install(FILES ${PLOVER_DOC_DIR}/copyright ${PLOVER_DOC_DIR}/changelog.gz
        DESTINATION share/doc/${PLOVER_PACKAGE})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PLOVER_PACKAGE})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${PLOVER_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "PMMail to Thunderbird mail converter and compiled REXX launcher")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "kestrel converts a folder of PMMail message files into one mailbox that
Mozilla Thunderbird reads; kestrel-tree converts a whole PMMail tree into a
Thunderbird folder tree. plover runs compiled REXX programs carried in its
own executable file through Regina REXX, and ploverc packs them.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION mail)
# Every binary opens libregina.so.3 at run time, so no tool could find the
# dependency in the binaries; the C++ run-time is linked in. ploverc
# --self-contained reads libregina3's and libtinfo6's libraries.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= 2.36), libregina3 (>= 3.6), libtinfo6")
# Debian's plover (a stenography program) has a /usr/bin/plover too.
set(CPACK_DEBIAN_PACKAGE_CONFLICTS plover)
# kestrel is plover with its program appended: stripping it would cut the
# program off. plover and ploverc are stripped by the linker in Release.
set(CPACK_STRIP_FILES OFF)
include(CPack)
