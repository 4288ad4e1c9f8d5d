# mc_lazy_bind(TARGET GROUPS SONAME:PACKAGE=PREFIX[,PREFIX...]... FROM LIBRARY...
#              [UNCHECKED SONAME...])
#
# Binds the functions that the static LIBRARYs call from each SONAME on
# their first call instead of at exec: TARGET gets a generated stub per
# function (cmake/lazystubs.py) and the resolver (app/lazylibraries.cpp),
# and is linked with --as-needed so that it does not name those libraries.
# Each name is checked against the installed library when the stubs are
# made (an UNCHECKED library is not looked up: tests of a missing one);
# PACKAGE is the Debian package named when the library is missing.
# x86-64 only; the caller checks MC_LAZY_SUPPORTED.
set(MC_LAZY_SUPPORTED OFF)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
  set(MC_LAZY_SUPPORTED ON)
  enable_language(ASM)
endif()

function(mc_lazy_bind target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "GROUPS;FROM;UNCHECKED")
  set(stubs ${CMAKE_CURRENT_BINARY_DIR}/${target}-lazystubs.S)
  set(group_args)
  foreach(group ${arg_GROUPS})
    list(APPEND group_args --group ${group})
  endforeach()
  foreach(soname ${arg_UNCHECKED})
    list(APPEND group_args --unchecked ${soname})
  endforeach()
  set(archives)
  foreach(library ${arg_FROM})
    list(APPEND archives $<TARGET_FILE:${library}>)
  endforeach()
  add_custom_command(
    OUTPUT ${stubs}
    COMMAND python3 ${PROJECT_SOURCE_DIR}/cmake/lazystubs.py ${stubs} ${group_args}
            --libdir ${CMAKE_LIBRARY_OUTPUT_DIRECTORY} ${archives}
    DEPENDS ${arg_FROM} ${PROJECT_SOURCE_DIR}/cmake/lazystubs.py
    COMMENT "Functions bound on first use for ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/app/lazylibraries.cpp ${stubs})
  set_source_files_properties(${PROJECT_SOURCE_DIR}/app/lazylibraries.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  target_compile_definitions(${target} PRIVATE MC_LAZY_BOUND)
  target_link_options(${target} PRIVATE -Wl,--as-needed)
endfunction()
