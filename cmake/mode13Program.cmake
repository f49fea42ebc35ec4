# mode13_add_program(NAME SOURCE... [ASYNC FUNCTION...]): an executable NAME from the sources,
# a program on the emulated PC: its main() hands the program's own main to host::run
# (<mode13/run.h>), and it is linked with the host (the window, headless runs, capture) and
# the machine. Link the drawing libraries it stands on yourself (mode13::krogfx, mode13::kro,
# mode13::tline). For the browser, ASYNC names the program's functions besides its main()
# that call kbhit or getch (as C++ names, e.g. "my::(anonymous namespace)::wait_key()"):
# only those and the host's own path are instrumented for the page's yield.
# mode13_async_list(NAME HEAD FILE FUNCTION...): links the browser module NAME with only the
# path to the page's yield instrumented: the host's (the list in HEAD) and the program's own
# functions, written together to FILE (rewritten only when they change).
function(mode13_async_list name head file)
  file(READ ${head} list)
  foreach(f ${ARGN})
    string(APPEND list "${f}\n")
  endforeach()
  file(GENERATE OUTPUT ${file} CONTENT "${list}")
  target_link_options(${name} PRIVATE -sASYNCIFY_ONLY=@${file})
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${file})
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
endfunction()
