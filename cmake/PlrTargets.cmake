# One helper per kind of target so every module is built with the same flags:
#   plr_library      a library of the platform, the suite or the inventory library's code
#   plr_module       a library loaded at run time with dlopen (libplrin.so)
#   plr_executable   a program
#   plr_test         a GoogleTest program registered with CTest
#   plr_benchmark    a benchmark program (never run by ctest)
#   plr_fuzz_target  a fuzz entry point: its smoke test and (with PLR_FUZZ) its libFuzzer program
#   plr_embed_text   a text file compiled into a target as a string constant

set(PLR_WARNINGS -Wall -Wextra -Wshadow -Wconversion -Wsign-conversion)
set(PLR_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})
if(PLR_FUZZ AND NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "PLR_FUZZ needs clang with libFuzzer: configure with -DCMAKE_CXX_COMPILER=clang++")
endif()

# Fails the configuration when a helper was given an argument it does not know: a misspelt keyword
# (SOURCE for SOURCES) would otherwise be dropped without a word.
macro(plr_no_unparsed helper prefix)
  if(${prefix}_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "${helper}: unknown arguments: ${${prefix}_UNPARSED_ARGUMENTS}")
  endif()
endmacro()

# plr_apply_flags(<target> [NO_COVERAGE]): warnings, binding at load, sanitizers and, with PLR_FUZZ,
# libFuzzer's coverage. NO_COVERAGE leaves the coverage out of code no fuzz target runs (the tests).
function(plr_apply_flags target)
  target_compile_options(${target} PRIVATE ${PLR_WARNINGS})
  # Every symbol a target calls in another library is bound as it loads (with relro, its table of
  # them read-only from then on), not on its first call: a process's first report, PDF or window
  # otherwise paid hundreds of symbol lookups through every library of the process.
  target_link_options(${target} PRIVATE "LINKER:-z,now")
  if(PLR_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(PLR_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
                                             -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
  if(PLR_FUZZ AND NOT "${ARGV1}" STREQUAL "NO_COVERAGE")
    # Coverage for libFuzzer in every library the fuzz targets reach. The sanitizer runtime answers
    # its hooks in programs linked without the fuzzer (the tests of the same tree).
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
endfunction()

# plr_precompile(<target> [<header> ...]): with PLR_PRECOMPILE (the test command's tree), the target's
# sources are compiled with the standard library headers of cmake/pch/std.h and the given project
# headers (paths from the repository root) precompiled. Sources still include what they use.
function(plr_precompile target)
  if(NOT PLR_PRECOMPILE)
    return()
  endif()
  set(headers ${PLR_CMAKE_DIR}/pch/std.h)
  foreach(header ${ARGN})
    list(APPEND headers ${PROJECT_SOURCE_DIR}/${header})
  endforeach()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# plr_library(NAME <target> [STATIC [WHOLE_ARCHIVE]] [HIDDEN] SOURCES ... [DEPS ...] [PUBLIC_DEPS ...]
#             [PRECOMPILE <header> ...])
# Headers are included as "platform/core/text.h" etc. from the repository root.
# Libraries are shared by default: the host program, libplrin.so and the sibling libraries must see
# one copy of the process-wide and per-thread values (shared values, record buffers, the prompter).
# STATIC builds position-independent objects meant to be linked into a module or a test program.
# PRECOMPILE: project headers most of its sources include, precompiled with the standard library's
# (plr_precompile) when the library has four sources or more.
# HIDDEN compiles with hidden symbol visibility: only what is marked visibility("default") is
# exported from a shared object the code ends up in.
# WHOLE_ARCHIVE (with STATIC): the code goes into a static library <target>_code and <target> is an
# interface target that links every object of it, so registrars in files nothing refers to by name
# (procedure tables) are never dropped by the linker.
function(plr_library)
  cmake_parse_arguments(A "STATIC;SHARED;HIDDEN;WHOLE_ARCHIVE" "NAME" "SOURCES;DEPS;PUBLIC_DEPS;PRECOMPILE" ${ARGN})
  plr_no_unparsed(plr_library A)
  set(code ${A_NAME})
  if(A_WHOLE_ARCHIVE)
    if(NOT A_STATIC)
      message(FATAL_ERROR "plr_library(${A_NAME}): WHOLE_ARCHIVE needs STATIC")
    endif()
    set(code ${A_NAME}_code)
  endif()
  if(A_STATIC)
    add_library(${code} STATIC ${A_SOURCES})
    set_target_properties(${code} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  else()
    add_library(${code} SHARED ${A_SOURCES})
  endif()
  if(A_HIDDEN)
    set_target_properties(${code} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  endif()
  target_include_directories(${code} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${code} PUBLIC ${A_PUBLIC_DEPS} PRIVATE ${A_DEPS})
  plr_apply_flags(${code})
  list(LENGTH A_SOURCES count)
  if(count GREATER_EQUAL 4)
    plr_precompile(${code} ${A_PRECOMPILE})
  endif()
  if(PLR_SANITIZE)
    target_link_options(${code} INTERFACE -fsanitize=address,undefined)
  endif()
  if(A_WHOLE_ARCHIVE)
    add_library(${A_NAME} INTERFACE)
    target_link_libraries(${A_NAME} INTERFACE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${code}>")
  endif()
endfunction()

# plr_module(NAME <target> [OUTPUT_NAME <name>] EXPORTS <symbol> ... [SOURCES ...] DEPS ...)
# A shared object loaded with dlopen (lib<name>.so), made of its SOURCES and the libraries in DEPS
# (link a library's code whole: an interface target of plr_library(... WHOLE_ARCHIVE)). A version
# script makes every symbol but EXPORTS local, so the module's dynamic symbol table lists its entry
# points and nothing else.
function(plr_module)
  cmake_parse_arguments(A "" "NAME;OUTPUT_NAME" "EXPORTS;SOURCES;DEPS" ${ARGN})
  plr_no_unparsed(plr_module A)
  if(NOT A_SOURCES)
    set(A_SOURCES ${PLR_CMAKE_DIR}/module_anchor.cpp)
  endif()
  if(NOT A_OUTPUT_NAME)
    set(A_OUTPUT_NAME ${A_NAME})
  endif()
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${A_NAME}.map)
  list(JOIN A_EXPORTS "; " globals)
  file(GENERATE OUTPUT ${script} CONTENT "{\n  global: ${globals};\n  local: *;\n};\n")
  add_library(${A_NAME} MODULE ${A_SOURCES})
  set_target_properties(${A_NAME} PROPERTIES OUTPUT_NAME ${A_OUTPUT_NAME} LINK_DEPENDS ${script})
  target_include_directories(${A_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${A_NAME} PRIVATE ${A_DEPS})
  target_link_options(${A_NAME} PRIVATE "LINKER:--version-script=${script}")
  # Every symbol resolved at link time. Not with clang's sanitizers: their runtime is linked into the
  # program that loads the module, so its symbols stay open here (the gcc builds check the module).
  if(NOT (PLR_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "Clang"))
    target_link_options(${A_NAME} PRIVATE "LINKER:--no-undefined")
  endif()
  plr_apply_flags(${A_NAME})
  if(PLR_BUILD_TESTS)
    # The module's dynamic symbol table holds its entry points and nothing of ours besides.
    add_test(NAME ${A_NAME}_exports
      COMMAND ${CMAKE_COMMAND} -DLIB=$<TARGET_FILE:${A_NAME}> "-DEXPORTS=${A_EXPORTS}"
              -P ${PLR_CMAKE_DIR}/check_exports.cmake)
  endif()
endfunction()

# plr_executable(NAME <target> SOURCES ... DEPS ...): a program.
function(plr_executable)
  cmake_parse_arguments(A "" "NAME" "SOURCES;DEPS" ${ARGN})
  plr_no_unparsed(plr_executable A)
  add_executable(${A_NAME} ${A_SOURCES})
  target_link_libraries(${A_NAME} PRIVATE ${A_DEPS})
  target_include_directories(${A_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  plr_apply_flags(${A_NAME})
endfunction()

# Seconds a test program may run before CTest stops it; a hang fails fast instead of holding CI.
set(PLR_TEST_TIMEOUT 180 CACHE STRING "Seconds each test program may run")

# The user's settings folder of test programs (XDG_CONFIG_HOME): in the build tree, so that what
# the library keeps for its user (plrin.INI, the auto-entry file) is never written to the user's
# home or to the folder the tests run in.
set(PLR_TEST_CONFIG_HOME ${PROJECT_BINARY_DIR}/test-config)
file(MAKE_DIRECTORY ${PLR_TEST_CONFIG_HOME}/plrin)

# The throwaway PostgreSQL cluster of a test run (scripts/pg-test-cluster): the CTest fixture
# pg_cluster starts it before the first test program and removes it after the last, also when tests
# fail. Test programs find its connection string in the file PLR_TEST_PG_FILE names (the
# environment's PLR_TEST_PG, when set, names another server instead); with no cluster the file is
# missing and the PostgreSQL cases skip, except under CI=true, where the start fails the run.
# (The fixture's two tests are added in testing/CMakeLists.txt.)
set(PLR_TEST_PG_STATE ${PROJECT_BINARY_DIR}/pg-cluster)

# plr_test_pch(): the program plr_test_pch, made once, whose precompiled header (cmake/pch/test.h:
# the standard library and GoogleTest) every test program reuses under PLR_PRECOMPILE. A precompiled
# header must share the flags of the sources that use it: no fuzzer coverage, and position-independent
# code (-fPIC, which Qt asks of the test programs that link it) for all of them.
function(plr_test_pch)
  if(TARGET plr_test_pch)
    return()
  endif()
  add_executable(plr_test_pch ${PLR_CMAKE_DIR}/pch/test_anchor.cpp)
  target_link_libraries(plr_test_pch PRIVATE GTest::gtest GTest::gtest_main)
  target_include_directories(plr_test_pch PRIVATE ${PROJECT_SOURCE_DIR})
  plr_apply_flags(plr_test_pch NO_COVERAGE)
  target_compile_options(plr_test_pch PRIVATE -fPIC)
  target_precompile_headers(plr_test_pch PRIVATE ${PLR_CMAKE_DIR}/pch/test.h)
endfunction()

# plr_test(NAME <target> SOURCES ... DEPS ... [TIMEOUT <seconds>] [BACKENDS] [SHARDS <n>]): one
# GoogleTest executable registered with CTest; it runs with the test run's PostgreSQL cluster. SHARDS
# (a program of long cases, each its own processes): registered as <target>_1 .. <target>_<n>, each
# running every n-th case (GoogleTest's sharding), so they run in parallel with a time limit each. BACKENDS (suites
# over both backends, testing/company_fixture.h): the cases on PostgreSQL, whose names end in
# "PostgreSQL", run as the CTest test <target>_postgres of their own, so each part has its own time
# limit and the two run in parallel. Without PLR_DATA_POSTGRES on plr_data there are no such cases
# to run (they would skip), and <target>_postgres is not registered.
function(plr_test)
  cmake_parse_arguments(A "BACKENDS" "NAME;TIMEOUT;SHARDS" "SOURCES;DEPS" ${ARGN})
  plr_no_unparsed(plr_test A)
  if(NOT PLR_BUILD_TESTS)
    return()
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT ${PLR_TEST_TIMEOUT})
  endif()
  add_executable(${A_NAME} ${A_SOURCES})
  target_link_libraries(${A_NAME} PRIVATE ${A_DEPS} GTest::gtest GTest::gtest_main)
  target_include_directories(${A_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  plr_apply_flags(${A_NAME} NO_COVERAGE)
  if(PLR_PRECOMPILE)
    plr_test_pch()
    target_precompile_headers(${A_NAME} REUSE_FROM plr_test_pch)
    target_compile_options(${A_NAME} PRIVATE -fPIC)
  endif()
  # Sources named by several test programs (fixtures) are compiled once: see plr_share_test_sources.
  foreach(source ${A_SOURCES})
    get_filename_component(path ${source} ABSOLUTE)
    string(MD5 id "${path}")
    set_property(GLOBAL APPEND PROPERTY PLR_TEST_SOURCES ${path})
    set_property(GLOBAL APPEND PROPERTY PLR_TEST_USERS_${id} ${A_NAME})
  endforeach()
  set(tests ${A_NAME})
  if(A_BACKENDS)
    add_test(NAME ${A_NAME} COMMAND ${A_NAME} --gtest_brief=1 --gtest_filter=-*PostgreSQL)
    get_target_property(data_definitions plr_data INTERFACE_COMPILE_DEFINITIONS)
    if(data_definitions MATCHES "PLR_DATA_POSTGRES")
      add_test(NAME ${A_NAME}_postgres COMMAND ${A_NAME} --gtest_brief=1 --gtest_filter=*PostgreSQL)
      list(APPEND tests ${A_NAME}_postgres)
    endif()
  elseif(A_SHARDS)
    set(tests "")
    foreach(shard RANGE 1 ${A_SHARDS})
      add_test(NAME ${A_NAME}_${shard} COMMAND ${A_NAME} --gtest_brief=1)
      list(APPEND tests ${A_NAME}_${shard})
    endforeach()
  else()
    add_test(NAME ${A_NAME} COMMAND ${A_NAME} --gtest_brief=1)
  endif()
  set_tests_properties(${tests} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;PLR_SOURCE_DIR=${PROJECT_SOURCE_DIR};PLR_BUILD_DIR=${PROJECT_BINARY_DIR};XDG_CONFIG_HOME=${PLR_TEST_CONFIG_HOME};PLR_TEST_PG_FILE=${PLR_TEST_PG_STATE}/conninfo"
    FIXTURES_REQUIRED pg_cluster
    TIMEOUT ${A_TIMEOUT})
  if(A_SHARDS)
    foreach(shard RANGE 1 ${A_SHARDS})
      math(EXPR index "${shard} - 1")
      set_property(TEST ${A_NAME}_${shard} APPEND PROPERTY ENVIRONMENT
                   "GTEST_TOTAL_SHARDS=${A_SHARDS};GTEST_SHARD_INDEX=${index}")
    endforeach()
  endif()
  # The server's cases wait on a server process that shares the machine's cores with the other
  # test programs, so their time limit allows for it.
  if(TEST ${A_NAME}_postgres)
    math(EXPR server_timeout "${A_TIMEOUT} * 2")
    set_tests_properties(${A_NAME}_postgres PROPERTIES TIMEOUT ${server_timeout})
  endif()
endfunction()

# plr_share_test_sources(): called once every test program is declared (the end of the root
# CMakeLists.txt). A source that several test programs compile with the same options, definitions,
# include folders and libraries (a fixture shared by the tests of a subsystem) becomes one object
# library, plr_test_shared_<n>, that those programs link instead of compiling it each.
function(plr_share_test_sources)
  get_property(sources GLOBAL PROPERTY PLR_TEST_SOURCES)
  if(NOT sources)
    return()
  endif()
  list(REMOVE_DUPLICATES sources)
  set(n 0)
  foreach(path ${sources})
    string(MD5 id "${path}")
    get_property(users GLOBAL PROPERTY PLR_TEST_USERS_${id})
    list(REMOVE_DUPLICATES users)
    list(LENGTH users count)
    if(count LESS 2)
      continue()
    endif()
    # The programs that compile the source alike, grouped by what its compile line is made of.
    set(keys "")
    foreach(user ${users})
      set(made "")
      foreach(property COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FEATURES INCLUDE_DIRECTORIES LINK_LIBRARIES
                       PRECOMPILE_HEADERS PRECOMPILE_HEADERS_REUSE_FROM CXX_STANDARD POSITION_INDEPENDENT_CODE)
        get_target_property(value ${user} ${property})
        string(APPEND made "${property}=${value};")
      endforeach()
      string(MD5 key "${made}")
      list(APPEND keys ${key})
      list(APPEND group_${key} ${user})
    endforeach()
    list(REMOVE_DUPLICATES keys)
    foreach(key ${keys})
      list(LENGTH group_${key} count)
      # Libraries found in a folder of their own (Qt6::Test) cannot be linked from here: such a
      # group keeps compiling the source in each program.
      list(GET group_${key} 0 first)
      get_target_property(libraries ${first} LINK_LIBRARIES)
      foreach(library ${libraries})
        if(library MATCHES "::" AND NOT TARGET ${library})
          set(count 0)
        endif()
      endforeach()
      if(count GREATER_EQUAL 2)
        math(EXPR n "${n} + 1")
        set(shared plr_test_shared_${n})
        add_library(${shared} OBJECT ${path})
        foreach(property COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FEATURES INCLUDE_DIRECTORIES
                         PRECOMPILE_HEADERS_REUSE_FROM CXX_STANDARD POSITION_INDEPENDENT_CODE)
          get_target_property(value ${first} ${property})
          if(value)
            set_property(TARGET ${shared} PROPERTY ${property} "${value}")
          endif()
        endforeach()
        target_link_libraries(${shared} PRIVATE ${libraries})
        foreach(user ${group_${key}})
          get_target_property(user_sources ${user} SOURCES)
          get_target_property(user_dir ${user} SOURCE_DIR)
          set(kept "")
          foreach(source ${user_sources})
            get_filename_component(source_path ${source} ABSOLUTE BASE_DIR ${user_dir})
            if(NOT source_path STREQUAL path)
              list(APPEND kept ${source})
            endif()
          endforeach()
          set_property(TARGET ${user} PROPERTY SOURCES ${kept})
          target_link_libraries(${user} PRIVATE ${shared})
        endforeach()
      endif()
      unset(group_${key})
    endforeach()
  endforeach()
endfunction()

# plr_benchmark(NAME <target> SOURCES ... DEPS ...): a benchmark program in bench/ (never run by ctest).
function(plr_benchmark)
  plr_executable(${ARGN})
endfunction()

# plr_fuzz_target(NAME <name> SOURCES ... DEPS ...): one fuzz entry point, in two programs.
#   fuzz_smoke_<name>  (with the tests) the test of the same name: a short, repeatable run over the
#                      seeds of fuzz/seeds/<name>/ and random mutations of them, in every test run;
#   plr_fuzz_<name>    (with PLR_FUZZ, clang) the libFuzzer program, sanitizers added when
#                      PLR_SANITIZE is on.
# With both on, one tree builds the sources once for both: the two programs link the same objects.
function(plr_fuzz_target)
  cmake_parse_arguments(A "" "NAME" "SOURCES;DEPS" ${ARGN})
  plr_no_unparsed(plr_fuzz_target A)
  if(NOT PLR_FUZZ AND NOT PLR_BUILD_TESTS)
    return()
  endif()
  set(objects plr_fuzz_${A_NAME}_objects)
  add_library(${objects} OBJECT ${A_SOURCES})
  target_link_libraries(${objects} PUBLIC ${A_DEPS})
  target_include_directories(${objects} PRIVATE ${PROJECT_SOURCE_DIR})
  plr_apply_flags(${objects})
  if(PLR_BUILD_TESTS)
    set(target fuzz_smoke_${A_NAME})
    add_executable(${target} ${PROJECT_SOURCE_DIR}/fuzz/smoke_main.cpp)
    target_link_libraries(${target} PRIVATE ${objects})
    plr_apply_flags(${target} NO_COVERAGE)
    add_test(NAME ${target} COMMAND ${target} ${PROJECT_SOURCE_DIR}/fuzz/seeds/${A_NAME})
    set_tests_properties(${target} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT ${PLR_TEST_TIMEOUT})
  endif()
  if(PLR_FUZZ)
    set(target plr_fuzz_${A_NAME})
    add_executable(${target} $<TARGET_OBJECTS:${objects}>)
    target_link_libraries(${target} PRIVATE ${A_DEPS})
    plr_apply_flags(${target})
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  endif()
endfunction()

# plr_embed_text(<out-var> INPUT <file> NAMESPACE <ns> (FUNCTION <name> | CONSTANT <name>))
# Generates a C++ source holding the text of <file> and appends its path to <out-var>:
#   FUNCTION: std::string_view <ns>::<name>()
#   CONSTANT: extern const char* const <ns>::<name>
# The source is regenerated when the file changes (window and report definitions compiled in).
function(plr_embed_text out_var)
  cmake_parse_arguments(A "" "INPUT;NAMESPACE;FUNCTION;CONSTANT" "" ${ARGN})
  plr_no_unparsed(plr_embed_text A)
  if(A_FUNCTION)
    set(form FUNCTION)
    set(symbol ${A_FUNCTION})
  elseif(A_CONSTANT)
    set(form CONSTANT)
    set(symbol ${A_CONSTANT})
  else()
    message(FATAL_ERROR "plr_embed_text(${A_INPUT}): give FUNCTION or CONSTANT")
  endif()
  get_filename_component(base ${A_INPUT} NAME)
  string(MAKE_C_IDENTIFIER "${base}" id)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/embedded_${id}.cpp)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${A_INPUT} -DOUTPUT=${output} -DFORM=${form} -DSYMBOL=${symbol}
            -DNAMESPACE=${A_NAMESPACE} -P ${PLR_CMAKE_DIR}/embed_text.cmake
    DEPENDS ${A_INPUT} ${PLR_CMAKE_DIR}/embed_text.cmake
    COMMENT "Embedding ${base}")
  set(${out_var} ${${out_var}} ${output} PARENT_SCOPE)
endfunction()

# plr_windowless(TARGET <static library> FOLDER <dir> ALLOW <prefix> ... [FORBID <target> ...])
# Keeps a layer free of windows by the build, not by habit:
#   - every header and source under FOLDER (tests/ folders aside) may include only the project headers
#     whose path starts with one of the ALLOW prefixes, and no Qt header; checked before the target
#     builds (cmake/check_includes.cmake), so a stray include fails the build with its file and line;
#   - the target's link closure may not reach a FORBID target (default: the window, report, kit and
#     Qt libraries); checked when CMake configures;
#   - <target>_windowless links every object of the target into a module with --no-undefined against
#     its own dependencies alone, so a call into a library it does not link fails the build.
function(plr_windowless)
  cmake_parse_arguments(A "" "TARGET;FOLDER" "ALLOW;FORBID" ${ARGN})
  plr_no_unparsed(plr_windowless A)
  if(NOT A_FORBID)
    set(A_FORBID plr_ui plr_ui_qt plr_report plr_report_render plr_report_ui plr_report_runtime
                 plr_report_designer plr_kits plr_siblings plr_siblings_qt plr_plrdata_classlib
                 Qt6::Widgets Qt6::Gui Qt6::PrintSupport)
  endif()
  # The link closure, walked through linked and interface libraries.
  set(seen "")
  set(queue ${A_TARGET})
  while(queue)
    list(POP_FRONT queue current)
    if(current IN_LIST seen OR NOT TARGET ${current})
      continue()
    endif()
    list(APPEND seen ${current})
    if(current IN_LIST A_FORBID)
      message(FATAL_ERROR "${A_TARGET} must not link ${current}: it is a windowless layer")
    endif()
    set(next "")
    get_target_property(type ${current} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(linked ${current} LINK_LIBRARIES)
      if(linked)
        list(APPEND next ${linked})
      endif()
    endif()
    get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(APPEND next ${interface})
    endif()
    foreach(item ${next})
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
      string(REGEX REPLACE "^\\$<LINK_LIBRARY:[A-Z_]+,(.*)>$" "\\1" item "${item}")
      if(NOT item MATCHES "^\\$<|^::@")
        list(APPEND queue ${item})
      endif()
    endforeach()
  endwhile()
  # Includes, checked before the target compiles.
  file(GLOB_RECURSE files CONFIGURE_DEPENDS ${A_FOLDER}/*.h ${A_FOLDER}/*.cpp)
  list(FILTER files EXCLUDE REGEX "/tests/")
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${A_TARGET}_includes.stamp)
  list(JOIN A_ALLOW "," allow)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DFOLDER=${A_FOLDER} -DALLOW=${allow} -DSTAMP=${stamp}
            -P ${PLR_CMAKE_DIR}/check_includes.cmake
    DEPENDS ${files} ${PLR_CMAKE_DIR}/check_includes.cmake
    COMMENT "Checking that ${A_TARGET} includes no window header")
  add_custom_target(${A_TARGET}_includes DEPENDS ${stamp})
  add_dependencies(${A_TARGET} ${A_TARGET}_includes)
  # Symbols: the whole library in a module that must resolve everything from its own dependencies.
  add_library(${A_TARGET}_windowless MODULE ${PLR_CMAKE_DIR}/module_anchor.cpp)
  target_link_libraries(${A_TARGET}_windowless PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${A_TARGET}>")
  target_link_options(${A_TARGET}_windowless PRIVATE "LINKER:--no-undefined")
  plr_apply_flags(${A_TARGET}_windowless)
  if(PLR_SANITIZE AND CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # clang's sanitizer runtime is linked into programs; this module, never loaded, takes the shared
    # one so that its symbols resolve and only a call into a forbidden library is left open.
    target_link_options(${A_TARGET}_windowless PRIVATE -shared-libasan)
  endif()
endfunction()
