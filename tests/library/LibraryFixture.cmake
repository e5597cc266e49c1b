# The library fixture generator, shared by the library tests and the scan benchmark.
include_guard(GLOBAL)

add_library(vorla_library_fixture STATIC ${CMAKE_SOURCE_DIR}/tests/library/LibraryFixture.cpp)
target_include_directories(vorla_library_fixture PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(vorla_library_fixture PUBLIC vorla_core)
