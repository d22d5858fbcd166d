# velmor_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>])
# A GoogleTest executable registered with CTest. Tests see VELMOR_SOURCE_DIR
# (the repository root), VELMOR_BINARY_DIR and FIREBIRD (the build's own embedded-engine root,
# SuperClassic, made by platform/db) in their environment; the loopback server's variables
# (VELMOR_FB_SERVER, VELMOR_FB_PASSWORD, VELMOR_FB_DIR) pass through from scripts/test.
function(velmor_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "VELMOR_SOURCE_DIR=${PROJECT_SOURCE_DIR};VELMOR_BINARY_DIR=${PROJECT_BINARY_DIR};FIREBIRD=${PROJECT_BINARY_DIR}/fbroot"
    TIMEOUT 900)
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()
