# The framework is Windows code of the library, not of kv_core: the suite links the
# objects the library is built from; the resource tests load Kavorel.dll from beside the
# suite.
target_link_libraries(${target} PRIVATE kv_ui comctl32 gdi32 user32)
# The window procedures run under the guard of foreign calls (ui/WindowGuard.h).
target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/engine/SehGuard.cpp)
