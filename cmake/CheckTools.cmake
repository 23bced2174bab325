# The host tools that tests outside the tools' own run as makers and checkers
# of images: VH_<TOOL>_TOOL holds the path a test is given for each. Empty
# VH_CHECK_TOOLS_DIR: this build's own tools. Otherwise the folder of another
# build's tools, built from the same sources: the sanitizer build takes the
# normal build's, whose processes start and end many times quicker, and keeps
# its own tools for the tools' own tests.
set(VH_CHECK_TOOLS_DIR "" CACHE PATH "Folder of the image makers and checkers that tests run (empty: this build's)")
if(VH_CHECK_TOOLS_DIR AND NOT IS_ABSOLUTE "${VH_CHECK_TOOLS_DIR}")
  message(FATAL_ERROR "VH_CHECK_TOOLS_DIR must be an absolute path, not '${VH_CHECK_TOOLS_DIR}'")
endif()

foreach(tool ntfs_image ntfs_check ntfs-report fat_image fat_check fat-report)
  string(TOUPPER "${tool}" variable)
  string(REPLACE "-" "_" variable "VH_${variable}_TOOL")
  if(VH_CHECK_TOOLS_DIR)
    set(${variable} "${VH_CHECK_TOOLS_DIR}/$<TARGET_FILE_NAME:${tool}>")
  else()
    set(${variable} "$<TARGET_FILE:${tool}>")
  endif()
endforeach()
