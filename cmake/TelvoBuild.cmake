# Compiler settings and the two functions through which every library and test program is declared.

if(CMAKE_CXX_COMPILER_LAUNCHER STREQUAL "")
  unset(CMAKE_CXX_COMPILER_LAUNCHER)
endif()
find_program(TELVO_CCACHE ccache)
if(TELVO_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_CXX_COMPILER_LAUNCHER ${TELVO_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${TELVO_CCACHE})
endif()
find_program(TELVO_MOLD mold)
if(TELVO_MOLD)
  add_link_options(-fuse-ld=mold)
endif()

add_compile_options(-Wall -Wextra -Wpedantic)
if(TELVO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# telvo_library(NAME <name> [UI] SOURCES ... [PUBLIC ...] [PRIVATE ...])
# One library per folder. PUBLIC and PRIVATE name its dependencies. A UI library holds windows
# and is left out when TELVO_WITH_UI is off.
function(telvo_library)
  cmake_parse_arguments(TL "UI" "NAME" "SOURCES;PUBLIC;PRIVATE" ${ARGN})
  if(TL_UI AND NOT TELVO_WITH_UI)
    return()
  endif()
  add_library(${TL_NAME} STATIC ${TL_SOURCES})
  target_include_directories(${TL_NAME} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${TL_NAME} PUBLIC ${TL_PUBLIC} PRIVATE ${TL_PRIVATE})
  if(TL_UI)
    set_target_properties(${TL_NAME} PROPERTIES AUTOMOC ON)
  endif()
endfunction()

# telvo_test(NAME <name> [UI] SOURCES ... DEPENDS ...)
# A GoogleTest program registered with CTest, test by test. UI tests run on the offscreen platform.
function(telvo_test)
  cmake_parse_arguments(TT "UI" "NAME" "SOURCES;DEPENDS" ${ARGN})
  if(TT_UI AND NOT TELVO_WITH_UI)
    return()
  endif()
  add_executable(${TT_NAME} ${TT_SOURCES})
  target_link_libraries(${TT_NAME} PRIVATE ${TT_DEPENDS} testsupport GTest::gtest GTest::gtest_main)
  target_compile_definitions(${TT_NAME} PRIVATE
    TELVO_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
    TELVO_EXAMPLES="${PROJECT_SOURCE_DIR}/examples")
  if(TT_UI)
    set_target_properties(${TT_NAME} PROPERTIES AUTOMOC ON)
  endif()
  gtest_discover_tests(${TT_NAME} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
