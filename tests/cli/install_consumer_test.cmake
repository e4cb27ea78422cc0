# Installs the build tree into a fresh prefix, checks the layout, builds the
# consumer against the installed tree with find_package and with pkg-config,
# runs it and the installed icvconv with no module directory in the
# environment, and checks that both convert through the installed module.
#
# -D: BUILD_DIR, WORK_DIR, CONSUMER_DIR, EXAMPLES_DIR, GENERATOR,
#     C_COMPILER, CXX_COMPILER, TOOLCHAIN_FILE (may be empty),
#     MODULE_INSTALL_DIR, BIN_DIR, LIB_DIR, INCLUDE_DIR, MAN_DIR, DOC_DIR,
#     WORD_SIZE_FLAGS (what the compiler needs for this build's word size),
#     SANITIZE (the build's sanitizers, if any)
#
# Also builds the example of examples/ from the installed copy, with CMake
# in a C-only project and with the compiler and pkg-config alone.
cmake_minimum_required(VERSION 3.25)

set(prefix "${WORK_DIR}/prefix")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " shown "${ARGN}")
    message(FATAL_ERROR "failed (${rc}): ${shown}\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

function(expect_in haystack needle what)
  string(FIND "${haystack}" "${needle}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${what}: expected '${needle}' in:\n${haystack}")
  endif()
endfunction()

run(${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}")

set(module_dir "${prefix}/${MODULE_INSTALL_DIR}")
foreach(f
    "${module_dir}/wchar_t-eucJP_TO_UTF-16LE.so"
    "${prefix}/${BIN_DIR}/icvconv"
    "${prefix}/${LIB_DIR}/libicv_host.a"
    "${prefix}/${LIB_DIR}/libwuk_eucjp.a"
    "${prefix}/${LIB_DIR}/libwuk_utf8.a"
    "${prefix}/${INCLUDE_DIR}/wuk-iconv/wuk_iconv.h"
    "${prefix}/${INCLUDE_DIR}/wuk-iconv/icv_host.h"
    "${prefix}/${INCLUDE_DIR}/wuk-iconv/icv_convert.h"
    "${prefix}/${INCLUDE_DIR}/wuk-iconv/eucjp_text.h"
    "${prefix}/${LIB_DIR}/cmake/wuk_iconv/wuk_iconvConfig.cmake"
    "${prefix}/${LIB_DIR}/cmake/wuk_iconv/wuk_iconvConfigVersion.cmake"
    "${prefix}/${LIB_DIR}/pkgconfig/wuk_iconv.pc"
    "${prefix}/${MAN_DIR}/man1/icvconv.1")
  if(NOT EXISTS "${f}")
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
# Nothing of the project's lands flat in the include directory.
file(GLOB flat "${prefix}/${INCLUDE_DIR}/*.h")
if(flat)
  message(FATAL_ERROR "headers outside include/wuk-iconv: ${flat}")
endif()

# The consumer's expected report: 日本 A ① and one unmapped cell.
set(expected_bytes "utf16le: E5 65 2C 67 20 00 41 00 20 00 60 24 FD FF\nnon-identical: 1\nstream utf16le: E5 65 2C 67 20 00 41 00 20 00 60 24 FD FF\nstream irreversible: 1\n")
set(no_module_env ${CMAKE_COMMAND} -E env --unset=WUK_ICONV_MODULE_DIR)

set(toolchain_args "")
if(TOOLCHAIN_FILE)
  set(toolchain_args "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN_FILE}")
endif()

function(build_and_run_consumer name)
  set(build "${WORK_DIR}/${name}")
  run(${CMAKE_COMMAND} -S "${CONSUMER_DIR}" -B "${build}" -G "${GENERATOR}"
    "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}" ${toolchain_args}
    "-DCMAKE_PREFIX_PATH=${prefix}" ${ARGN})
  run(${CMAKE_COMMAND} --build "${build}")
  run(${no_module_env} "${build}/consumer")
  # The module loaded is the installed one, however its path is spelled:
  # from the directory the package reports, and from the host's default
  # search, which looks under the prefix given to cmake --install.
  file(REAL_PATH "${module_dir}/wchar_t-eucJP_TO_UTF-16LE.so" installed)
  foreach(which "\nmodule" "default module")
    string(REGEX MATCH "${which}: ([^\n]*)\n" line "\n${run_output}")
    file(REAL_PATH "${CMAKE_MATCH_1}" loaded)
    if(NOT loaded STREQUAL installed)
      message(FATAL_ERROR "${name} consumer (${which}) loaded '${CMAKE_MATCH_1}', not ${installed}")
    endif()
  endforeach()
  expect_in("${run_output}" "${expected_bytes}" "${name} consumer")
  message(STATUS "${name} consumer: ${run_output}")
endfunction()

build_and_run_consumer(find_package)

find_program(PKG_CONFIG_EXECUTABLE NAMES pkgconf pkg-config)
if(PKG_CONFIG_EXECUTABLE)
  set(ENV{PKG_CONFIG_PATH} "${prefix}/${LIB_DIR}/pkgconfig")
  build_and_run_consumer(pkg_config -DCONSUMER_USE_PKG_CONFIG=ON)
else()
  message(STATUS "SKIPPED the pkg-config consumer: no pkg-config on this machine (Debian package pkgconf)")
endif()

# The example, as its README says to build it: with CMake (C alone), and
# with the compiler and pkg-config alone.
set(example_src "${prefix}/${DOC_DIR}/examples")
function(check_example program)
  execute_process(COMMAND ${no_module_env} "${program}" "${EXAMPLES_DIR}/vendor_rows.eucjp"
    OUTPUT_FILE "${WORK_DIR}/example.utf16le" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${program} vendor_rows.eucjp: status ${rc}")
  endif()
  file(SHA256 "${WORK_DIR}/example.utf16le" got)
  file(SHA256 "${EXAMPLES_DIR}/vendor_rows.utf16le" want)
  if(NOT got STREQUAL want)
    message(FATAL_ERROR "${program} converted vendor_rows.eucjp differently")
  endif()
  execute_process(COMMAND ${no_module_env} "${program}" -v "${EXAMPLES_DIR}/unmapped.eucjp"
    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  file(REAL_PATH "${module_dir}/wchar_t-eucJP_TO_UTF-16LE.so" installed)
  string(REGEX MATCH "module: ([^\n]*)\n" line "${err}")
  file(REAL_PATH "${CMAKE_MATCH_1}" loaded)
  if(NOT rc EQUAL 0 OR NOT loaded STREQUAL installed)
    message(FATAL_ERROR "${program} on unmapped.eucjp: status ${rc}, module '${CMAKE_MATCH_1}':\n${err}")
  endif()
endfunction()
run(${CMAKE_COMMAND} -S "${example_src}" -B "${WORK_DIR}/example" -G "${GENERATOR}"
  "-DCMAKE_C_COMPILER=${C_COMPILER}" ${toolchain_args} "-DCMAKE_PREFIX_PATH=${prefix}")
run(${CMAKE_COMMAND} --build "${WORK_DIR}/example")
check_example("${WORK_DIR}/example/convert_text")
if(PKG_CONFIG_EXECUTABLE)
  run(${PKG_CONFIG_EXECUTABLE} --cflags --libs wuk_iconv)
  # Plain paths, not ones through the .pc file's own directory.
  if(run_output MATCHES "/\\.\\./" OR NOT run_output MATCHES "-I${prefix}/${INCLUDE_DIR}[ \n]")
    message(FATAL_ERROR "pkg-config's flags are not the installed tree's plain paths: ${run_output}")
  endif()
  separate_arguments(pc_flags UNIX_COMMAND "${run_output}")
  separate_arguments(word_size UNIX_COMMAND "${WORD_SIZE_FLAGS}")
  run(${C_COMPILER} ${word_size} "${example_src}/convert_text.c" ${pc_flags} -o "${WORK_DIR}/convert_text_pc")
  check_example("${WORK_DIR}/convert_text_pc")
  # pkg-config reports the directory the default search uses.
  run(${PKG_CONFIG_EXECUTABLE} --variable=moduledir wuk_iconv)
  string(STRIP "${run_output}" reported)
  file(REAL_PATH "${reported}" reported)
  file(REAL_PATH "${module_dir}" want)
  if(NOT reported STREQUAL want)
    message(FATAL_ERROR "pkg-config's moduledir is ${reported}, not ${want}")
  endif()
endif()

# The installed icvconv finds the installed module on its own.
set(icvconv "${prefix}/${BIN_DIR}/icvconv")
run(${no_module_env} "${icvconv}" --version)
expect_in("${run_output}" "module: ${module_dir}/wchar_t-eucJP_TO_UTF-16LE.so" "installed icvconv --version")
run(${no_module_env} "${icvconv}" -o "${WORK_DIR}/vendor_rows.utf16le" "${EXAMPLES_DIR}/vendor_rows.eucjp")
file(SHA256 "${WORK_DIR}/vendor_rows.utf16le" got)
file(SHA256 "${EXAMPLES_DIR}/vendor_rows.utf16le" want)
if(NOT got STREQUAL want)
  message(FATAL_ERROR "the installed icvconv converted vendor_rows.eucjp differently")
endif()

# Without /proc the installed icvconv knows no location of its own and takes
# the module directory recorded when it was installed. /proc is hidden in a
# private mount namespace (root only). A sanitizer's runtime needs /proc,
# for its options too: not in those builds.
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND unshare -m true RESULT_VARIABLE unshare_rc OUTPUT_QUIET ERROR_QUIET)
if(SANITIZE)
  message(STATUS "SKIPPED the installed icvconv without /proc (a sanitizer build)")
elseif(uid STREQUAL "0" AND unshare_rc EQUAL 0)
  set(without_proc ${no_module_env} unshare -m --propagation private
    sh -c "mount -t tmpfs none /proc && exec \"$0\" \"$@\"" "${icvconv}")
  run(${without_proc} --version)
  expect_in("${run_output}" "module: ${module_dir}/wchar_t-eucJP_TO_UTF-16LE.so"
    "installed icvconv --version without /proc")
  run(${without_proc} -o "${WORK_DIR}/no_proc.utf16le" "${EXAMPLES_DIR}/vendor_rows.eucjp")
  file(SHA256 "${WORK_DIR}/no_proc.utf16le" got)
  if(NOT got STREQUAL want)
    message(FATAL_ERROR "the installed icvconv without /proc converted vendor_rows.eucjp differently")
  endif()
else()
  message(STATUS "SKIPPED the installed icvconv without /proc (needs root and a private mount namespace)")
endif()

# A copy of the installed tree uses its own module, and without it fails
# naming only its own directory: never the original tree's or the build's.
set(moved "${WORK_DIR}/moved")
file(COPY "${prefix}/" DESTINATION "${moved}")
set(moved_module_dir "${moved}/${MODULE_INSTALL_DIR}")
run(${no_module_env} "${moved}/${BIN_DIR}/icvconv" --version)
expect_in("${run_output}" "module: ${moved_module_dir}/wchar_t-eucJP_TO_UTF-16LE.so" "moved icvconv --version")
file(REMOVE "${moved_module_dir}/wchar_t-eucJP_TO_UTF-16LE.so")
execute_process(COMMAND ${no_module_env} "${moved}/${BIN_DIR}/icvconv" "${EXAMPLES_DIR}/vendor_rows.eucjp"
  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT rc EQUAL 2)
  message(FATAL_ERROR "icvconv without its tree's module exited ${rc}:\n${err}")
endif()
expect_in("${err}" "no module found (searched: ${moved_module_dir}); name its directory with --module-dir=DIR or WUK_ICONV_MODULE_DIR=DIR"
  "icvconv without its tree's module")
message(STATUS "installed tree at ${prefix} works")
file(REMOVE_RECURSE "${WORK_DIR}")
