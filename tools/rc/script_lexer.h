// Splits a resource script into tokens: names, numbers (decimal or 0x hex,
// with an optional L or U suffix), strings ("..." or L"...", UTF-8 source),
// commas, "|", and BEGIN/END or braces. Comments are // and /* */.
#pragma once

#include "wintypes.h"

#include <string>
#include <string_view>
#include <vector>

namespace vh::rc {

enum class TokenKind { Name, Number, String, Comma, Pipe, Begin, End, EndOfScript };

struct Token {
  TokenKind kind = TokenKind::EndOfScript;
  int line = 0;
  std::string text;     // a name as written
  DWORD number = 0;     // a number's value
  bool isLong = false;  // a number written with the L suffix
  std::u16string string;
};

// Throws ScriptError on a character or string that cannot start a token.
std::vector<Token> Tokenize(std::string_view script);

std::string Describe(const Token& token);

}  // namespace vh::rc
