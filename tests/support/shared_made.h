// Files made once for every test process of one run. ctest starts each test
// in a process of its own, so an image that a suite makes "once" is made again
// for each of its tests; made here, the first process that asks makes it and
// the others wait for it and read the same files, which none may change.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace vhtest {

// The folder of what `make` made into it for this recipe. The recipe names
// what is made and by what: the makers' paths and their words. With the
// environment's VH_TEST_SHARED naming a folder (scripts/test gives one per
// run), the first process to ask makes it there and later ones reuse it;
// without, each process makes its own, kept until the process ends. `make`
// returns whether it made everything; a failed make is not kept for others.
std::filesystem::path SharedMade(const std::string& recipe,
                                 const std::function<bool(const std::filesystem::path& folder)>& make);

}  // namespace vhtest
