# The suite loads Kavorel.dll like a host; the text lookup, the host link and the module
# state are also compiled in, so that they can be driven directly against the DLL's own
# resources and a fake host window of the suite. The module state tells the framework's
# font cache the language, so that file comes along.
target_sources(${target} PRIVATE
  ${CMAKE_SOURCE_DIR}/plugin/Texts.cpp
  ${CMAKE_SOURCE_DIR}/plugin/HostLink.cpp
  ${CMAKE_SOURCE_DIR}/plugin/ModuleState.cpp
  ${CMAKE_SOURCE_DIR}/ui/Fonts.cpp)
target_link_libraries(${target} PRIVATE user32 gdi32)
include(${CMAKE_SOURCE_DIR}/tests/support/support.cmake)
