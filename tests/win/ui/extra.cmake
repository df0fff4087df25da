# The framework is compiled into the suite itself (it is Windows code of the library, not
# of kv_core); the resource tests load Kavorel.dll from beside the suite.
file(GLOB kv_ui_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/ui/*.cpp)
target_sources(${target} PRIVATE ${kv_ui_sources})
target_link_libraries(${target} PRIVATE comctl32 gdi32 user32)
# The window procedures run under the guard of foreign calls (ui/WindowGuard.h).
target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/engine/SehGuard.cpp)
