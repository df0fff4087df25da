# The framework is Windows code of the library, not of kv_core: the suite links the
# objects the library is built from; the resource tests load Kavorel.dll from beside the
# suite.
target_link_libraries(${target} PRIVATE kv_ui comctl32 gdi32 user32)
