# The kit: the machine, the drawing libraries and the host as a library others build on.
# Its public headers are included as <mode13/NAME.h>, with the names they have in the tree;
# its targets are mode13::NAME, in the tree as after `cmake --install` and find_package.

# The public headers and the targets they belong to: target|export name|header (none: -).
set(MODE13_KIT_TARGETS
  "mode13_pc|pc|${PROJECT_SOURCE_DIR}/platform/pc.h"
  "krogfx|krogfx|${PROJECT_SOURCE_DIR}/screen/krogfx.h"
  "kro|kro|${PROJECT_SOURCE_DIR}/toolkit/kro.h"
  "tline|tline|${PROJECT_SOURCE_DIR}/tline/tline.h"
  "mode13_run_api|run_api|${PROJECT_SOURCE_DIR}/host/api/run.h"
  "mode13_host|host|-"
  "mode13_host_core|host_core|-"
  "mode13_output|output|-")
if(MODE13_WEB)
  list(APPEND MODE13_KIT_TARGETS "mode13_host_web|host_web|-")
else()
  list(APPEND MODE13_KIT_TARGETS "mode13_host_native|host_native|-" "mode13_png|png|-")
endif()
list(APPEND MODE13_KIT_TARGETS "mode13_warnings|warnings|-")

# In the tree (before the programs are added): mode13::NAME aliases, <mode13/NAME.h>
# forwarding to the headers where they are, and a package that find_package(mode13)
# finds, so that an example builds here from the same CMakeLists.txt as outside.
function(mode13_kit_in_tree)
  set(include_dir ${CMAKE_BINARY_DIR}/include)
  foreach(entry ${MODE13_KIT_TARGETS})
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 target)
    list(GET entry 1 export_name)
    list(GET entry 2 header)
    add_library(mode13::${export_name} ALIAS ${target})
    set_target_properties(${target} PROPERTIES EXPORT_NAME ${export_name})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "STATIC_LIBRARY")
      # lib/libmode13-NAME.a: no clash with another libkro.a in the same lib/.
      string(REGEX REPLACE "^mode13_" "" short ${target})
      string(REPLACE "_" "-" short ${short})
      set_target_properties(${target} PROPERTIES OUTPUT_NAME mode13-${short})
    endif()
    # Where the headers are, here and once installed.
    get_target_property(dirs ${target} INTERFACE_INCLUDE_DIRECTORIES)
    if(NOT dirs)
      set(dirs)
    endif()
    set(interface)
    foreach(d ${dirs})
      list(APPEND interface "$<BUILD_INTERFACE:${d}>")
    endforeach()
    if(NOT header STREQUAL "-")
      get_filename_component(name ${header} NAME)
      file(CONFIGURE OUTPUT ${include_dir}/mode13/${name}
           CONTENT "// In the build tree, <mode13/${name}> is the tree's own header.\n#include \"${header}\"\n")
      list(APPEND interface "$<BUILD_INTERFACE:${include_dir}>" "$<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>")
      set_property(GLOBAL APPEND PROPERTY MODE13_PUBLIC_HEADERS ${header})
    endif()
    set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${interface}")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/in-tree/mode13Config.cmake
       "# The kit as the tree builds it: its targets exist already.\n"
       "include(\"${PROJECT_SOURCE_DIR}/cmake/mode13Program.cmake\")\n")
  set(mode13_DIR ${CMAKE_BINARY_DIR}/in-tree CACHE PATH "The mode13 package (in the tree: the tree itself)" FORCE)
endfunction()

# `cmake --install`: the headers in include/mode13, the libraries in lib, the package in
# lib/cmake/mode13 and one pkg-config file per library in lib/pkgconfig.
function(mode13_kit_install)
  include(CMakePackageConfigHelpers)
  set(targets)
  foreach(entry ${MODE13_KIT_TARGETS})
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 target)
    list(APPEND targets ${target})
  endforeach()
  get_property(headers GLOBAL PROPERTY MODE13_PUBLIC_HEADERS)
  install(FILES ${headers} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/mode13)
  set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/mode13)
  if(MODE13_WEB)
    # The host's part of the list of functions instrumented for the page's yield, which
    # mode13_add_program completes with the program's own.
    install(FILES ${PROJECT_SOURCE_DIR}/web/async-path.txt DESTINATION ${package_dir}/files)
  endif()
  # Files of the tree that the host's link options name (the browser build's ASYNCIFY
  # list and JavaScript glue) go with the package, and the installed options name them there.
  foreach(target ${targets})
    get_target_property(options ${target} INTERFACE_LINK_OPTIONS)
    if(NOT options)
      continue()
    endif()
    set(rewritten)
    foreach(option ${options})
      set(installed "${option}")
      if(NOT option MATCHES "\\$<")
        string(REGEX MATCHALL "/[^ =@]+" paths "${option}")
        foreach(file ${paths})
          string(FIND "${file}" "${PROJECT_SOURCE_DIR}/" in_source)
          string(FIND "${file}" "${CMAKE_BINARY_DIR}/" in_build)
          if(in_source EQUAL 0 OR in_build EQUAL 0)
            get_filename_component(name ${file} NAME)
            install(FILES ${file} DESTINATION ${package_dir}/files)
            string(REPLACE "${file}" "$<INSTALL_PREFIX>/${package_dir}/files/${name}" installed "${installed}")
          endif()
        endforeach()
      endif()
      if(installed STREQUAL option)
        list(APPEND rewritten "${option}")
      else()
        list(APPEND rewritten "$<BUILD_INTERFACE:${option}>" "$<INSTALL_INTERFACE:${installed}>")
      endif()
    endforeach()
    set_target_properties(${target} PROPERTIES INTERFACE_LINK_OPTIONS "${rewritten}")
  endforeach()
  install(TARGETS ${targets} EXPORT mode13Targets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
  mode13_counted_kit_install(${package_dir})
  install(EXPORT mode13Targets NAMESPACE mode13:: DESTINATION ${package_dir})
  # Where the host installs the window module (the web build has none).
  get_directory_property(MODE13_WINDOW_INSTALL_DIR DIRECTORY ${PROJECT_SOURCE_DIR}/host
                         DEFINITION MODE13_WINDOW_INSTALL_DIR)
  if(NOT MODE13_WINDOW_INSTALL_DIR)
    set(MODE13_WINDOW_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR})
  endif()
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/mode13Config.cmake.in
                                ${CMAKE_BINARY_DIR}/package/mode13Config.cmake INSTALL_DESTINATION ${package_dir}
                                PATH_VARS MODE13_WINDOW_INSTALL_DIR)
  write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/mode13ConfigVersion.cmake
                                   VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${CMAKE_BINARY_DIR}/package/mode13Config.cmake ${CMAKE_BINARY_DIR}/package/mode13ConfigVersion.cmake
                ${PROJECT_SOURCE_DIR}/cmake/mode13Program.cmake DESTINATION ${package_dir})

  # pkg-config: NAME|what it is|Requires|Libs[|more Cflags]. The libraries are static: each
  # names what it needs to link.
  if(MODE13_WEB)
    set(host_libs "-lmode13-host-web -lmode13-host-core -lmode13-output")
    set(host_requires "mode13-pc")
  else()
    # The program exports what the window module calls in it (the list installed with the
    # package), and finds the module through its run path (windowdir, documented in the
    # file): nothing in these flags needs quoting in a shell, make or CMake.
    set(host_libs "-lmode13-host-native -lmode13-host-core -lmode13-png -lmode13-output -lgif -ldl -pthread -Wl,--dynamic-list=\${prefix}/${package_dir}/files/window-exports.list -Wl,-rpath,\${windowdir}")
    set(host_requires "mode13-pc, libpng")
  endif()
  set(files
    "mode13-pc|the emulated PC: video memory, the DAC, the BIOS, the keyboard||-lmode13-pc"
    "mode13-krogfx|the screen core of the line, polygon and texture programs|mode13-pc|-lmode13-krogfx"
    "mode13-tline|the texture mapper|mode13-krogfx|-lmode13-tline"
    "mode13-kro|the sprite toolkit|mode13-pc|-lmode13-kro"
    "mode13-host|the host around a program (host::run)|${host_requires}|${host_libs}")
  # The counted build of a program (NAME-counted, compiled with clang): the libraries'
  # counted copies and the flags and hooks of its own code (cmake/Counted.cmake).
  mode13_counted_pkg_config_rows(counted_rows ${package_dir})
  list(APPEND files ${counted_rows})
  file(RELATIVE_PATH up /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
  string(REGEX REPLACE "/$" "" up "${up}")
  foreach(f ${files})
    string(REPLACE "|" ";" f "${f}")
    list(GET f 0 name)
    list(GET f 1 what)
    list(GET f 2 requires)
    list(GET f 3 libs)
    set(cflags "")
    list(LENGTH f fields)
    if(fields GREATER 4)
      list(GET f 4 cflags)
      string(PREPEND cflags " ")
    endif()
    set(window_line "")
    if(name STREQUAL "mode13-host" AND NOT MODE13_WEB)
      if(IS_ABSOLUTE "${MODE13_WINDOW_INSTALL_DIR}")
        set(window_dir "${MODE13_WINDOW_INSTALL_DIR}")
      else()
        set(window_dir "\${prefix}/${MODE13_WINDOW_INSTALL_DIR}")
      endif()
      set(window_line "# The window module (mode13-window.so): a program linked with these flags looks for it\n"
                      "# here, and then on LD_LIBRARY_PATH (for a kit moved after the program was built).\n"
                      "windowdir=${window_dir}\n")
      string(REPLACE ";" "" window_line "${window_line}")
    endif()
    file(WRITE ${CMAKE_BINARY_DIR}/package/${name}.pc
         "prefix=\${pcfiledir}/${up}\n"
         "includedir=\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}\n"
         "libdir=\${prefix}/${CMAKE_INSTALL_LIBDIR}\n"
         "${window_line}\n"
         "Name: ${name}\n"
         "Description: mode13: ${what}\n"
         "Version: ${PROJECT_VERSION}\n"
         "Requires: ${requires}\n"
         "Cflags: -I\${includedir} -std=c++20${cflags}\n"
         "Libs: -L\${libdir} ${libs}\n")
    install(FILES ${CMAKE_BINARY_DIR}/package/${name}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
  endforeach()
endfunction()

# The API reference of the public headers, from their /// comments, and its main page
# (docs/mainpage.md), in build/docs/html/index.html (and build/docs/xml for its test):
# target docs, part of the build. An undocumented public name fails it.
function(mode13_kit_docs)
  find_program(MODE13_DOXYGEN doxygen)
  if(NOT MODE13_DOXYGEN)
    message(STATUS "doxygen not found: no API reference (scripts/setup test installs it)")
    return()
  endif()
  get_property(headers GLOBAL PROPERTY MODE13_PUBLIC_HEADERS)
  set(MODE13_DOCS_DIR ${CMAKE_BINARY_DIR}/docs)
  set(MODE13_DOCS_MAINPAGE ${PROJECT_SOURCE_DIR}/docs/mainpage.md)
  list(JOIN headers " " MODE13_DOCS_INPUT)
  string(PREPEND MODE13_DOCS_INPUT "${MODE13_DOCS_MAINPAGE} ")
  set(MODE13_DOCS_STRIP ${PROJECT_SOURCE_DIR})
  configure_file(${PROJECT_SOURCE_DIR}/docs/Doxyfile.in ${MODE13_DOCS_DIR}/Doxyfile @ONLY)
  # Made with every build, which a public name without its comment fails (the stamp is
  # written only after a clean run, so a failed one runs again).
  add_custom_command(OUTPUT ${MODE13_DOCS_DIR}/reference.stamp
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${MODE13_DOCS_DIR}/html ${MODE13_DOCS_DIR}/xml
    COMMAND ${MODE13_DOXYGEN} ${MODE13_DOCS_DIR}/Doxyfile
    COMMAND ${CMAKE_COMMAND} -E touch ${MODE13_DOCS_DIR}/reference.stamp
    DEPENDS ${headers} ${MODE13_DOCS_MAINPAGE} ${MODE13_DOCS_DIR}/Doxyfile
    WORKING_DIRECTORY ${MODE13_DOCS_DIR}
    COMMENT "Making the API reference from the public headers: ${MODE13_DOCS_DIR}/html/index.html"
    VERBATIM)
  add_custom_target(docs ALL DEPENDS ${MODE13_DOCS_DIR}/reference.stamp)
  # Installed with the kit, beside the README.
  install(DIRECTORY ${MODE13_DOCS_DIR}/html/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/html)
  set(MODE13_DOCS_TARGET ON PARENT_SCOPE)
endfunction()
