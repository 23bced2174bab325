// The order in which the tree walk visits paths, and so the order of a
// manifest: a directory before its contents, the entries of a directory by
// the bytes of their names, each directory's contents before its next
// sibling. That is the byte order of the paths with '/' below every other
// byte: "/a" < "/a/z" < "/a b".
#pragma once

#include <string_view>

namespace vh::ntfs_check {

// Negative, zero or positive as a comes before, equals or comes after b.
int ComparePaths(std::string_view a, std::string_view b);

}  // namespace vh::ntfs_check
