# The Debian package of a build: everything the install rules put under
# /usr, with maintainer scripts that register the gconv adapter with glibc.
# One package per preset: amd64 from the native build, i386 from the i386
# product. `cpack -G DEB` in the build directory makes it.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
else()
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
endif()
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME wuk-iconv)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_CONTACT "wuk-iconv developers <team@wuk-iconv.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "eucJP process code and EUC-JP to UTF-16LE, for glibc's iconv")
set(CPACK_PACKAGE_DESCRIPTION "The conversion module wchar_t-eucJP_TO_UTF-16LE.so with its error policy
 (report, discard, replace, hex forms and their restoring), the icvconv
 tool, the stand-in host library, and a gconv adapter that makes the
 charsets EUC-JP-WUK and WCHAR_T-EUCJP (with the variants -REPLACE, -HEX
 and -RESTORE) available to iconv(1) and iconv_open(3).")
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${CMAKE_BINARY_DIR}/gconv/debian/postinst ${CMAKE_BINARY_DIR}/gconv/debian/postrm)
set(CPACK_STRIP_FILES ON)
set(WUK_PACKAGE_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/wuk-iconv)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/gconv/debian/changelog.gz
  COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/gconv/debian/changelog > ${CMAKE_BINARY_DIR}/gconv/debian/changelog.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/gconv/debian/changelog)
add_custom_target(wuk_package_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/gconv/debian/changelog.gz)
install(FILES ${CMAKE_SOURCE_DIR}/gconv/debian/copyright ${CMAKE_BINARY_DIR}/gconv/debian/changelog.gz
  DESTINATION ${WUK_PACKAGE_DOC_DIR})
# In the package, manual pages are compressed, as Debian has them.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/gconv/debian/compress_man_pages.cmake)
include(CPack)
