# add_native_program(NAME RUNTIME ntfs|fat SOURCES ...): a boot-time program,
# started by the host's loader, with its revision of the boot-time runtime.
function(add_native_program name)
  cmake_parse_arguments(ARG "" "RUNTIME" "SOURCES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  # The loader calls the program's entry point, which lives in the runtime.
  target_link_libraries(${name} PRIVATE vh_native_loader boottime_common_${ARG_RUNTIME})
endfunction()
