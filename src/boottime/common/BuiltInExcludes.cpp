/*
 * Holds the nine boot-file patterns and picks how many of them, counted from the first, are in
 * force for this program and bDfrgBoot.
 */
#include "BuiltInExcludes.h"

#include "ProgramGlobals.h"

namespace {

constexpr size_t kAlwaysExcluded = 4;

}  // namespace

const LPCWSTR BuiltInExcludes[kBuiltInExcludes] = {
    u"*BOOTSECT.DOS",    u"*:\\safeboot.fs", u"*:\\safeboot.csv", u"*:\\safeboot.rsv",    u"*:\\boot.ini",
    u"*:\\NTdetect.com", u"*:\\NTLDR",       u"*:\\Ntbootdd.sys", u"*:\\*\\NTOSKRNL.EXE",
};

size_t BuiltInExcludesInForce() {
  if (kFatProgram) return bDfrgBoot ? kBuiltInExcludes : kAlwaysExcluded;
  return bDfrgBoot ? kAlwaysExcluded : kBuiltInExcludes;
}
