# Strict warnings for every target of the project. They are errors under
# VH_WERROR, which the project's own test script (and so CI) turns on; a user
# building with another compiler release is not stopped by a new warning.
option(VH_WERROR "Treat compiler warnings as errors" OFF)
add_compile_options(
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion
  -Wnon-virtual-dtor -Woverloaded-virtual
  -Wformat=2 -Wimplicit-fallthrough)
if(VH_WERROR)
  add_compile_options(-Werror)
endif()
