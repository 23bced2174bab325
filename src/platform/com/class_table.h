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
  // A new object of a class registered for a context the request allows,
  // made by its class factory; REGDB_E_CLASSNOTREG when there is none.
  HRESULT CreateObject(REFCLSID clsid, DWORD context, IUnknown* outer, REFIID iid, void** out);
  std::vector<ClassRegistration> RemoveAll();

 private:
  std::mutex mutex_;
  std::map<DWORD, ClassRegistration> registrations_;
  DWORD nextCookie_ = 1;
};

}  // namespace vh::com
