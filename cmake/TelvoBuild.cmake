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
# scripts/test builds with -Werror: our code leaves no warning. Outside headers come in as SYSTEM
# (imported targets), so their warnings do not count.
option(TELVO_WERROR "Treat warnings as errors" OFF)
option(TELVO_UNITY_TESTS "Compile each test program's files in groups" ON)
option(TELVO_UNITY_UI "Compile each window library's files in groups" ON)
if(TELVO_WERROR)
  add_compile_options(-Werror)
endif()

if(TELVO_SANITIZE)
  # -g1 keeps the line tables the sanitizers' reports need and leaves out the descriptions of
  # types and variables, which cost a quarter of this tree's compile time.
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined
                      -g1)
  add_link_options(-fsanitize=address,undefined)
  # Every program of this build starts with the options and suppressions of cmake/sanitize/: the
  # engine's programs report leaks too; the windows' do not (Qt keeps caches and fonts to the end).
  foreach(Leaks 0 1)
    add_library(telvo_sanitize_defaults_${Leaks} OBJECT
                ${CMAKE_CURRENT_LIST_DIR}/sanitize/SanitizerDefaults.cpp)
    target_compile_definitions(telvo_sanitize_defaults_${Leaks} PRIVATE
      TELVO_SANITIZE_LEAKS=${Leaks} TELVO_SANITIZE_DIR="${CMAKE_CURRENT_LIST_DIR}/sanitize")
  endforeach()
endif()

# telvo_sanitize_defaults(<program> [UI]): the sanitizer options of a program of the project.
function(telvo_sanitize_defaults Target)
  cmake_parse_arguments(TS "UI" "" "" ${ARGN})
  if(NOT TELVO_SANITIZE)
    return()
  endif()
  if(TS_UI)
    target_link_libraries(${Target} PRIVATE telvo_sanitize_defaults_0)
  else()
    target_link_libraries(${Target} PRIVATE telvo_sanitize_defaults_1)
  endif()
endfunction()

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
    # A window library's files are compiled in groups as one unit each, sharing the Qt headers
    # they all include; the engine libraries are not, so that no helper of one file can ever
    # take the place of another's in the calculation.
    if(TELVO_UNITY_UI)
      set_target_properties(${TL_NAME} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    endif()
  endif()
  _telvo_record_layer(lib ${TL_NAME} "${CMAKE_CURRENT_SOURCE_DIR}" "${TL_PUBLIC}" "${TL_PRIVATE}")
endfunction()

# telvo_test(NAME <name> [UI [GL]] SOURCES ... DEPENDS ...)
# A GoogleTest program registered with CTest, test by test. UI tests run on the offscreen platform;
# GL tests (UI GL) run as one test under Xvfb.
function(telvo_test)
  cmake_parse_arguments(TT "UI;GL" "NAME" "SOURCES;DEPENDS" ${ARGN})
  if(TT_UI AND NOT TELVO_WITH_UI)
    return()
  endif()
  add_executable(${TT_NAME} ${TT_SOURCES})
  target_link_libraries(${TT_NAME} PRIVATE ${TT_DEPENDS} testsupport GTest::gtest GTest::gtest_main)
  if(TT_UI)
    telvo_sanitize_defaults(${TT_NAME} UI)
  else()
    telvo_sanitize_defaults(${TT_NAME})
  endif()
  target_compile_definitions(${TT_NAME} PRIVATE
    TELVO_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
    TELVO_EXAMPLES="${PROJECT_SOURCE_DIR}/examples")
  if(TT_UI)
    set_target_properties(${TT_NAME} PROPERTIES AUTOMOC ON)
  endif()
  # The test programs' own code is not what is measured or shipped: compiled without optimisation
  # it builds in half the time, while the libraries under test keep the build's optimisation.
  target_compile_options(${TT_NAME} PRIVATE -O0)
  # A test program's files are compiled in groups of eight as one unit each: they share the heavy
  # test, window and standard headers and the template code those instantiate, which makes the
  # test programs about three times cheaper to build. A file that cannot share its unit says so
  # with SKIP_UNITY_BUILD_INCLUSION.
  if(TELVO_UNITY_TESTS)
    set_target_properties(${TT_NAME} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    # GCC takes every file of a unit but the first for a header, and a test fixture of an
    # anonymous namespace in a header for a mistake: here it is none.
    target_compile_options(${TT_NAME} PRIVATE -Wno-subobject-linkage)
  endif()
  _telvo_record_layer(test ${TT_NAME} "${CMAKE_CURRENT_SOURCE_DIR}/tests" "" "${TT_DEPENDS};testsupport")
  if(TT_GL)
    # OpenGL windows need a display: the whole program runs once on a private Xvfb server, as
    # the group labelled gl.
    add_test(NAME ${TT_NAME} COMMAND xvfb-run -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:${TT_NAME}>)
    set_tests_properties(${TT_NAME} PROPERTIES LABELS gl ENVIRONMENT "QT_QPA_PLATFORM=xcb" RUN_SERIAL ON)
    return()
  endif()
  gtest_discover_tests(${TT_NAME} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()

# telvo_program(NAME <name> [UI] SOURCES ... DEPENDS ... [OUTPUT_DIRECTORY <dir>])
# A program of the project: a deliverable, a benchmark or a build tool. Its main stays short.
function(telvo_program)
  cmake_parse_arguments(TP "UI" "NAME;OUTPUT_DIRECTORY" "SOURCES;DEPENDS" ${ARGN})
  if(TP_UI AND NOT TELVO_WITH_UI)
    return()
  endif()
  add_executable(${TP_NAME} ${TP_SOURCES})
  target_link_libraries(${TP_NAME} PRIVATE ${TP_DEPENDS})
  if(TP_UI)
    set_target_properties(${TP_NAME} PROPERTIES AUTOMOC ON)
    telvo_sanitize_defaults(${TP_NAME} UI)
  else()
    telvo_sanitize_defaults(${TP_NAME})
  endif()
  if(TP_OUTPUT_DIRECTORY)
    set_target_properties(${TP_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${TP_OUTPUT_DIRECTORY})
  endif()
  _telvo_record_layer(program ${TP_NAME} "${CMAKE_CURRENT_SOURCE_DIR}" "" "${TP_DEPENDS}")
endfunction()

# The dependency graph as declared above, written to <build>/TelvoLayers.txt for the layer check
# (scripts/check-layers): one line a library or test program, "kind|name|folder|public|private".
function(_telvo_record_layer KIND NAME FOLDER PUBLIC PRIVATE)
  string(REPLACE ";" "," PUBLIC "${PUBLIC}")
  string(REPLACE ";" "," PRIVATE "${PRIVATE}")
  set_property(GLOBAL APPEND PROPERTY TELVO_LAYERS "${KIND}|${NAME}|${FOLDER}|${PUBLIC}|${PRIVATE}")
endfunction()

function(_telvo_write_layers)
  get_property(Lines GLOBAL PROPERTY TELVO_LAYERS)
  get_target_property(QtCoreIncludes Qt6::Core INTERFACE_INCLUDE_DIRECTORIES)
  set(Text "root|${PROJECT_SOURCE_DIR}\n")
  foreach(Dir IN LISTS QtCoreIncludes)
    if(Dir MATCHES "/QtCore$")
      get_filename_component(QtRoot "${Dir}" DIRECTORY)
      string(APPEND Text "qt|${QtRoot}\n")
    endif()
  endforeach()
  foreach(Line IN LISTS Lines)
    string(APPEND Text "${Line}\n")
  endforeach()
  file(WRITE "${CMAKE_BINARY_DIR}/TelvoLayers.txt.new" "${Text}")
  file(COPY_FILE "${CMAKE_BINARY_DIR}/TelvoLayers.txt.new" "${CMAKE_BINARY_DIR}/TelvoLayers.txt"
       ONLY_IF_DIFFERENT)
endfunction()
cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL _telvo_write_layers)
