# The scripted stand-in TDLib (tests/support/tdjson), each variant a libtdjson.so in a folder of
# its own under <build>/tests/tdjson/ for the loader to be pointed at. The tests and the
# benchmarks share the variants: the first user of one defines it, and every user depends on it.
# Arguments after the folder are the variant's compile definitions.
function(quorvex_scripted_tdjson user folder)
  string(MAKE_C_IDENTIFIER "scripted_tdjson_${folder}" target)
  if(NOT TARGET ${target})
    add_library(${target} SHARED ${CMAKE_SOURCE_DIR}/tests/support/tdjson/ScriptedTdjson.cpp)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME tdjson
      LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/tdjson/${folder})
    target_compile_definitions(${target} PRIVATE ${ARGN})
  endif()
  add_dependencies(${user} ${target})
endfunction()
