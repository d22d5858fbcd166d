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

# velmor_fuzz(<name> SOURCES <files...> LIBS <targets...> CORPUS <dir> [RUNS <n>] [SECONDS <s>])
# A libFuzzer target, built only with -DVELMOR_FUZZ=ON and clang. Registered with CTest under
# the label "fuzz" as a bounded run over the kept corpus.
add_custom_target(velmor_fuzz_targets)
function(velmor_fuzz name)
  if(NOT VELMOR_FUZZ)
    return()
  endif()
  cmake_parse_arguments(F "" "CORPUS;RUNS;SECONDS" "SOURCES;LIBS" ${ARGN})
  if(NOT F_RUNS)
    set(F_RUNS 200000)
  endif()
  if(NOT F_SECONDS)
    set(F_SECONDS 60)
  endif()
  add_executable(${name} ${F_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  add_dependencies(velmor_fuzz_targets ${name})
  # New inputs go to the build's own folder; the kept corpus in the source tree is only read.
  set(found ${CMAKE_CURRENT_BINARY_DIR}/${name}_found)
  file(MAKE_DIRECTORY ${found} ${F_CORPUS})
  add_test(NAME ${name}
    COMMAND ${name} -runs=${F_RUNS} -max_total_time=${F_SECONDS} -max_len=8192 ${found} ${F_CORPUS})
  set_tests_properties(${name} PROPERTIES LABELS fuzz TIMEOUT 600
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1;UBSAN_OPTIONS=halt_on_error=1")
endfunction()

# velmor_check_every_folder_built()
# Stops the configuration when a folder of the source tree holds a CMakeLists.txt that no
# add_subdirectory reached: a module folder must be listed in VELMOR_MODULES. Called after the
# modules are added; with BUILD_TESTING only, as tests folders are added under it.
function(velmor_built_dirs dir out)
  get_property(subs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  set(all ${dir})
  foreach(sub ${subs})
    velmor_built_dirs(${sub} below)
    list(APPEND all ${below})
  endforeach()
  set(${out} ${all} PARENT_SCOPE)
endfunction()
function(velmor_check_every_folder_built)
  if(NOT BUILD_TESTING)
    return()
  endif()
  velmor_built_dirs(${PROJECT_SOURCE_DIR} built)
  file(GLOB_RECURSE lists RELATIVE ${PROJECT_SOURCE_DIR} */CMakeLists.txt)
  foreach(file ${lists})
    get_filename_component(dir ${PROJECT_SOURCE_DIR}/${file} DIRECTORY)
    if(NOT file MATCHES "^build" AND NOT dir IN_LIST built)
      message(FATAL_ERROR "${file} is not built: list its folder in VELMOR_MODULES")
    endif()
  endforeach()
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/VelmorEmbed.cmake)

# velmor_window_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>])
# A GoogleTest executable for windows: the test main of platform/ui (a QApplication), the
# offscreen platform (QT_QPA_PLATFORM=offscreen) and the environment of velmor_test. Grabs go
# to the build folder's "grabs", whatever the current folder.
function(velmor_window_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES} $<TARGET_OBJECTS:velmor_ui_test_main>)
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_link_libraries(${name} PRIVATE ${T_LIBS} velmor_ui_testing GTest::gtest Threads::Threads)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "VELMOR_SOURCE_DIR=${PROJECT_SOURCE_DIR};VELMOR_BINARY_DIR=${PROJECT_BINARY_DIR};FIREBIRD=${PROJECT_BINARY_DIR}/fbroot;QT_QPA_PLATFORM=offscreen"
    TIMEOUT 900)
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()
