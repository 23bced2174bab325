/*
 * Turns the tokens from Tokenize into a Script of ICON and VERSIONINFO statements by recursive
 * descent. Parser walks tokens_ with a cursor: Peek looks, Next consumes, and the Expect helpers
 * throw ScriptError that describes the token actually found. A LANGUAGE statement changes
 * language_, which is stamped on every later statement. Numeric values are numbers or names from
 * the fixed Symbols table joined by '|'. VERSIONINFO bodies become a tree of blocks and values.
 */
#include "script_parser.h"

#include "script_error.h"
#include "script_lexer.h"
#include "text/utf.h"
#include "win32/resources.h"
#include "resources/version_format.h"

#include <map>

namespace vh::rc {
namespace {

// Built once on first use and shared: in a value an unknown word is an error, but in ParseName it
// becomes a named resource.
const std::map<std::string, DWORD, std::less<>>& Symbols() {
  static const std::map<std::string, DWORD, std::less<>> symbols = {
      {"LANG_NEUTRAL", LANG_NEUTRAL},
      {"LANG_ENGLISH", LANG_ENGLISH},
      {"SUBLANG_NEUTRAL", SUBLANG_NEUTRAL},
      {"SUBLANG_DEFAULT", SUBLANG_DEFAULT},
      {"SUBLANG_ENGLISH_US", SUBLANG_ENGLISH_US},
      {"VS_VERSION_INFO", 1},
      {"VS_FFI_FILEFLAGSMASK", VS_FFI_FILEFLAGSMASK},
      {"VS_FF_DEBUG", VS_FF_DEBUG},
      {"VS_FF_PRERELEASE", VS_FF_PRERELEASE},
      {"VS_FF_PATCHED", VS_FF_PATCHED},
      {"VS_FF_PRIVATEBUILD", VS_FF_PRIVATEBUILD},
      {"VS_FF_INFOINFERRED", VS_FF_INFOINFERRED},
      {"VS_FF_SPECIALBUILD", VS_FF_SPECIALBUILD},
      {"VOS_UNKNOWN", VOS_UNKNOWN},
      {"VOS_NT", VOS_NT},
      {"VOS_NT_WINDOWS32", VOS_NT_WINDOWS32},
      {"VFT_UNKNOWN", VFT_UNKNOWN},
      {"VFT_APP", VFT_APP},
      {"VFT_DLL", VFT_DLL},
      {"VFT2_UNKNOWN", VFT2_UNKNOWN},
  };
  return symbols;
}

class Parser {
 public:
  explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

  Script Run() {
    Script script;
    while (Peek().kind != TokenKind::EndOfScript) {
      // LANGUAGE is checked before ParseName, which would otherwise take the word as a resource
      // name.
      if (IsWord("LANGUAGE")) {
        ParseLanguage();
        continue;
      }
      const int line = Peek().line;
      ResourceKey name = ParseName();
      if (IsWord("ICON")) {
        Next();
        IconStatement icon{line, std::move(name), language_, {}};
        icon.file = Utf16ToUtf8(ExpectString("a file name"));
        script.statements.emplace_back(std::move(icon));
      } else if (IsWord("VERSIONINFO")) {
        Next();
        script.statements.emplace_back(ParseVersion(line, std::move(name)));
      } else {
        throw ScriptError(Peek().line, "expected ICON or VERSIONINFO, found " + Describe(Peek()));
      }
    }
    return script;
  }

 private:
  const Token& Peek() const { return tokens_[pos_]; }
  // Never moves past the last token, which Tokenize always makes EndOfScript, so reading beyond
  // the end keeps returning it and callers report "end of script".
  const Token& Next() { return tokens_[pos_ < tokens_.size() - 1 ? pos_++ : pos_]; }
  bool IsWord(std::string_view word) const { return Peek().kind == TokenKind::Name && Peek().text == word; }

  void Expect(TokenKind kind, const std::string& what) {
    if (Peek().kind != kind) throw ScriptError(Peek().line, "expected " + what + ", found " + Describe(Peek()));
    Next();
  }

  std::u16string ExpectString(const std::string& what) {
    if (Peek().kind != TokenKind::String) {
      throw ScriptError(Peek().line, "expected " + what + ", found " + Describe(Peek()));
    }
    return Next().string;
  }

  // A number or symbol, or several joined by "|".
  DWORD ParseValue(bool* isLong = nullptr) {
    DWORD value = 0;
    for (;;) {
      // The first part is consumed before its kind is checked, so a missing value reports whatever
      // token stood there.
      const Token& token = Next();
      if (token.kind == TokenKind::Number) {
        // Parts are ORed together, so 1 | 4 gives 5, and a repeated flag changes nothing.
        value |= token.number;
        if (isLong && token.isLong) *isLong = true;
      } else if (token.kind == TokenKind::Name) {
        auto symbol = Symbols().find(token.text);
        if (symbol == Symbols().end()) throw ScriptError(token.line, "unknown name '" + token.text + "'");
        value |= symbol->second;
      } else {
        throw ScriptError(token.line, "expected a number, found " + Describe(token));
      }
      if (Peek().kind != TokenKind::Pipe) return value;
      Next();
    }
  }

  // The line is taken before parsing so that a range error points to where the value began, even
  // if its parts span lines.
  WORD ParseWord(const std::string& what) {
    const int line = Peek().line;
    DWORD value = ParseValue();
    if (value > 0xFFFF) throw ScriptError(line, what + " must be below 65536");
    return static_cast<WORD>(value);
  }

  void ParseLanguage() {
    Next();
    const int line = Peek().line;
    const WORD primary = ParseWord("a primary language");
    Expect(TokenKind::Comma, "','");
    const WORD sub = ParseWord("a sublanguage");
    // MAKELANGID puts the sublanguage above the low 10 bits, hence these limits; LANG_ENGLISH
    // (0x09) with SUBLANG_ENGLISH_US (0x01) gives 0x0409, the 1033 default of language_.
    if (primary > 0x3FF || sub > 0x3F) throw ScriptError(line, "language out of range");
    language_ = MAKELANGID(primary, sub);
  }

  ResourceKey ParseName() {
    const Token& token = Next();
    ResourceKey key;
    if (token.kind == TokenKind::Number) {
      if (token.number > 0xFFFF) throw ScriptError(token.line, "resource number must be below 65536");
      key.id = static_cast<WORD>(token.number);
    } else if (token.kind == TokenKind::Name && Symbols().contains(token.text)) {
      key.id = static_cast<WORD>(Symbols().find(token.text)->second);
    } else if (token.kind == TokenKind::Name || token.kind == TokenKind::String) {
      key.isName = true;
      // Bare words and strings are both upper-cased, so icon and "Icon" make the same key.
      key.name = UpcaseString(token.kind == TokenKind::Name ? Utf8ToUtf16(token.text) : token.string);
      if (key.name.empty()) throw ScriptError(token.line, "empty resource name");
    } else {
      throw ScriptError(token.line, "expected a resource name, found " + Describe(token));
    }
    return key;
  }

  // FILEVERSION and PRODUCTVERSION: up to four numbers, most significant
  // first, each below 65536.
  void ParseFourPartVersion(DWORD& ms, DWORD& ls) {
    DWORD parts[4] = {};
    for (int i = 0; i < 4; ++i) {
      parts[i] = ParseWord("a version part");
      // Missing trailing parts stay 0, so 1,2 gives ms 0x00010002 and ls 0.
      if (Peek().kind != TokenKind::Comma) break;
      Next();
    }
    // 1,2,3,4 gives ms 0x00010002 and ls 0x00030004.
    ms = parts[0] << 16 | parts[1];
    ls = parts[2] << 16 | parts[3];
  }

  VersionStatement ParseVersion(int line, ResourceKey name) {
    VersionStatement version{line, std::move(name), language_, {}, {}};
    FixedVersionInfo& fixed = version.fixed;
    // Maps each single-value statement to the field it sets; the pointers point into this call's
    // version and are used only before it is returned.
    const std::map<std::string, DWORD*, std::less<>> simple = {{"FILEFLAGSMASK", &fixed.fileFlagsMask},
                                                               {"FILEFLAGS", &fixed.fileFlags},
                                                               {"FILEOS", &fixed.fileOS},
                                                               {"FILETYPE", &fixed.fileType},
                                                               {"FILESUBTYPE", &fixed.fileSubtype}};
    // Statements repeat until a token that is not a name; BEGIN and '{' are lexed as Begin, so the
    // loop stops there. A statement given twice keeps its last value.
    while (Peek().kind == TokenKind::Name) {
      const Token& statement = Next();
      if (statement.text == "FILEVERSION") {
        ParseFourPartVersion(fixed.fileVersionMS, fixed.fileVersionLS);
      } else if (statement.text == "PRODUCTVERSION") {
        ParseFourPartVersion(fixed.productVersionMS, fixed.productVersionLS);
      } else if (auto field = simple.find(statement.text); field != simple.end()) {
        *field->second = ParseValue();
      } else {
        throw ScriptError(statement.line, "unknown VERSIONINFO statement '" + statement.text + "'");
      }
    }
    version.children = ParseVersionBody();
    return version;
  }

  std::vector<VersionNode> ParseVersionBody() {
    // Called again for each BLOCK. Reaching the end of the script inside a body fails with
    // "expected BLOCK, VALUE or END", because Peek then stays on EndOfScript.
    Expect(TokenKind::Begin, "BEGIN");
    std::vector<VersionNode> nodes;
    while (Peek().kind != TokenKind::End) {
      if (IsWord("BLOCK")) {
        Next();
        VersionNode block;
        block.isBlock = true;
        block.key = ExpectString("a block name");
        block.children = ParseVersionBody();
        nodes.push_back(std::move(block));
      } else if (IsWord("VALUE")) {
        Next();
        nodes.push_back(ParseVersionValue());
      } else {
        throw ScriptError(Peek().line, "expected BLOCK, VALUE or END, found " + Describe(Peek()));
      }
    }
    // Consumes the END or '}' that stopped the loop.
    Next();
    return nodes;
  }

  // Text is the strings joined; numbers are WORDs, or DWORDs when written
  // with L.
  VersionNode ParseVersionValue() {
    VersionNode value;
    value.key = ExpectString("a value name");
    // A VALUE with only a key is allowed and carries no data.
    if (Peek().kind != TokenKind::Comma) return value;
    Next();
    const int line = Peek().line;
    // The first item decides between text and numbers, and every later item must match it.
    value.isText = Peek().kind == TokenKind::String;
    for (;;) {
      // Adjacent strings and comma-separated strings all go into one text, so "a" "b", "c" gives
      // abc.
      if (value.isText) {
        while (Peek().kind == TokenKind::String) value.text += Next().string;
      } else {
        bool isLong = false;
        DWORD number = ParseValue(&isLong);
        if (!isLong && number > 0xFFFF) throw ScriptError(line, "a number without L must be below 65536");
        // Written low byte first: 0x1234 gives bytes 34 12, and 0x1234L gives 34 12 00 00.
        for (int i = 0; i < (isLong ? 4 : 2); ++i) value.binary.push_back(static_cast<BYTE>(number >> (8 * i)));
      }
      if (Peek().kind != TokenKind::Comma) return value;
      Next();
      if ((Peek().kind == TokenKind::String) != value.isText) {
        throw ScriptError(Peek().line, "a VALUE holds either text or numbers, not both");
      }
    }
  }

  std::vector<Token> tokens_;
  std::size_t pos_ = 0;
  // The language of resources that come before any LANGUAGE statement.
  WORD language_ = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
};

}  // namespace

Script ParseScript(std::string_view text) { return Parser(Tokenize(text)).Run(); }

}  // namespace vh::rc
