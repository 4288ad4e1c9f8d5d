# Sites of addresses, the host object's scope and the watch for navigations
# the browser's own document makes: no engine, no display.
# Each platform reads addresses with its own parser and suffix list.
if(WIN32)
  add_library(launcher_site STATIC
    ${CMAKE_CURRENT_LIST_DIR}/site.cpp
    ${CMAKE_CURRENT_LIST_DIR}/siteof_win32.cpp
    ${CMAKE_CURRENT_LIST_DIR}/navigationwatch.cpp
  )
  set_target_properties(launcher_site PROPERTIES UNITY_BUILD OFF)
  target_link_libraries(launcher_site PUBLIC launcher_webaddress fw_base urlmon oleaut32)
else()
  add_library(launcher_site STATIC
    ${CMAKE_CURRENT_LIST_DIR}/site.cpp
    ${CMAKE_CURRENT_LIST_DIR}/siteof.cpp
    ${CMAKE_CURRENT_LIST_DIR}/navigationwatch.cpp
  )
  target_link_libraries(launcher_site PUBLIC launcher_webaddress PkgConfig::SOUP3)
endif()
target_include_directories(launcher_site PUBLIC ${PROJECT_SOURCE_DIR})

# The embedded browser and page script access: CWebBrowser's shared rules
# and CWebPage, plus the engine backend of the platform, which defines
# CWebBrowser::Engine and the engine's half of CWebBrowser.
set(browser_sources
  ${CMAKE_CURRENT_LIST_DIR}/webbrowser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/webpage.cpp
)
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  # WebKitGTK: the view, the window.external bridge, web data, the error page.
  list(APPEND browser_sources
    ${CMAKE_CURRENT_LIST_DIR}/webkit/webkitbrowser.cpp
    ${CMAKE_CURRENT_LIST_DIR}/webkit/webdata.cpp
    ${CMAKE_CURRENT_LIST_DIR}/webkit/hostscript.cpp
    ${CMAKE_CURRENT_LIST_DIR}/webkit/loadrecovery.cpp
    ${CMAKE_CURRENT_LIST_DIR}/webkit/webhost.cpp
    ${CMAKE_CURRENT_LIST_DIR}/webkit/webscript.cpp
  )
  set(browser_engine PkgConfig::WEBKIT)
elseif(WIN32)
  # The system's web browser control (ui/mshtml/mshtml.cmake).
  list(APPEND browser_sources ${CMAKE_CURRENT_LIST_DIR}/mshtml/mshtmlbrowser.cpp)
  set(browser_engine launcher_mshtml)
else()
  message(FATAL_ERROR "no browser engine backend for ${CMAKE_SYSTEM_NAME}")
endif()
add_library(launcher_browser STATIC ${browser_sources})
if(WIN32)
  set_target_properties(launcher_browser PROPERTIES UNITY_BUILD OFF)
endif()
target_include_directories(launcher_browser PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(launcher_browser PUBLIC fw launcher_hostrequest launcher_errorpage launcher_site ${browser_engine})
