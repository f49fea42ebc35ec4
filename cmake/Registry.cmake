# The registry of programs (programs/registry.json): one row per program, from which the
# build, the site, the scripts, the tests and the web build's ASYNCIFY list take their lists.
# The top-level CMakeLists.txt reads it once, for every directory of the build.
#
# mode13_read_registry(FILE ROOT) sets, in the caller's scope:
#   MODE13_PROGRAMS                  the names, in the registry's order
#   MODE13_PROGRAM_<NAME>_DIR        its folder, relative to ROOT
#   MODE13_PROGRAM_<NAME>_LIBRARIES  what its module links
#   MODE13_PROGRAM_<NAME>_<FIELD>    DATA, PACE, BENCH_FRAMES, PHASES, ASYNC, SUMMARY, WATCH,
#                                    HOW, KEYS, GALLERY_KEYS, GALLERY_EVERY, GALLERY_FPS,
#                                    TEST_KEYS_SHORT, TEST_KEYS_LONG
#   MODE13_PROGRAM_<NAME>_ROW        the row itself (JSON), for mode13_write_program_table
# A row with a field missing or of the wrong kind, or naming a folder that does not exist,
# stops with one line naming the row.
#
# mode13_write_program_table(OUT FIELD...): one line a program, in the registry's order, with
# the fields asked for, by name, separated by tabs. A field is a row's key ("pace"), a key
# within one ("gallery.keys"), or a list's key and ".length" ("phases.length": how many); a
# list is its items separated by commas, an empty one "-". So a script names what it reads,
# and a field added to the rows shifts nothing. A name that is no row's field stops with one
# line.
#
# As a script, cmake -DFIELDS="name pace watch" [-DOUT=FILE] -P cmake/Registry.cmake writes
# that table to FILE (default: standard output) from the registry beside it, without a build.

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  cmake_minimum_required(VERSION 3.20)
endif()

# Stops configuring with one line: the leading space keeps CMake from wrapping it.
function(_mode13_stop text)
  message(FATAL_ERROR " ${text}")
endfunction()

# One JSON list as a CMake list ("" for none).
function(_mode13_json_list out json)
  string(JSON n LENGTH "${json}")
  set(items)
  if(n GREATER 0)
    math(EXPR last "${n} - 1")
    foreach(i RANGE ${last})
      string(JSON item GET "${json}" ${i})
      list(APPEND items "${item}")
    endforeach()
  endif()
  set(${out} "${items}" PARENT_SCOPE)
endfunction()

function(mode13_read_registry path root)
  file(READ "${path}" json)
  file(RELATIVE_PATH file "${root}" "${path}")
  string(JSON rows ERROR_VARIABLE err GET "${json}" programs)
  if(err)
    _mode13_stop("${file}: not a registry of programs (${err})")
  endif()
  string(JSON count LENGTH "${rows}")
  math(EXPR last "${count} - 1")
  set(names)
  foreach(i RANGE ${last})
    string(JSON row GET "${rows}" ${i})
    string(JSON name ERROR_VARIABLE err GET "${row}" name)
    if(err OR NOT name MATCHES "^[a-z][a-z0-9]*$")
      _mode13_stop("${file}: row ${i} has no usable name (lower-case letters and digits)")
    endif()
    if(name IN_LIST names)
      _mode13_stop("${file}: ${name} has two rows")
    endif()
    # Lists, numbers and texts, each required.
    foreach(field libraries data phases async)
      string(JSON type ERROR_VARIABLE err TYPE "${row}" ${field})
      if(err OR NOT type STREQUAL "ARRAY")
        _mode13_stop("${file}: ${name} needs \"${field}\", a list")
      endif()
      string(JSON value GET "${row}" ${field})
      _mode13_json_list(value "${value}")
      string(TOUPPER ${field} key)
      set(MODE13_PROGRAM_${name}_${key} "${value}" PARENT_SCOPE)
      set(${field} "${value}")
    endforeach()
    foreach(field pace bench_frames gallery.every gallery.gif_fps)
      string(REPLACE "." ";" path ${field})
      string(JSON value ERROR_VARIABLE err GET "${row}" ${path})
      if(err OR NOT value MATCHES "^[1-9][0-9]*$")
        _mode13_stop("${file}: ${name} needs \"${field}\", a whole number above 0")
      endif()
      string(REPLACE "gallery.gif_fps" "gallery.fps" key ${field})
      string(REPLACE "." "_" key ${key})
      string(TOUPPER ${key} key)
      set(MODE13_PROGRAM_${name}_${key} "${value}" PARENT_SCOPE)
    endforeach()
    foreach(field dir summary watch how keys video_bytes gallery.keys test_keys.short test_keys.long)
      string(REPLACE "." ";" path ${field})
      string(JSON value ERROR_VARIABLE err GET "${row}" ${path})
      if(err OR value STREQUAL "" OR value MATCHES "[\t\n]")
        _mode13_stop("${file}: ${name} needs \"${field}\", a text of one line")
      endif()
      string(REPLACE "." "_" key ${field})
      string(TOUPPER ${key} key)
      set(MODE13_PROGRAM_${name}_${key} "${value}" PARENT_SCOPE)
      if(field STREQUAL "dir")
        set(dir "${value}")
      endif()
    endforeach()
    if(NOT IS_DIRECTORY "${root}/${dir}")
      _mode13_stop("${file}: ${name} names ${dir}, which is not a folder")
    endif()
    set(MODE13_PROGRAM_${name}_ROW "${row}" PARENT_SCOPE)
    list(APPEND names ${name})
  endforeach()
  set(MODE13_PROGRAMS "${names}" PARENT_SCOPE)
endfunction()

# Every folder under programs/ and examples/ is a row's folder: anything else stops with
# one line.
function(mode13_check_program_folders root file)
  set(known)
  foreach(name ${MODE13_PROGRAMS})
    list(APPEND known "${MODE13_PROGRAM_${name}_DIR}")
  endforeach()
  file(GLOB folders LIST_DIRECTORIES true RELATIVE "${root}" "${root}/programs/*" "${root}/examples/*")
  foreach(folder ${folders})
    if(IS_DIRECTORY "${root}/${folder}" AND NOT folder IN_LIST known)
      _mode13_stop("${folder} has no row in ${file}")
    endif()
  endforeach()
endfunction()

function(mode13_write_program_table out)
  if(NOT ARGN)
    _mode13_stop("the registry's table needs the fields to write (FIELDS=\"name pace ...\")")
  endif()
  set(table "")
  foreach(name ${MODE13_PROGRAMS})
    set(row "${MODE13_PROGRAM_${name}_ROW}")
    set(line "")
    set(sep "")
    foreach(field ${ARGN})
      set(length OFF)
      set(key "${field}")
      if(key MATCHES "^(.+)\\.length$")
        set(length ON)
        set(key "${CMAKE_MATCH_1}")
      endif()
      string(REPLACE "." ";" path "${key}")
      string(JSON type ERROR_VARIABLE err TYPE "${row}" ${path})
      if(err OR (length AND NOT type STREQUAL "ARRAY") OR type STREQUAL "OBJECT")
        _mode13_stop("the registry's rows have no text, number or list \"${field}\" (${name}'s row)")
      endif()
      if(length)
        string(JSON value LENGTH "${row}" ${path})
      elseif(type STREQUAL "ARRAY")
        string(JSON items GET "${row}" ${path})
        _mode13_json_list(value "${items}")
        list(JOIN value "," value)
        if(value STREQUAL "")
          set(value "-")
        endif()
      else()
        string(JSON value GET "${row}" ${path})
      endif()
      string(APPEND line "${sep}${value}")
      set(sep "\t")
    endforeach()
    string(APPEND table "${line}\n")
  endforeach()
  file(WRITE "${out}" "${table}")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  get_filename_component(_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
  mode13_read_registry("${_root}/programs/registry.json" "${_root}")
  if(NOT OUT)
    set(OUT /dev/stdout)
  endif()
  separate_arguments(_fields UNIX_COMMAND "${FIELDS}")
  mode13_write_program_table("${OUT}" ${_fields})
endif()
