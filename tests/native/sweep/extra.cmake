# The engines' scripted world of the engine suite.
target_link_libraries(${target} PRIVATE kvtest_engine_world)
