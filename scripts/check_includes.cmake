# The include check: a file of a library includes only headers of that library and of the
# libraries it links, none of them from a later stage. CTest runs it as
#   cmake -DMANIFEST=<build>/include_manifest.cmake -DROOT=<tree> [-DEXPECT=<file>] -P check_includes.cmake
# The manifest (written when the build is configured, beside the link check) lists every
# stage directory and library with its stage, its sources, the libraries it reaches and
# the few headers of an earlier library it may include without linking it.
# `ROOT` is the tree whose src/ is scanned; a directory the tree lacks is skipped. With
# `EXPECT`, the check passes when it reports exactly that file's lines, in order.
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED MANIFEST OR NOT DEFINED ROOT)
  message(FATAL_ERROR "usage: cmake -DMANIFEST=<manifest> -DROOT=<source tree> [-DEXPECT=<file>] -P check_includes.cmake")
endif()
include(${MANIFEST})

# The library that owns `file` (a path below ROOT): the only library of its stage directory,
# or, where a directory holds several, the one that lists the file or the `.cc` of its stem.
# Empty when no library owns it.
function(zerlinth_owner file out_var)
  set(owner "")
  foreach(dir IN LISTS ZERLINTH_INCLUDE_DIRS)
    string(FIND "${file}" "${dir}/" at)
    if(NOT at EQUAL 0)
      continue()
    endif()
    set(libraries ${ZERLINTH_INCLUDE_DIR_${dir}})
    list(LENGTH libraries sharing)
    if(sharing EQUAL 1)
      set(owner ${libraries})
      break()
    endif()
    file(RELATIVE_PATH relative ${ROOT}/${dir} ${ROOT}/${file})
    string(REGEX REPLACE "\\.[a-z]+$" "" stem "${relative}")
    foreach(library IN LISTS libraries)
      if(stem IN_LIST ZERLINTH_INCLUDE_${library}_STEMS)
        set(owner ${library})
        break()
      endif()
    endforeach()
    break()
  endforeach()
  set(${out_var} "${owner}" PARENT_SCOPE)
endfunction()

set(violations "")
foreach(dir IN LISTS ZERLINTH_INCLUDE_DIRS)
  file(GLOB_RECURSE files RELATIVE ${ROOT} ${ROOT}/${dir}/*.h ${ROOT}/${dir}/*.cc)
  list(SORT files)
  foreach(file IN LISTS files)
    zerlinth_owner(${file} library)
    if(library STREQUAL "")
      list(APPEND violations "${file} belongs to no library of ${dir}, so it must be listed in the sources of one")
      continue()
    endif()
    file(STRINGS ${ROOT}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" included "${line}")
      # Only the headers of src/ are the stages' own; system and test headers are not checked.
      if(NOT EXISTS ${ROOT}/src/${included})
        continue()
      endif()
      zerlinth_owner(src/${included} target)
      if(target STREQUAL "")
        continue()  # reported where its own directory is scanned
      endif()
      if(ZERLINTH_INCLUDE_${target}_STAGE GREATER ZERLINTH_INCLUDE_${library}_STAGE)
        list(APPEND violations "${file} includes ${included}, a header of ${target}, a stage after ${library}")
      elseif(NOT target IN_LIST ZERLINTH_INCLUDE_${library}_LINKS
             AND NOT included IN_LIST ZERLINTH_INCLUDE_${library}_UNLINKED_HEADERS)
        list(APPEND violations "${file} includes ${included}, a header of ${target}, which ${library} does not link")
      endif()
    endforeach()
  endforeach()
endforeach()

list(JOIN violations "\n" report)
if(DEFINED EXPECT)
  file(READ ${EXPECT} expected)
  string(STRIP "${expected}" expected)
  if(NOT report STREQUAL expected)
    message(FATAL_ERROR "the include check reported:\n${report}\nbut was expected to report:\n${expected}")
  endif()
  message(STATUS "the include check reported what was expected:\n${report}")
  return()
endif()
list(LENGTH violations count)
if(count GREATER 0)
  message(FATAL_ERROR "${report}\n${count} violation(s) of the include check")
endif()
message(STATUS "every include of src/ stays within its library's links")
