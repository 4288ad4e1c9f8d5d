# Compiles every product header alone, in a translation unit of its own. Unity
# builds put several sources in one unit, so a header that forgets an include
# still builds there as long as an earlier source brought it in.
function(mc_header_check)
  set(folders platform platform/gtk core ui ui/webkit launcher game app package update tools)
  set(sources)
  foreach(folder IN LISTS folders)
    file(GLOB headers RELATIVE ${PROJECT_SOURCE_DIR} CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${folder}/*.h)
    foreach(header IN LISTS headers)
      string(MAKE_C_IDENTIFIER "${header}" name)
      set(source ${CMAKE_BINARY_DIR}/header-check/${name}.cpp)
      file(CONFIGURE OUTPUT ${source} CONTENT "#include \"${header}\"\n")
      list(APPEND sources ${source})
    endforeach()
  endforeach()
  add_library(header_check OBJECT ${sources})
  set_target_properties(header_check PROPERTIES UNITY_BUILD OFF)
  # Linked only for their include directories and compile definitions.
  target_link_libraries(header_check PRIVATE launcher_app clientpack_lib)
endfunction()
