# Shared helpers for the project's targets.

get_filename_component(ZARN_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

if(WIN32)
  set(ZARN_PLATFORM win32)
else()
  set(ZARN_PLATFORM posix)
endif()

# Warnings and common flags for every target of ours.
function(zarn_target_defaults target)
  target_include_directories(${target} PUBLIC ${ZARN_ROOT})
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(ZARN_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# A static library over the .cpp files of one source folder (subfolders excluded:
# platform-specific code lives in platform/ and is added explicitly).
# Usage: zarn_folder_library(name DEPS dep...)
function(zarn_folder_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;SOURCES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(APPEND sources ${ARG_SOURCES})
  if(sources)
    add_library(${name} STATIC ${sources})
    zarn_target_defaults(${name})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${ZARN_ROOT})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# A test executable over the *_test.cpp files of one tests/ folder, registered with CTest.
# Usage: zarn_test_suite(name DEPS lib... LABELS label...)
# A suite's time limit is there to end a hang. Sanitizer builds, and Windows builds under wine, run
# several times slower, and a machine busy with other work slower again: the engine's suite took
# 362 s under ASan on a loaded machine, and over 600 s with three busy loops on every core.
if(ZARN_SANITIZER OR CMAKE_CROSSCOMPILING)
  set(ZARN_SUITE_TIMEOUT 3600)
else()
  set(ZARN_SUITE_TIMEOUT 600)
endif()

function(zarn_test_suite name)
  cmake_parse_arguments(ARG "" "" "DEPS;LABELS;SOURCES" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  list(APPEND sources ${ARG_SOURCES})
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  zarn_target_defaults(${name})
  target_link_libraries(${name} PRIVATE zarn_testkit ${ARG_DEPS})
  zarn_add_gtest(${name} "${ARG_LABELS}")
endfunction()

# Registers a GoogleTest binary. Cross builds run it through the emulator (wine).
function(zarn_add_gtest target labels)
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    add_test(NAME ${target} COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${target}>
             WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  else()
    add_test(NAME ${target} COMMAND ${target} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  set_tests_properties(${target} PROPERTIES LABELS "unit;${labels}" TIMEOUT ${ZARN_SUITE_TIMEOUT})
endfunction()

# A deliverable library that exports exactly the symbols of exports/<list>.map (Linux version
# script) or exports/<list>.def (Windows), with everything else hidden.
# Usage: zarn_deliverable_exports(target list)
function(zarn_deliverable_exports target list)
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  if(WIN32)
    target_sources(${target} PRIVATE ${ZARN_ROOT}/exports/${list}.def)
  else()
    target_link_options(${target} PRIVATE -Wl,--version-script=${ZARN_ROOT}/exports/${list}.map)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${ZARN_ROOT}/exports/${list}.map)
    if(NOT ZARN_SANITIZER)
      target_link_options(${target} PRIVATE -Wl,--no-undefined)
    endif()
  endif()
  # The module's own source is its exports, the frames a host enters by name. ThreadSanitizer's
  # function-exit hook would give each of them a cleanup, and a host's asynchronous cancellation
  # landing beside it would end the process (core/host_entry.h): built without it.
  if(ZARN_SANITIZER STREQUAL "thread")
    target_compile_options(${target} PRIVATE -fno-sanitize=thread)
  endif()
endfunction()
