# The system's web browser control hosted by hand (Windows): the control's
# container, events, window.external and the system state it keeps.
add_library(launcher_mshtml STATIC
  ${CMAKE_CURRENT_LIST_DIR}/browsercontrol.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clientsite.cpp
  ${CMAKE_CURRENT_LIST_DIR}/eventsink.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hostdispatch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/systemstate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/variant.cpp
)
# windows.h's macros stay in each source.
set_target_properties(launcher_mshtml PROPERTIES UNITY_BUILD OFF)
target_include_directories(launcher_mshtml PUBLIC ${PROJECT_SOURCE_DIR})
# All system DLLs; uuid is a static library of interface IDs.
target_link_libraries(launcher_mshtml PUBLIC fw launcher_hostrequest ole32 oleaut32 uuid wininet advapi32 comctl32)
