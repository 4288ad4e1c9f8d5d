# Sites of addresses, the host object's scope and the watch for navigations
# the browser's own document makes: no engine, no display.
add_library(launcher_site STATIC
  ${CMAKE_CURRENT_LIST_DIR}/site.cpp
  ${CMAKE_CURRENT_LIST_DIR}/navigationwatch.cpp
)
target_include_directories(launcher_site PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(launcher_site PUBLIC launcher_webaddress PkgConfig::SOUP3)

# The embedded browser (WebKitGTK) and page script access: CWebBrowser, the
# page-to-host bridge, script values and CWebPage.
add_library(launcher_browser STATIC
  ${CMAKE_CURRENT_LIST_DIR}/webbrowser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/webdata.cpp
  ${CMAKE_CURRENT_LIST_DIR}/hostscript.cpp
  ${CMAKE_CURRENT_LIST_DIR}/loadrecovery.cpp
  ${CMAKE_CURRENT_LIST_DIR}/webhost.cpp
  ${CMAKE_CURRENT_LIST_DIR}/webscript.cpp
  ${CMAKE_CURRENT_LIST_DIR}/webpage.cpp
)
target_include_directories(launcher_browser PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(launcher_browser PUBLIC fw launcher_hostrequest launcher_errorpage launcher_site PkgConfig::WEBKIT)
