# tavric_drop_own_subfolders(<list variable>)
# Drops from the list the files under any subfolder of the current folder
# that has a CMakeLists.txt of its own (it builds its own target).
function(tavric_drop_own_subfolders var)
  set(files ${${var}})
  file(GLOB_RECURSE sublists ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(sub IN LISTS sublists)
    get_filename_component(subdir ${sub} DIRECTORY)
    list(FILTER files EXCLUDE REGEX "^${subdir}/")
  endforeach()
  set(${var} ${files} PARENT_SCOPE)
endfunction()

# tavric_library(<folder> [DEPS <tavric folders or targets>...] [PRIVATE <targets>...])
# Builds src/<folder>/**/*.cpp (except *_main.cpp, which are executables) into
# the static library tavric_<folder>. Headers are included as "folder/file.h".
function(tavric_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX "_main\\.cpp$")
  # A subfolder with a CMakeLists.txt of its own is a library of its own.
  tavric_drop_own_subfolders(sources)
  if(sources)
    add_library(tavric_${name} STATIC ${sources})
    set(scope PUBLIC)
  else()
    add_library(tavric_${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(tavric_${name} ${scope} ${PROJECT_SOURCE_DIR}/src)
  set(deps)
  foreach(d IN LISTS ARG_DEPS)
    if(TARGET tavric_${d})
      list(APPEND deps tavric_${d})
    else()
      list(APPEND deps ${d})
    endif()
  endforeach()
  if(deps)
    target_link_libraries(tavric_${name} ${scope} ${deps})
  endif()
  if(ARG_PRIVATE AND sources)
    target_link_libraries(tavric_${name} PRIVATE ${ARG_PRIVATE})
  endif()
endfunction()

# Adds the listed subfolders of the current folder that have a CMakeLists.txt.
macro(tavric_subdirs)
  foreach(sub ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${sub}/CMakeLists.txt)
      add_subdirectory(${sub})
    endif()
  endforeach()
endmacro()

# tavric_test(<folder> LIBS <targets>...)
# Builds tests/<folder>/**/*_test.cpp into one GoogleTest executable per folder;
# a subfolder with a CMakeLists.txt of its own builds its own executable.
function(tavric_test name)
  cmake_parse_arguments(ARG "" "" "LIBS;LABELS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  tavric_drop_own_subfolders(sources)
  if(NOT sources)
    return()
  endif()
  add_executable(tavric_${name}_tests ${sources})
  target_link_libraries(tavric_${name}_tests PRIVATE ${ARG_LIBS} tavric_testkit GTest::gtest_main GTest::gmock)
  target_compile_definitions(tavric_${name}_tests PRIVATE
    TAVRIC_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    TAVRIC_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(tavric_${name}_tests
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${name};${ARG_LABELS}")
endfunction()

# tavric_embed_text(<target> <symbol> <file>)
# Makes <file> available to <target>'s sources as `#include "<symbol>.inc"`,
# a raw string constant named <symbol>, regenerated when the file changes.
function(tavric_embed_text target symbol file)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/embedded)
  set(out ${dir}/${symbol}.inc)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${file} -DOUT=${out} -DSYMBOL=${symbol} -P ${PROJECT_SOURCE_DIR}/cmake/embed_text.cmake
    DEPENDS ${file} ${PROJECT_SOURCE_DIR}/cmake/embed_text.cmake
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
  target_include_directories(${target} PRIVATE ${dir})
endfunction()
