# Helpers shared by every folder.
#
#   quorvix_library(<target> [DEPS <targets...>] [EXCLUDE <subfolders...>])
#     A static library from every .cpp below the calling folder but the
#     excluded subfolders (built as targets of their own); headers are
#     included as "platform/rtl/...", "xml/..." and so on, from src/.
#
#   quorvix_test(<target> [DEPS <targets...>])
#     One GoogleTest binary from every .cpp below the calling folder,
#     registered with CTest under the target's name.

# The NFS-e corpus the benchmarks read by default; tests always use tests/corpus
# unless QUORVIX_CORPUS_DIR is set in their environment.
set(QUORVIX_CORPUS_DIR "${PROJECT_SOURCE_DIR}/tests/corpus" CACHE PATH "NFS-e corpus of the benchmarks")

function(quorvix_library target)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(folder IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${folder}/")
  endforeach()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${ARG_DEPS})
endfunction()

function(quorvix_test target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${target} ${sources})
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  add_test(NAME ${target} COMMAND ${target})
  set_tests_properties(${target} PROPERTIES
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    ENVIRONMENT "QUORVIX_SOURCE_DIR=${PROJECT_SOURCE_DIR};QUORVIX_TEST_TMP=${CMAKE_CURRENT_BINARY_DIR}/tmp")
endfunction()
