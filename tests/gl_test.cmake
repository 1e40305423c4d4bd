# qz_add_gl_test(<name> SOURCES <files...> LIBS <libs...> [OWN_DISPLAY])
# As qz_add_test, for tests that open an OpenGL context: software rendering for repeatable
# pixels, and the driver's own leaks (lsan.supp) kept out of the sanitizer report. OWN_DISPLAY:
# the program's tests run as one test, in turn, on an X server of their own (tests that move the
# pointer, which the windows of tests running beside them would move too).
find_package(SDL2 REQUIRED)
find_package(OpenGL REQUIRED)
add_library(qz_test_gl_pch OBJECT pch.cpp)
target_link_libraries(qz_test_gl_pch PRIVATE GTest::gtest SDL2::SDL2 OpenGL::GL)
target_compile_options(qz_test_gl_pch PRIVATE -O0)
target_precompile_headers(qz_test_gl_pch PRIVATE ${QZ_TEST_PCH_HEADERS} <SDL.h>)
function(qz_add_gl_test name)
  cmake_parse_arguments(T "OWN_DISPLAY" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} qz_testsupport GTest::gtest GTest::gtest_main
                        SDL2::SDL2 OpenGL::GL)
  qz_test_build_flags(${name} qz_test_gl_pch)
  qz_install_shader_library(${name})
  set(lsan "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0")
  if(T_OWN_DISPLAY)
    add_test(NAME ${name} COMMAND bash ${PROJECT_SOURCE_DIR}/tests/own_display.sh $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${lsan};LIBGL_ALWAYS_SOFTWARE=1" LABELS gl)
    return()
  endif()
  # Each property takes one entry: a list would be split by the test discovery.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT ${QZ_TEST_LIST_TIMEOUT}
    PROPERTIES
      ENVIRONMENT "${lsan}"
      ENVIRONMENT_MODIFICATION "LIBGL_ALWAYS_SOFTWARE=set:1"
      LABELS gl)
endfunction()
