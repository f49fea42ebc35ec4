# mode13_add_program(NAME SOURCE...): an executable NAME from the sources, a program on the
# emulated PC: its main() hands the program's own main to pc::run (<mode13/run.h>), and it
# is linked with the host (the window, headless runs, capture) and the machine. Link the
# drawing libraries it stands on yourself (mode13::krogfx, mode13::kro, mode13::tline).
function(mode13_add_program name)
  if(NOT ARGN)
    message(FATAL_ERROR "mode13_add_program(${name}): no sources")
  endif()
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE mode13::host)
  if(MODE13_WINDOW_DIR)
    # Where the window module of this kit is, for a program that lives elsewhere: the host
    # looks there when there is none beside the program.
    set(where ${CMAKE_CURRENT_BINARY_DIR}/${name}_window_dir.cpp)
    file(GENERATE OUTPUT ${where}
         CONTENT "// Made by mode13_add_program: the kit's window module.\nextern \"C\" const char mode13_window_dir[] = \"${MODE13_WINDOW_DIR}\";\n")
    target_sources(${name} PRIVATE ${where})
  endif()
  target_compile_features(${name} PRIVATE cxx_std_20)
  target_compile_options(${name} PRIVATE -Wall -Wextra)
endfunction()
