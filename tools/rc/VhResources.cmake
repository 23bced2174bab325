# Build-time resources for ELF program files.
#
# vh_icon_from_picture(PICTURE ICO)
#   Turns a text picture (see tools/pic2ico) into the .ico file ICO.
#
# vh_target_resources(TARGET SCRIPT [INCLUDE DIR...] [DEPENDS FILE...])
#   Compiles the resource script SCRIPT with vhrc and links the resulting
#   .rsrc section into TARGET. Files the script names are looked for beside
#   it, then in the INCLUDE directories; generated files it names must be
#   listed in DEPENDS so they are made first. Every file the script read is
#   tracked, so a change to any of them rebuilds the section.

function(vh_icon_from_picture picture ico)
  add_custom_command(
    OUTPUT ${ico}
    COMMAND pic2ico ${picture} ${ico}
    DEPENDS pic2ico ${picture}
    COMMENT "Drawing icon ${ico}"
    VERBATIM)
endfunction()

function(vh_target_resources target script)
  cmake_parse_arguments(PARSE_ARGV 2 RES "" "" "INCLUDE;DEPENDS")
  set(base ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources)
  set(include_args)
  foreach(dir IN LISTS RES_INCLUDE)
    list(APPEND include_args -I ${dir})
  endforeach()
  add_custom_command(
    OUTPUT ${base}.rsrc ${base}.s
    COMMAND vhrc ${include_args} -o ${base}.rsrc --asm ${base}.s --depfile ${base}.d ${script}
    DEPENDS vhrc ${script} ${RES_DEPENDS}
    DEPFILE ${base}.d
    COMMENT "Compiling resources of ${target}"
    VERBATIM)
  set_source_files_properties(${base}.s PROPERTIES LANGUAGE ASM OBJECT_DEPENDS ${base}.rsrc)
  target_sources(${target} PRIVATE ${base}.s)
endfunction()
