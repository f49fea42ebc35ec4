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
  target_compile_features(${name} PRIVATE cxx_std_20)
  target_compile_options(${name} PRIVATE -Wall -Wextra)
endfunction()
