# Reads every #include "folder/..." and <folder/...> line of src/ and fails,
# naming the file and the line, on one that goes up the layer graph:
#   app -> editor -> {navigate, search, help} -> view -> fat -> disc -> ui
#       -> platform -> pc -> media,  and state/ (which includes nothing) under
# them all. Only platform talks to the virtual PC and its drives, with two
# exceptions: disc (the sector transfers are BIOS and DOS disc calls, checked
# and journaled) and app (main builds the PC and maps its drives).
# Run as: cmake -DSOURCE_DIR=<absolute path of src> -P include_check.cmake
cmake_minimum_required(VERSION 3.24)

set(allowed_media media state)
set(allowed_pc pc media state)
set(allowed_state state)
set(allowed_platform platform pc media state)
set(allowed_ui ui state platform)
set(allowed_disc disc ${allowed_ui} pc media)
set(allowed_fat fat disc ui state platform)
set(allowed_view view ${allowed_fat})
set(allowed_navigate navigate ${allowed_view})
set(allowed_search search ${allowed_view})
set(allowed_help help ${allowed_view})
set(allowed_editor editor navigate search help ${allowed_view})
set(allowed_app app ${allowed_editor} pc media)

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.cpp ${SOURCE_DIR}/*.h)
set(failures 0)
foreach(source ${sources})
  string(REGEX MATCH "^[^/]+" folder ${source})
  if(NOT DEFINED allowed_${folder})
    message(SEND_ERROR "${source}: folder ${folder} has no row in the layer table")
    math(EXPR failures "${failures} + 1")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${source} lines)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    # Quoted includes name project folders; an angle-bracket include is one
    # of ours when its folder is in the layer table (<sys/...> is not).
    set(target "")
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^/\"]+)/")
      set(target ${CMAKE_MATCH_1})
    elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^/>]+)/")
      if(DEFINED allowed_${CMAKE_MATCH_1})
        set(target ${CMAKE_MATCH_1})
      endif()
    endif()
    if(NOT target STREQUAL "" AND NOT target IN_LIST allowed_${folder})
      message(SEND_ERROR "src/${source}:${number}: ${folder}/ may not include ${target}/")
      math(EXPR failures "${failures} + 1")
    endif()
  endforeach()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} include(s) against the layer graph")
endif()
