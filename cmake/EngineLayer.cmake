# The engine is built as one static library per layer, each linking only the layer below
# it. sv_engine_layer() makes one and records its files in a manifest; the layer check
# (cmake/check_layer_includes.py) then fails the build when a file includes a header of a
# layer above its own, which the link order alone would not catch for header-only code.

set(SV_LAYER_MANIFEST ${CMAKE_BINARY_DIR}/engine-layers.txt)
file(WRITE ${SV_LAYER_MANIFEST} "")
set(SV_LAYER_RANK 0)

function(sv_engine_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 LAYER "" "" "SOURCES;HEADERS;LINKS")
  add_library(${name} STATIC ${LAYER_SOURCES} ${LAYER_HEADERS})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${LAYER_LINKS} PRIVATE sv_warnings)
  foreach(file ${LAYER_SOURCES} ${LAYER_HEADERS})
    file(APPEND ${SV_LAYER_MANIFEST} "${SV_LAYER_RANK} ${name} ${file}\n")
    set_property(GLOBAL APPEND PROPERTY SV_LAYERED_FILES ${CMAKE_SOURCE_DIR}/${file})
  endforeach()
  math(EXPR next "${SV_LAYER_RANK} + 1")
  set(SV_LAYER_RANK ${next} PARENT_SCOPE)
endfunction()

# Front ends (cli/, ui/) sit above every layer: their files are checked too.
function(sv_front_end_files name)
  foreach(file ${ARGN})
    file(APPEND ${SV_LAYER_MANIFEST} "${SV_LAYER_RANK} ${name} ${file}\n")
    set_property(GLOBAL APPEND PROPERTY SV_LAYERED_FILES ${CMAKE_SOURCE_DIR}/${file})
  endforeach()
endfunction()
