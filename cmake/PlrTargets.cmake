# One helper per kind of target so every module is built with the same flags.

set(PLR_WARNINGS -Wall -Wextra -Wshadow -Wconversion -Wno-sign-conversion)

function(plr_apply_flags target)
  target_compile_options(${target} PRIVATE ${PLR_WARNINGS})
  if(PLR_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(PLR_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
                                             -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# plr_library(NAME <target> [STATIC] SOURCES ... [DEPS ...] [PUBLIC_DEPS ...])
# Headers are included as "platform/core/text.h" etc. from the repository root.
# Libraries are shared by default: the host program, libplrin.so and the sibling libraries must see
# one copy of the process-wide and per-thread values (shared values, record buffers, the prompter).
function(plr_library)
  cmake_parse_arguments(A "STATIC;SHARED" "NAME" "SOURCES;DEPS;PUBLIC_DEPS" ${ARGN})
  if(A_STATIC)
    add_library(${A_NAME} STATIC ${A_SOURCES})
  else()
    add_library(${A_NAME} SHARED ${A_SOURCES})
  endif()
  target_include_directories(${A_NAME} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${A_NAME} PUBLIC ${A_PUBLIC_DEPS} PRIVATE ${A_DEPS})
  plr_apply_flags(${A_NAME})
  if(PLR_SANITIZE)
    target_link_options(${A_NAME} INTERFACE -fsanitize=address,undefined)
  endif()
endfunction()

# plr_test(NAME <target> SOURCES ... DEPS ...): one GoogleTest executable registered with CTest.
function(plr_test)
  cmake_parse_arguments(A "" "NAME" "SOURCES;DEPS" ${ARGN})
  if(NOT PLR_BUILD_TESTS)
    return()
  endif()
  add_executable(${A_NAME} ${A_SOURCES})
  target_link_libraries(${A_NAME} PRIVATE ${A_DEPS} GTest::gtest GTest::gtest_main)
  target_include_directories(${A_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  plr_apply_flags(${A_NAME})
  add_test(NAME ${A_NAME} COMMAND ${A_NAME} --gtest_brief=1)
  set_tests_properties(${A_NAME} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;PLR_SOURCE_DIR=${PROJECT_SOURCE_DIR};PLR_BUILD_DIR=${PROJECT_BINARY_DIR}"
    TIMEOUT 600)
endfunction()

# plr_benchmark(NAME <target> SOURCES ... DEPS ...): a benchmark program in bench/ (never run by ctest).
function(plr_benchmark)
  cmake_parse_arguments(A "" "NAME" "SOURCES;DEPS" ${ARGN})
  add_executable(${A_NAME} ${A_SOURCES})
  target_link_libraries(${A_NAME} PRIVATE ${A_DEPS})
  target_include_directories(${A_NAME} PRIVATE ${PROJECT_SOURCE_DIR})
  plr_apply_flags(${A_NAME})
endfunction()
