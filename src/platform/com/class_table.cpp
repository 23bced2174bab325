/*
 * A mutex-guarded map from cookie to registration. Add takes a reference and hands out rising
 * cookies from 1, while Remove and RemoveAll give registrations back with their references.
 * CreateObject finds the first registration matching class and context and asks its factory for
 * the object.
 */
#include "com/class_table.h"

namespace vh::com {

DWORD ClassTable::Add(const ClassRegistration& registration) {
  // Taken before the lock: this is the reference the registration carries until it is removed.
  registration.object->AddRef();
  std::lock_guard lock(mutex_);
  DWORD cookie = nextCookie_++;
  registrations_.emplace(cookie, registration);
  return cookie;
}

std::optional<ClassRegistration> ClassTable::Remove(DWORD cookie) {
  std::lock_guard lock(mutex_);
  auto node = registrations_.extract(cookie);
  if (node.empty()) return std::nullopt;
  return node.mapped();
}

HRESULT ClassTable::CreateObject(REFCLSID clsid, DWORD context, IUnknown* outer, REFIID iid, void** out) {
  *out = nullptr;
  IUnknown* registered = nullptr;
  {
    std::lock_guard lock(mutex_);
    for (auto& [cookie, registration] : registrations_) {
      if (registration.clsid == clsid && (registration.context & context) != 0) {
        registered = registration.object;
        // The extra reference keeps the object alive after the lock is released, even if it is
        // revoked while its factory runs.
        registered->AddRef();
        break;
      }
    }
  }
  if (registered == nullptr) return REGDB_E_CLASSNOTREG;
  IClassFactory* factory = nullptr;
  HRESULT hr = registered->QueryInterface(IID_IClassFactory, reinterpret_cast<void**>(&factory));
  registered->Release();
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(outer, iid, out);
  factory->Release();
  return hr;
}

// The caller receives every reference the table held and must release each one.
std::vector<ClassRegistration> ClassTable::RemoveAll() {
  std::lock_guard lock(mutex_);
  std::vector<ClassRegistration> all;
  for (auto& [cookie, registration] : registrations_) all.push_back(registration);
  registrations_.clear();
  return all;
}

}  // namespace vh::com
