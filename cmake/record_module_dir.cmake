# Run by the install step: writes the module directory under the prefix
# being installed to into what was just installed, in place of the one it
# was built with, so that it finds the module of the tree it was installed
# with, whatever --prefix was given. Either of:
# - WUK_RECORD_ARCHIVE, the installed libicv_host.a, so that icv_host_load
#   with no directory finds it, with WUK_RECORD_C_COMPILER,
#   WUK_RECORD_C_FLAGS (a list), WUK_RECORD_AR and WUK_RECORD_MEMBER (the
#   object's name in the archive);
# - WUK_RECORD_PROGRAM, the installed icvconv, for when it cannot find its
#   own location: the path and a NUL written over the record of
#   WUK_RECORD_SIZE bytes that follows WUK_RECORD_MARKER in the binary.
# Set by the caller too: WUK_RECORD_MODULE_DIR, WUK_RECORD_WORK_DIR. The
# paths of the module directory and of the file are relative to the prefix,
# or absolute.
function(wuk_under_prefix path out)
  if(IS_ABSOLUTE "${path}")
    set(${out} "${path}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${path}" PARENT_SCOPE)
  endif()
endfunction()

# Where a file installed at path lies now: DESTDIR stages the tree, and the
# path recorded is the one it will have.
function(wuk_staged path out)
  wuk_under_prefix("${path}" full)
  set(${out} "$ENV{DESTDIR}${full}" PARENT_SCOPE)
endfunction()

wuk_under_prefix("${WUK_RECORD_MODULE_DIR}" module_dir)
if(module_dir MATCHES "[\n\r]")
  message(FATAL_ERROR "the module directory ${module_dir} holds a line break")
endif()

if(DEFINED WUK_RECORD_PROGRAM)
  wuk_staged("${WUK_RECORD_PROGRAM}" program)
  file(READ "${program}" hex HEX)
  string(HEX "${WUK_RECORD_MARKER}" marker)
  string(FIND "${hex}" "${marker}" at)
  string(FIND "${hex}" "${marker}" last REVERSE)
  string(LENGTH "${module_dir}" length)
  math(EXPR odd "${at} % 2")
  if(at LESS 0 OR NOT at EQUAL last OR odd)
    message(FATAL_ERROR "${program} holds no single record of the module directory")
  endif()
  if(NOT length LESS WUK_RECORD_SIZE)
    message(FATAL_ERROR "the module directory ${module_dir} is too long to record")
  endif()
  string(LENGTH "${WUK_RECORD_MARKER}" marker_length)
  math(EXPR offset "${at} / 2 + ${marker_length}")
  file(MAKE_DIRECTORY "${WUK_RECORD_WORK_DIR}")
  file(WRITE "${WUK_RECORD_WORK_DIR}/module_dir" "${module_dir}")
  # Zeros over the whole record, then the path: written in place.
  foreach(source /dev/zero "${WUK_RECORD_WORK_DIR}/module_dir")
    set(count "")
    if(source STREQUAL /dev/zero)
      set(count count=${WUK_RECORD_SIZE})
    endif()
    execute_process(COMMAND dd if=${source} of=${program} bs=1 seek=${offset} ${count} conv=notrunc status=none
      RESULT_VARIABLE rc ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "cannot record the module directory in ${program}: ${err}")
    endif()
  endforeach()
  message(STATUS "Recorded the module directory ${module_dir} in ${program}")
  return()
endif()

wuk_staged("${WUK_RECORD_ARCHIVE}" archive)
string(REPLACE "\\" "\\\\" quoted "${module_dir}")
string(REPLACE "\"" "\\\"" quoted "${quoted}")
file(MAKE_DIRECTORY "${WUK_RECORD_WORK_DIR}")
set(source "${WUK_RECORD_WORK_DIR}/installed_module_dir.c")
file(WRITE "${source}" "const char icv_host_installed_module_dir[] = \"${quoted}\";\n")
set(object "${WUK_RECORD_WORK_DIR}/${WUK_RECORD_MEMBER}")
execute_process(COMMAND "${WUK_RECORD_C_COMPILER}" ${WUK_RECORD_C_FLAGS} -fPIC -c "${source}" -o "${object}"
  RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot compile the module directory for ${archive}: ${err}")
endif()
# "r" replaces the member of that name; "s" refreshes the symbol index.
execute_process(COMMAND "${WUK_RECORD_AR}" rs "${archive}" "${object}" RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot record the module directory in ${archive}: ${err}")
endif()
message(STATUS "Recorded the module directory ${module_dir} in ${archive}")
