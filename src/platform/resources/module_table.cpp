/*
 * Keeps every module opened for its resources in one table, each module holding its file's
 * resource section bytes. The running program's own file is opened on first use and serves as the
 * module for a null handle. Its handle is guarded by a separate mutex, so only one caller opens it
 * at a time and CloseModule can recognise it and leave it open.
 */
#include "resources/module_table.h"

#include "resources/elf_section.h"
#include "resources/object_table.h"
#include "win32/last_error.h"
#include "resources/resource_format.h"

#include <memory>
#include <mutex>

namespace vh::win32 {
namespace {

ObjectTable<Module>& Modules() {
  static ObjectTable<Module> modules;
  return modules;
}

std::mutex gProcessModuleMutex;
HMODULE gProcessModule = nullptr;

}  // namespace

HMODULE OpenModule(const std::string& path) {
  ElfSection read = ReadElfSection(path, kResourceSectionName);
  if (read.error != ERROR_SUCCESS) {
    SetLastError(read.error);
    return nullptr;
  }
  auto module = std::make_unique<Module>();
  module->section = std::move(read.bytes);
  return Modules().Add(std::move(module));
}

bool CloseModule(HMODULE handle) {
  {
    std::lock_guard lock(gProcessModuleMutex);
    // A null handle is never taken as the process module here; it goes on to Remove, which fails.
    if (handle && handle == gProcessModule) return true;  // the program's own file stays loaded
  }
  return Modules().Remove(handle) != nullptr;
}

HMODULE ProcessModule() {
  std::lock_guard lock(gProcessModuleMutex);
  // A failed open leaves the handle null, so the next call tries again.
  if (!gProcessModule) gProcessModule = OpenModule("/proc/self/exe");
  return gProcessModule;
}

Module* ModuleFromHandle(HMODULE handle) {
  if (!handle) {
    handle = ProcessModule();
    // OpenModule has already set the last error.
    if (!handle) return nullptr;
  }
  Module* module = Modules().Find(handle);
  if (!module) SetLastError(ERROR_INVALID_HANDLE);
  return module;
}

std::span<const BYTE> SectionFrom(const void* p) {
  auto address = reinterpret_cast<ULONG_PTR>(p);
  auto holds = [address](const Module& module) {
    auto begin = reinterpret_cast<ULONG_PTR>(module.section.data());
    return !module.section.empty() && address >= begin && address < begin + module.section.size();
  };
  // Scans every open module. The span points into that module's vector, so it is valid only while
  // the module stays in the table.
  const Module* module = Modules().FindIf(holds);
  if (!module) return {};
  std::size_t offset = address - reinterpret_cast<ULONG_PTR>(module->section.data());
  return std::span<const BYTE>(module->section).subspan(offset);
}

}  // namespace vh::win32
