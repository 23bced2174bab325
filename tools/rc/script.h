// A parsed resource script: the resources it declares, each in the
// language in force where it stands.
#pragma once

#include "resources/resource_directory.h"
#include "wintypes.h"

#include <string>
#include <variant>
#include <vector>

namespace vh::rc {

using win32::ResourceKey;

// id ICON "file.ico"
struct IconStatement {
  int line = 0;
  ResourceKey name;
  WORD language = 0;
  std::string file;
};

// A BLOCK (children, no value) or a VALUE (text or binary) of a version
// resource.
struct VersionNode {
  std::u16string key;
  bool isBlock = false;
  bool isText = false;
  std::u16string text;
  std::vector<BYTE> binary;
  std::vector<VersionNode> children;
};

struct FixedVersionInfo {
  DWORD fileVersionMS = 0, fileVersionLS = 0;
  DWORD productVersionMS = 0, productVersionLS = 0;
  DWORD fileFlagsMask = 0, fileFlags = 0, fileOS = 0, fileType = 0, fileSubtype = 0;
};

// id VERSIONINFO fixed-info BEGIN ... END
struct VersionStatement {
  int line = 0;
  ResourceKey name;
  WORD language = 0;
  FixedVersionInfo fixed;
  std::vector<VersionNode> children;
};

using Statement = std::variant<IconStatement, VersionStatement>;

struct Script {
  std::vector<Statement> statements;
};

}  // namespace vh::rc
