# The picture generator's drawing and encoding, tested on the bytes it writes.
target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/resources/gen/Pictures.cpp)
