# Fails when a file in one layer of src/ includes a header of a layer it may not use
# (see TallymarLayers.cmake), or when a folder of src/ belongs to no layer. Header-only
# use never reaches the linker, so this is the check that catches it.
# Usage: cmake -DSOURCE_DIR=<project root> -P check_layer_includes.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/TallymarLayers.cmake)

file(GLOB folders LIST_DIRECTORIES true RELATIVE ${SOURCE_DIR}/src ${SOURCE_DIR}/src/*)
set(problems "")
foreach(folder IN LISTS folders)
  if(IS_DIRECTORY ${SOURCE_DIR}/src/${folder}
     AND NOT folder IN_LIST TALLYMAR_CHECKED_LAYERS)
    string(APPEND problems "  src/${folder} belongs to no layer (add it to cmake/TallymarLayers.cmake)\n")
  endif()
endforeach()

foreach(layer IN LISTS TALLYMAR_CHECKED_LAYERS)
  tallymar_layer_closure(${layer} allowed)
  file(GLOB_RECURSE files ${SOURCE_DIR}/src/${layer}/*.h ${SOURCE_DIR}/src/${layer}/*.cpp)
  list(FILTER files EXCLUDE REGEX "/src/app/main\\.cpp$")  # the program may use every layer
  foreach(file IN LISTS files)
    file(STRINGS ${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"/]+/")
    foreach(line IN LISTS includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"/]+)/.*$" "\\1" target "${line}")
      if(target STREQUAL layer OR target IN_LIST allowed)
        continue()
      endif()
      if(target IN_LIST TALLYMAR_CHECKED_LAYERS OR IS_DIRECTORY ${SOURCE_DIR}/src/${target})
        file(RELATIVE_PATH rel ${SOURCE_DIR} ${file})
        string(STRIP "${line}" line)
        string(APPEND problems "  ${rel}: ${line} (${layer} may use: ${allowed})\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(problems)
  message(FATAL_ERROR "Includes that break the layers:\n${problems}")
endif()
message(STATUS "Every include stays within its layer or below")
