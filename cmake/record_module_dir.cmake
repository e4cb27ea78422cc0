# Run by the install step: writes the module directory under the prefix
# being installed to into the installed libicv_host.a, in place of the one
# it was built with, so that icv_host_load with no directory finds the
# module of the tree it was installed with, whatever --prefix was given.
#
# Set by the caller: WUK_RECORD_C_COMPILER, WUK_RECORD_C_FLAGS (a list),
# WUK_RECORD_AR, WUK_RECORD_ARCHIVE and WUK_RECORD_MODULE_DIR (both
# relative to the prefix, or absolute), WUK_RECORD_MEMBER (the object's
# name in the archive), WUK_RECORD_WORK_DIR.
function(wuk_under_prefix path out)
  if(IS_ABSOLUTE "${path}")
    set(${out} "${path}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${path}" PARENT_SCOPE)
  endif()
endfunction()

wuk_under_prefix("${WUK_RECORD_MODULE_DIR}" module_dir)
wuk_under_prefix("${WUK_RECORD_ARCHIVE}" archive)
# DESTDIR stages the tree; the path recorded is the one it will have.
set(archive "$ENV{DESTDIR}${archive}")
if(module_dir MATCHES "[\n\r]")
  message(FATAL_ERROR "the module directory ${module_dir} holds a line break")
endif()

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
