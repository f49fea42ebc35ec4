# mode13_add_program(NAME SOURCE... [ASYNC FUNCTION...]): an executable NAME from the sources,
# a program on the emulated PC: its main() hands the program's own main to host::run
# (<mode13/run.h>), and it is linked with the host (the window, headless runs, capture) and
# the machine. Link the drawing libraries it stands on yourself (mode13::krogfx, mode13::kro,
# mode13::tline). For the browser, ASYNC names the program's functions besides its main()
# that call kbhit or getch (as C++ names, e.g. "my::(anonymous namespace)::wait_key()"):
# only those and the host's own path are instrumented for the page's yield.
# On an installed kit with its counted libraries, it also builds NAME-counted (once the
# directory's CMakeLists.txt is read, with the sources, options and libraries NAME has then):
# the same program whose own code and drawing libraries count their work, which NAME hands a
# run asking for counts (--counts, --record-counts) to. It is compiled with clang (found if the
# build's compiler is another); without clang there is none, and --counts says so.
# mode13_async_list(NAME HEAD FILE FUNCTION...): links the browser module NAME with only the
# path to the page's yield instrumented: the host's (the list in HEAD) and the program's own
# functions, written together to FILE (rewritten only when they change). The list holds for
# an optimised build, where the standard library's small wrappers on that path are inlined;
# a build without optimisation (no CMAKE_BUILD_TYPE, or Debug) calls them, so there every
# function is instrumented instead: slower, but it plays on the page.
function(mode13_async_list name head file)
  file(READ ${head} list)
  foreach(f ${ARGN})
    string(APPEND list "${f}\n")
  endforeach()
  file(GENERATE OUTPUT ${file} CONTENT "${list}")
  if(CMAKE_BUILD_TYPE MATCHES "^(Release|MinSizeRel|RelWithDebInfo)$")
    target_link_options(${name} PRIVATE -sASYNCIFY_ONLY=@${file})
    set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${file})
  endif()
endfunction()

# The installed kit's counted builds: clang in place of another compiler, or none.
if(MODE13_KIT_COUNTED AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  find_program(MODE13_COUNTED_CLANG NAMES ${MODE13_KIT_COUNTED_CLANG_NAMES})
  if(MODE13_COUNTED_CLANG)
    set(MODE13_COUNTED_COMPILE ${MODE13_KIT_COUNTED_LAUNCHER} ${MODE13_COUNTED_CLANG})
  else()
    set(MODE13_KIT_COUNTED OFF)
    message(STATUS "mode13: clang++ not found: no counted builds of the programs (--counts will say so)")
  endif()
elseif(DEFINED MODE13_KIT_COUNTED AND NOT MODE13_KIT_COUNTED)
  message(STATUS "mode13: this kit was built without its counted libraries: no counted builds of the programs "
                 "(--counts will say so)")
endif()

# NAME-counted from NAME as it stands: its sources, options and links, the drawing libraries'
# counted copies in place of theirs, the counting hooks and the counted build's flags.
function(_mode13_add_counted name)
  get_target_property(sources ${name} SOURCES)
  get_target_property(source_dir ${name} SOURCE_DIR)
  set(files)
  foreach(s ${sources})
    if(NOT IS_ABSOLUTE ${s} AND NOT s MATCHES "^\\$<")
      set(s ${source_dir}/${s})
    endif()
    list(APPEND files ${s})
  endforeach()
  add_executable(${name}-counted ${files})
  foreach(property INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FEATURES LINK_OPTIONS
                   LINK_DEPENDS CXX_STANDARD CXX_EXTENSIONS)
    get_target_property(value ${name} ${property})
    if(value)
      set_property(TARGET ${name}-counted PROPERTY ${property} "${value}")
    endif()
  endforeach()
  get_target_property(links ${name} LINK_LIBRARIES)
  set(counted_links)
  foreach(l ${links})
    if(l MATCHES "^mode13::(.+)$" AND CMAKE_MATCH_1 IN_LIST MODE13_KIT_COUNTED_LIBRARIES)
      set(l ${l}_counted)
    endif()
    list(APPEND counted_links ${l})
  endforeach()
  set_property(TARGET ${name}-counted PROPERTY LINK_LIBRARIES "${counted_links};mode13::counting_hooks")
  target_compile_options(${name}-counted PRIVATE ${MODE13_KIT_COUNTED_FLAGS})
  if(MODE13_COUNTED_COMPILE)
    set_target_properties(${name}-counted PROPERTIES CXX_COMPILER_LAUNCHER "${MODE13_COUNTED_COMPILE}")
  endif()
  add_dependencies(${name} ${name}-counted)
endfunction()

function(mode13_add_program name)
  cmake_parse_arguments(P "" "" "ASYNC" ${ARGN})
  if(NOT P_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "mode13_add_program(${name}): no sources")
  endif()
  add_executable(${name} ${P_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE mode13::host)
  if(MODE13_WINDOW_DIR)
    # Where the window module of this kit is, for a program that lives elsewhere: the host
    # looks there when there is none beside the program.
    set(where ${CMAKE_CURRENT_BINARY_DIR}/${name}_window_dir.cpp)
    file(GENERATE OUTPUT ${where}
         CONTENT "// Made by mode13_add_program: where the kit's window module is.\nextern \"C\" const char* mode13_window_dir() { return \"${MODE13_WINDOW_DIR}\"; }\n")
    target_sources(${name} PRIVATE ${where})
  endif()
  if(MODE13_ASYNC_HEAD)
    # The browser kit's list of the host's path to the yield, and the program's own.
    mode13_async_list(${name} ${MODE13_ASYNC_HEAD} ${CMAKE_CURRENT_BINARY_DIR}/${name}-async-path.txt ${P_ASYNC})
  endif()
  target_compile_features(${name} PRIVATE cxx_std_20)
  target_compile_options(${name} PRIVATE -Wall -Wextra)
  if(MODE13_KIT_COUNTED)
    # (A deferred call's arguments are read when it runs: the name goes in now.)
    cmake_language(EVAL CODE "cmake_language(DEFER CALL _mode13_add_counted [[${name}]])")
  endif()
endfunction()
