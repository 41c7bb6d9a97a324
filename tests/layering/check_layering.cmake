# The layering the build keeps, checked on a source tree:
#   cmake -DROOT=DIR [-DCOMPILE_COMMANDS=FILE -DSDL_DIRS=a,b -DGAME_LINKS=x,y -DCORE_LINKS=x,y]
#         -P check_layering.cmake
# - no file of game/ or platform/core/ includes an SDL header;
# - no file of platform/ includes a game/ header, but the program's main
#   (platform/sdl/main.cpp), which starts the game;
# with the build's compile commands and link lists, also
# - no game/ or platform/core/ source is compiled with SDL's include folders;
# - the game links the platform core alone, and the core links no SDL.
# Fails with every fault listed.
cmake_minimum_required(VERSION 3.25)
if(NOT ROOT)
  message(FATAL_ERROR "ROOT is not set")
endif()

set(faults "")
# Every line of the files below `folders` (relative to ROOT) that matches
# `pattern`, except in the files of `allowed`, as a fault.
function(check_includes pattern allowed)
  set(found "")
  foreach(folder ${ARGN})
    file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${ROOT} ${ROOT}/${folder}/*)
    foreach(f ${files})
      if(NOT f MATCHES "\\.(cpp|h|hpp|inc)$" OR f IN_LIST allowed)
        continue()
      endif()
      file(STRINGS ${ROOT}/${f} lines REGEX "${pattern}")
      foreach(line ${lines})
        string(STRIP "${line}" line)
        list(APPEND found "${f}: ${line}")
      endforeach()
    endforeach()
  endforeach()
  set(faults ${faults} ${found} PARENT_SCOPE)
endfunction()

check_includes("^[ \t]*#[ \t]*include[ \t]*[<\"]SDL" "" game platform/core)
check_includes("^[ \t]*#[ \t]*include[ \t]*[<\"]game/" "platform/sdl/main.cpp" platform)

if(COMPILE_COMMANDS)
  string(REPLACE "," ";" sdl_dirs "${SDL_DIRS}")
  file(READ ${COMPILE_COMMANDS} json)
  string(JSON count LENGTH "${json}")
  math(EXPR last "${count} - 1")
  foreach(i RANGE ${last})
    string(JSON entry GET "${json}" ${i})
    string(JSON source GET "${entry}" file)
    file(RELATIVE_PATH source ${ROOT} ${source})
    if(NOT source MATCHES "^(game|platform/core)/")
      continue()
    endif()
    string(JSON command GET "${entry}" command)
    foreach(dir ${sdl_dirs})
      string(FIND "${command} " "${dir} " at)
      if(at GREATER -1)
        list(APPEND faults "${source}: compiled with ${dir}")
      endif()
    endforeach()
  endforeach()
endif()

if(DEFINED GAME_LINKS)
  string(REPLACE "," ";" links "${GAME_LINKS}")
  if(NOT links STREQUAL "valkore_platform_core")
    list(APPEND faults "valkore_game links ${links}, not the platform core alone")
  endif()
endif()
if(DEFINED CORE_LINKS)
  string(REPLACE "," ";" links "${CORE_LINKS}")
  foreach(lib ${links})
    if(lib MATCHES "SDL")
      list(APPEND faults "valkore_platform_core links ${lib}")
    endif()
  endforeach()
endif()

if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "layering broken:\n  ${text}")
endif()
message(STATUS "layering kept")
