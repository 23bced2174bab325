# libntfs-3g, set up once for the NTFS driver stand-in, the NTFS host tools and
# the tests: link vh_libntfs3g and include "libntfs3g.h".
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBNTFS3G REQUIRED IMPORTED_TARGET GLOBAL libntfs-3g)
add_library(vh_libntfs3g INTERFACE)
target_include_directories(vh_libntfs3g INTERFACE ${PROJECT_SOURCE_DIR}/src/libntfs3g)
target_link_libraries(vh_libntfs3g INTERFACE PkgConfig::LIBNTFS3G)
