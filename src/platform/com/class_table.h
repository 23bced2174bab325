// The class objects this process registered (CoRegisterClassObject), by
// cookie. Each holds a reference on its object until it is revoked.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "com/unknwn.h"

namespace vh::com {

struct ClassRegistration {
  CLSID clsid;
  IUnknown* object;
  DWORD context;
};

class ClassTable {
 public:
  // Adds a reference on the object; gives the cookie.
  DWORD Add(const ClassRegistration& registration);
  // The registration of the cookie, taken out of the table with its
  // reference.
  std::optional<ClassRegistration> Remove(DWORD cookie);
  // The class object registered for a context the request allows,
  // reference added; null when none.
  IUnknown* Find(REFCLSID clsid, DWORD context);
  std::vector<ClassRegistration> RemoveAll();

 private:
  std::mutex mutex_;
  std::map<DWORD, ClassRegistration> registrations_;
  DWORD nextCookie_ = 1;
};

}  // namespace vh::com
