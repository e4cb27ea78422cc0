# The Debian packages of a build, one per install component, for the
# build's architecture (amd64 from the native build, i386 from the i386
# product); `cpack -G DEB` in the build directory makes them:
#
#   wuk-iconv-gconv    (runtime) the module and the gconv adapter in glibc's
#                      gconv directory, the registration and the charsets'
#                      manual page; Multi-Arch: same
#   libwuk-iconv-dev   (dev) the host library, headers, CMake and pkg-config
#                      files, the example; Multi-Arch: same
#   wuk-iconv-tools    (tools) icvconv and its manual page; Multi-Arch:
#                      foreign, since there is one /usr/bin/icvconv
#   python3-wuk-iconv  (python) the Python codecs, where the build has them
#                      (python/: the native build, for Debian's CPython
#                      3.11); the module is the runtime's. Multi-Arch: no,
#                      as for an interpreter's extension (the package
#                      records the path of its architecture's module)
#
# The runtime holds no library linked by its soname, only objects loaded by
# path (glibc loads the adapter, which loads the module), so it is named for
# what it does rather than lib<name><soversion>. Architecture-dependent files
# lie under /usr/lib/<triplet>; what lies elsewhere (headers, manual pages,
# documents, the example) is the same byte for byte in both architectures.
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
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(WUK_PACKAGE_COMPONENTS runtime dev tools)
if(WUK_PYTHON_BUILT)
  list(APPEND WUK_PACKAGE_COMPONENTS python)
endif()
set(CPACK_COMPONENTS_ALL ${WUK_PACKAGE_COMPONENTS})
set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
set(CPACK_COMPONENT_DEV_DEPENDS runtime)
set(CPACK_COMPONENT_TOOLS_DEPENDS runtime)
set(CPACK_COMPONENT_PYTHON_DEPENDS runtime)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${WUK_PACKAGE_RUNTIME})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "EUC-JP and eucJP process code charsets for glibc's iconv
The conversion module wchar_t-eucJP_TO_UTF-16LE.so with its error policy
(report, discard, replace, hex forms and their restoring), and a gconv
adapter that makes the charsets EUC-JP-WUK and WCHAR_T-EUCJP (with the
variants -REPLACE, -HEX and -RESTORE) available to iconv(1) and
iconv_open(3). wuk-iconv-charsets(7) describes them.")
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA
  ${CMAKE_BINARY_DIR}/gconv/debian/postinst ${CMAKE_BINARY_DIR}/gconv/debian/postrm
  ${CMAKE_BINARY_DIR}/gconv/debian/triggers)

set(CPACK_DEBIAN_DEV_PACKAGE_NAME ${WUK_PACKAGE_DEV})
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_DESCRIPTION "host library and headers of the wuk-iconv conversion module
The stand-in host library libicv_host.a (find, check and load the module;
EUC-JP text or process code to UTF-16LE as a stream), its headers, and
the files for CMake's find_package(wuk_iconv) and for pkg-config, with an
example program.")

set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME ${WUK_PACKAGE_TOOLS})
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_TOOLS_DESCRIPTION "convert EUC-JP text or eucJP process code to UTF-16LE
icvconv converts through the wuk-iconv module, loaded as a host loads it,
with the module's error policy: report, discard, replace, hex forms and
their restoring; on several threads for large input.")

set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME ${WUK_PACKAGE_PYTHON})
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SHLIBDEPS ON)
# The extension is built for one CPython (its file name carries the ABI).
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
  "python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}), python3 (<< ${Python3_VERSION_MAJOR}.${WUK_PYTHON_NEXT_MINOR})")
set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA
  ${CMAKE_BINARY_DIR}/gconv/debian/python3/postinst ${CMAKE_BINARY_DIR}/gconv/debian/python3/prerm)
set(CPACK_DEBIAN_PYTHON_DESCRIPTION "Python codecs for EUC-JP text and eucJP process code
The codecs euc-jp-wuk, euc-jp-wuk-hex and wchar_t-eucjp, found by every
Python interpreter without an import, decode through the wuk-iconv module with its code
sets (NEC row 13, the IBM extensions, the user-defined rows in the
Private Use Area) and its error policy, with Python's error handlers.")

# Multi-Arch, which this CPack does not write, is added to each package
# after it is made (gconv/debian/multi_arch.cmake).
set(CPACK_WUK_MULTI_ARCH "${WUK_PACKAGE_RUNTIME}=same;${WUK_PACKAGE_DEV}=same;${WUK_PACKAGE_TOOLS}=foreign;${WUK_PACKAGE_PYTHON}=no")
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/gconv/debian/multi_arch.cmake)

# Each package's documents: its copyright and changelog; the README in the
# runtime's, which every other package depends on, with the pages it links
# in doc/ beside it, so that its links hold where it is installed.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/gconv/debian/changelog.gz
  COMMAND gzip -9nc ${CMAKE_SOURCE_DIR}/gconv/debian/changelog > ${CMAKE_BINARY_DIR}/gconv/debian/changelog.gz
  DEPENDS ${CMAKE_SOURCE_DIR}/gconv/debian/changelog)
add_custom_target(wuk_package_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/gconv/debian/changelog.gz)
foreach(component ${WUK_PACKAGE_COMPONENTS})
  string(TOUPPER ${component} upper)
  install(FILES ${CMAKE_SOURCE_DIR}/gconv/debian/copyright ${CMAKE_BINARY_DIR}/gconv/debian/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${WUK_PACKAGE_${upper}} COMPONENT ${component})
endforeach()
# The samples are EUC-JP on purpose; lintian is told so.
install(FILES ${CMAKE_SOURCE_DIR}/gconv/debian/${WUK_PACKAGE_DEV}.lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ${WUK_PACKAGE_DEV} COMPONENT dev)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${WUK_PACKAGE_RUNTIME}
  COMPONENT runtime)
file(GLOB WUK_DOC_PAGES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/doc/*.md)
install(FILES ${WUK_DOC_PAGES} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${WUK_PACKAGE_RUNTIME}/doc
  COMPONENT runtime)
# In the packages, manual pages are compressed, as Debian has them.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/gconv/debian/compress_man_pages.cmake)
include(CPack)
