# The link recipe of the shared objects this project ships (the module and
# the gconv adapter): exactly the names of EXPORTS exported, bound within
# the object, unused sections dropped, libgcc linked in, every reference
# resolved at link time (except under sanitizers, whose runtime the loading
# program brings), and the relocations read-only once done.
function(wuk_shared_object target)
  cmake_parse_arguments(arg "" "EXPORTS;OUTPUT_NAME;OUTPUT_DIRECTORY" "" ${ARGN})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME "${arg_OUTPUT_NAME}"
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY "${arg_OUTPUT_DIRECTORY}"
    LINK_DEPENDS "${arg_EXPORTS}")
  target_link_options(${target} PRIVATE
    -static-libgcc
    -Wl,--gc-sections
    -Wl,--version-script=${arg_EXPORTS}
    -Wl,-Bsymbolic
    -Wl,--as-needed
    -Wl,-z,relro,-z,now)
  if(NOT WUK_SANITIZE)
    target_link_options(${target} PRIVATE -Wl,-z,defs)
  endif()
endfunction()
