# The counted builds: beside each program NAME an executable NAME-counted (in the browser
# build, the module NAME-counted.js), the same program whose own code and drawing
# libraries report every load and store, block copy and library call they make
# (platform/counted/hooks.cpp says how). The plain program hands a run that asks for counts
# (--counts, --record-counts) to it; the plain build itself is compiled as before.
#
# The instrumentation is clang's (sanitizer coverage's trace-loads and trace-stores, and
# -finstrument-functions); emscripten's compiler is clang. A native build made with another
# compiler compiles the counted variants' files with clang all the same, through a
# launcher (cmake/counted-compile) that puts clang in place of the build's compiler: the
# objects are of the same ABI and link with the rest. Without clang, or in a sanitizer or
# fuzzing build (whose runtimes clang's objects would not match), there are none.

set(MODE13_COUNTED_FLAGS
  # Every load and store, reported after optimisation, so that counts are of the loads
  # and stores that the compiled loops make.
  -fsanitize-coverage=func,trace-loads,trace-stores
  # A loop stays a loop of stores rather than becoming a call of memset or memcpy, and a
  # call stays a call ...
  -fno-builtin-memcpy -fno-builtin-memmove -fno-builtin-memset
  # ... which is counted by its length.
  "SHELL:-include ${PROJECT_SOURCE_DIR}/platform/counted/counted_calls.h"
  # Code whose fastest form stores a byte twice (overlapping pieces of a copy) takes the
  # form that stores it once, as its loop reads.
  -DMODE13_COUNTED_BUILD)
# The libraries' functions also report their calls (only their own: library_calls.h).
set(MODE13_COUNTED_LIBRARY_FLAGS -finstrument-functions
  "SHELL:-include ${PROJECT_SOURCE_DIR}/platform/counted/library_calls.h")

# The names clang is found by where the build's compiler is another (here and for a program
# on the installed kit).
set(MODE13_COUNTED_CLANG_NAMES clang++ clang++-16 clang++-15 clang++-14)
set(MODE13_COUNTED_LAUNCHER "")
if(MODE13_WEB)
  set(MODE13_COUNTED_DEFAULT ON)
elseif(MODE13_SANITIZE OR MODE13_TSAN OR MODE13_FUZZ)
  set(MODE13_COUNTED_DEFAULT OFF)
elseif(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(MODE13_COUNTED_DEFAULT ON)
else()
  find_program(MODE13_COUNTED_CLANG NAMES ${MODE13_COUNTED_CLANG_NAMES})
  if(MODE13_COUNTED_CLANG)
    set(MODE13_COUNTED_DEFAULT ON)
    set(MODE13_COUNTED_LAUNCHER ${PROJECT_SOURCE_DIR}/cmake/counted-compile ${MODE13_COUNTED_CLANG})
  else()
    set(MODE13_COUNTED_DEFAULT OFF)
    message(STATUS "clang++ not found: no counted builds of the programs (--counts will say so)")
  endif()
endif()
option(MODE13_COUNTED "Build the counted variant of every program (NAME-counted)" ${MODE13_COUNTED_DEFAULT})

# The counted copy of a static library, target_counted: the same sources, include
# directories and definitions, linked to the counted copies of what it links. kind is
# LIBRARY for a drawing library (its calls are counted) or PROGRAM for a program's code.
function(_mode13_counted_copy target kind)
  if(TARGET ${target}_counted)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  set(files)
  foreach(s ${sources})
    if(NOT IS_ABSOLUTE ${s})
      set(s ${source_dir}/${s})
    endif()
    list(APPEND files ${s})
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    add_executable(${target}-counted ${files})
    set(copy ${target}-counted)
  else()
    add_library(${target}_counted STATIC ${files})
    set(copy ${target}_counted)
  endif()
  foreach(property INCLUDE_DIRECTORIES INTERFACE_INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS
                   LINK_OPTIONS LINK_DEPENDS)
    get_target_property(value ${target} ${property})
    if(value)
      set_property(TARGET ${copy} PROPERTY ${property} "${value}")
    endif()
  endforeach()
  target_compile_options(${copy} PRIVATE ${MODE13_COUNTED_FLAGS})
  if(kind STREQUAL "LIBRARY")
    target_compile_options(${copy} PRIVATE ${MODE13_COUNTED_LIBRARY_FLAGS})
  endif()
  if(MODE13_COUNTED_LAUNCHER)
    set_target_properties(${copy} PROPERTIES CXX_COMPILER_LAUNCHER "${MODE13_COUNTED_LAUNCHER}")
  endif()
  # What it links: the drawing libraries and the programs' shared code as counted copies,
  # the machine and the host as they are. The program's own code goes before the libraries:
  # an inline function (of the standard library, say) that both compile is kept from the
  # first file linked, and the libraries' copy would count the program's calls of it as
  # library calls.
  get_target_property(links ${target} LINK_LIBRARIES)
  set(counted_links)
  set(program_links)
  foreach(l ${links})
    if(TARGET ${l})
      get_target_property(real ${l} ALIASED_TARGET)
      if(real)
        set(l ${real})
      endif()
    endif()
    if(l IN_LIST MODE13_COUNTED_LIBRARIES)
      _mode13_counted_copy(${l} LIBRARY)
      list(APPEND counted_links ${l}_counted)
    elseif(TARGET ${l} AND (l STREQUAL "texstart" OR l STREQUAL "datacheck" OR l MATCHES "_module$"))
      _mode13_counted_copy(${l} PROGRAM)
      list(APPEND program_links ${l}_counted)
    else()
      list(APPEND counted_links ${l})
    endif()
  endforeach()
  list(PREPEND counted_links ${program_links})
  # A static library's links are its interface too (as target_link_libraries PUBLIC sets).
  set_property(TARGET ${copy} PROPERTY LINK_LIBRARIES "${counted_links}")
  if(NOT type STREQUAL "EXECUTABLE")
    get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
    set(counted_interface)
    set(program_interface)
    foreach(l ${interface})
      if(TARGET ${l}_counted AND l IN_LIST MODE13_COUNTED_LIBRARIES)
        list(APPEND counted_interface ${l}_counted)
      elseif(TARGET ${l}_counted)
        list(APPEND program_interface ${l}_counted)
      else()
        list(APPEND counted_interface ${l})
      endif()
    endforeach()
    list(PREPEND counted_interface ${program_interface})
    set_property(TARGET ${copy} PROPERTY INTERFACE_LINK_LIBRARIES "${counted_interface}")
  endif()
endfunction()

# The drawing libraries: their public functions' calls are counted.
set(MODE13_COUNTED_LIBRARIES krogfx tline kro)

# mode13_counted_programs(NAME...): NAME-counted beside each program NAME.
function(mode13_counted_programs)
  if(NOT MODE13_COUNTED)
    return()
  endif()
  add_library(mode13_counting_hooks OBJECT ${PROJECT_SOURCE_DIR}/platform/counted/hooks.cpp)
  target_link_libraries(mode13_counting_hooks PRIVATE mode13_pc mode13_warnings)
  foreach(name ${ARGN})
    _mode13_counted_copy(${name} PROGRAM)
    target_sources(${name}-counted PRIVATE $<TARGET_OBJECTS:mode13_counting_hooks>)
    if(NOT MODE13_WEB)
      install(PROGRAMS $<TARGET_FILE:${name}-counted> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME mode13-${name}-counted)
    endif()
    add_dependencies(${name} ${name}-counted)
  endforeach()
endfunction()

# `cmake --install`, for mode13_add_program's NAME-counted beside a program on the installed
# kit (cmake/mode13Program.cmake): the libraries' counted copies (mode13::krogfx_counted, ...,
# lib/libmode13-NAME-counted.a), the hooks (mode13::counting_hooks), the header included first
# in each counted file and the compiler launcher in package_dir/files, and package_dir/
# mode13Counted.cmake, which says whether the kit has them and with which flags to compile.
function(mode13_counted_kit_install package_dir)
  set(file ${CMAKE_BINARY_DIR}/package/mode13Counted.cmake)
  if(NOT MODE13_COUNTED)
    file(WRITE ${file}
         "# This kit was built without its counted libraries (no clang, or a sanitizer build):\n"
         "# its programs get no counted build.\n"
         "set(MODE13_KIT_COUNTED OFF)\n")
    install(FILES ${file} DESTINATION ${package_dir})
    return()
  endif()
  set(targets mode13_counting_hooks)
  set_target_properties(mode13_counting_hooks PROPERTIES EXPORT_NAME counting_hooks)
  foreach(l ${MODE13_COUNTED_LIBRARIES})
    _mode13_counted_copy(${l} LIBRARY)
    set_target_properties(${l}_counted PROPERTIES EXPORT_NAME ${l}_counted OUTPUT_NAME mode13-${l}-counted)
    list(APPEND targets ${l}_counted)
  endforeach()
  install(TARGETS ${targets} EXPORT mode13Targets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
          OBJECTS DESTINATION ${CMAKE_INSTALL_LIBDIR}/mode13-counting-hooks)
  # The hooks once more as one file, for pkg-config's flags.
  install(FILES $<TARGET_OBJECTS:mode13_counting_hooks> DESTINATION ${CMAKE_INSTALL_LIBDIR}
          RENAME mode13-counting-hooks.o)
  install(FILES ${PROJECT_SOURCE_DIR}/platform/counted/counted_calls.h DESTINATION ${package_dir}/files)
  install(PROGRAMS ${PROJECT_SOURCE_DIR}/cmake/counted-compile DESTINATION ${package_dir}/files)
  # The flags of the program's own code, naming the installed header.
  string(REPLACE "${PROJECT_SOURCE_DIR}/platform/counted/" "\${CMAKE_CURRENT_LIST_DIR}/files/" flags
         "${MODE13_COUNTED_FLAGS}")
  file(WRITE ${file}
       "# The kit's counted libraries (cmake/mode13Program.cmake builds NAME-counted on them).\n"
       "set(MODE13_KIT_COUNTED ON)\n"
       "set(MODE13_KIT_COUNTED_FLAGS \"${flags}\")\n"
       "set(MODE13_KIT_COUNTED_LIBRARIES ${MODE13_COUNTED_LIBRARIES})\n"
       "set(MODE13_KIT_COUNTED_CLANG_NAMES ${MODE13_COUNTED_CLANG_NAMES})\n"
       "set(MODE13_KIT_COUNTED_LAUNCHER \"\${CMAKE_CURRENT_LIST_DIR}/files/counted-compile\")\n")
  install(FILES ${file} DESTINATION ${package_dir})
endfunction()

# The pkg-config rows of the counted build (NAME|what|Requires|Libs|Cflags, as
# mode13_kit_install writes them), in out: mode13-counted, the flags and hooks of a
# program's own code, and mode13-NAME-counted for each drawing library. None without them.
function(mode13_counted_pkg_config_rows out package_dir)
  set(rows)
  if(MODE13_COUNTED AND NOT MODE13_WEB)
    string(REPLACE "${PROJECT_SOURCE_DIR}/platform/counted/" "\${prefix}/${package_dir}/files/" flags
           "${MODE13_COUNTED_FLAGS}")
    string(REPLACE "SHELL:" "" flags "${flags}")
    list(JOIN flags " " flags)
    list(APPEND rows "mode13-counted|the counted build of a program (compile it with clang)||\${libdir}/mode13-counting-hooks.o|${flags}")
    set(requires_krogfx "mode13-pc")
    set(requires_tline "mode13-krogfx-counted")
    set(requires_kro "mode13-pc")
    foreach(l ${MODE13_COUNTED_LIBRARIES})
      list(APPEND rows "mode13-${l}-counted|the counted copy of mode13-${l}|${requires_${l}}|-lmode13-${l}-counted")
    endforeach()
  endif()
  set(${out} "${rows}" PARENT_SCOPE)
endfunction()
