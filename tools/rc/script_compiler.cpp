/*
 * Compiles a resource script into a resource section. Compiler reads and parses the script, turns
 * each statement into one or more Resource entries through Add, which rejects repeats, and passes
 * the list to BuildResourceSection. Every file it reads is recorded in result_.inputs for the
 * dependency rule. Icon files are looked up in searchDirs_: the script's own directory first, then
 * the include directories in order.
 */
#include "script_compiler.h"

#include "file_io.h"
#include "ico_file.h"
#include "resource_section.h"
#include "script_error.h"
#include "script_parser.h"
#include "version_resource.h"
#include "resources/icon_format.h"
#include "win32/resources.h"

#include <cstring>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <tuple>

namespace vh::rc {
namespace {

namespace fs = std::filesystem;

ResourceKey TypeKey(LPCWSTR type) { return win32::KeyFromParameter(type); }

class Compiler {
 public:
  Compiler(const std::string& scriptPath, const std::vector<std::string>& includeDirs)
      : scriptPath_(scriptPath), searchDirs_{fs::path(scriptPath).parent_path()} {
    for (const auto& dir : includeDirs) searchDirs_.emplace_back(dir);
  }

  CompileResult Run() {
    std::string error;
    auto text = tools::ReadWholeFile(scriptPath_, error);
    if (!text) throw std::runtime_error(error);
    // The script is recorded as the first input, before any file it names.
    result_.inputs.push_back(scriptPath_);
    Script script = ParseScript(std::string_view(reinterpret_cast<const char*>(text->data()), text->size()));
    for (const Statement& statement : script.statements) {
      if (const auto* icon = std::get_if<IconStatement>(&statement)) AddIcon(*icon);
      if (const auto* version = std::get_if<VersionStatement>(&statement)) {
        Add(version->line, {TypeKey(RT_VERSION), version->name, version->language, BuildVersionResource(*version)});
      }
    }
    result_.section = BuildResourceSection(resources_);
    return std::move(result_);
  }

 private:
  std::string FindFile(int line, const std::string& name) const {
    // An absolute path is returned without checking that it exists; if it is missing, the read
    // below reports the error.
    if (fs::path(name).is_absolute()) return name;
    for (const fs::path& dir : searchDirs_) {
      fs::path candidate = dir / name;
      std::error_code code;
      // The error_code overload makes a path that cannot be checked count as no match instead of
      // throwing.
      if (fs::is_regular_file(candidate, code)) return candidate.string();
    }
    throw ScriptError(line, "cannot find file \"" + name + "\"");
  }

  void AddIcon(const IconStatement& icon) {
    const std::string path = FindFile(icon.line, icon.file);
    std::string error;
    auto file = tools::ReadWholeFile(path, error);
    if (!file) throw ScriptError(icon.line, error);
    result_.inputs.push_back(path);
    auto images = ReadIcoFile(*file, error);
    if (!images) throw ScriptError(icon.line, path + ": " + error);

    // The group resource is a GRPICONDIR followed by one GRPICONDIRENTRY per image. Each entry
    // copies the file entry's fields but ends with an RT_ICON id in place of the file offset.
    std::vector<BYTE> group(sizeof(GRPICONDIR));
    const GRPICONDIR header{0, kIconResourceType, static_cast<WORD>(images->size())};
    std::memcpy(group.data(), &header, sizeof(header));
    for (IcoImage& image : *images) {
      // Ids are shared across all ICON statements: a first file with 3 images takes 1 to 3, and
      // the next starts at 4. The WORD counter wraps to 0 after 65535, which this check catches.
      if (nextIconId_ == 0) throw ScriptError(icon.line, "more than 65535 icon images");
      const GRPICONDIRENTRY entry{image.entry.bWidth,       image.entry.bHeight, image.entry.bColorCount,
                                  image.entry.bReserved,    image.entry.wPlanes, image.entry.wBitCount,
                                  image.entry.dwBytesInRes, nextIconId_};
      const std::size_t at = group.size();
      group.resize(at + sizeof(entry));
      std::memcpy(group.data() + at, &entry, sizeof(entry));
      // The image bytes are moved into the resource, since the images are not used after this.
      Add(icon.line, {TypeKey(RT_ICON), ResourceKey{false, nextIconId_++, {}}, icon.language, std::move(image.bytes)});
    }
    // The group is added after its images, under the statement's own name and language.
    Add(icon.line, {TypeKey(RT_GROUP_ICON), icon.name, icon.language, std::move(group)});
  }

  void Add(int line, Resource resource) {
    // Two resources count as the same only when their type, name and language fields are all
    // equal; string names are compared exactly.
    auto identity = std::make_tuple(resource.type.isName, resource.type.id, resource.type.name, resource.name.isName,
                                    resource.name.id, resource.name.name, resource.language);
    if (!seen_.insert(identity).second) throw ScriptError(line, "resource declared twice");
    resources_.push_back(std::move(resource));
  }

  std::string scriptPath_;
  std::vector<fs::path> searchDirs_;
  CompileResult result_;
  std::vector<Resource> resources_;
  std::set<std::tuple<bool, WORD, std::u16string, bool, WORD, std::u16string, WORD>> seen_;
  WORD nextIconId_ = 1;
};

}  // namespace

CompileResult CompileScript(const std::string& scriptPath, const std::vector<std::string>& includeDirs) {
  return Compiler(scriptPath, includeDirs).Run();
}

}  // namespace vh::rc
