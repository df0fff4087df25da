# The suite loads Kavorel.dll like a host and drives it through its exports only: the
# library's state is the DLL's, never a copy compiled into the suite.
target_link_libraries(${target} PRIVATE user32 gdi32)
include(${CMAKE_SOURCE_DIR}/tests/support/support.cmake)
