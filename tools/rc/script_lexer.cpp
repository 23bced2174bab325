/*
 * Turns resource-script text into a vector of tokens that always ends with one EndOfScript token,
 * and records each token's 1-based line for error messages. Tokenize runs a one-shot Lexer. Its
 * Run loop skips blanks and comments, then chooses a reader by the first character: punctuation, a
 * plain or L-prefixed string, a number, or a word. BEGIN and END become the same kinds as the
 * braces. Escapes in strings are decoded and the text is converted from UTF-8 to UTF-16; numbers
 * are limited to 32 bits; anything unreadable throws ScriptError.
 */
#include "script_lexer.h"

#include "script_error.h"
#include "text/utf.h"

#include <cctype>

namespace vh::rc {
namespace {

bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

bool IsPunctuation(char c) { return c == ',' || c == '|' || c == '{' || c == '}'; }

TokenKind PunctuationKind(char c) {
  switch (c) {
    case ',':
      return TokenKind::Comma;
    case '|':
      return TokenKind::Pipe;
    case '{':
      return TokenKind::Begin;
    default:
      return TokenKind::End;
  }
}

class Lexer {
 public:
  explicit Lexer(std::string_view script) : s_(script) {}

  std::vector<Token> Run() {
    std::vector<Token> tokens;
    for (;;) {
      SkipSpaceAndComments();
      Token token;
      token.line = line_;
      // At the end the default Token, whose kind is EndOfScript, is pushed, so the parser always
      // has one token to look at past the last real one.
      if (pos_ >= s_.size()) {
        tokens.push_back(token);
        return tokens;
      }
      char c = s_[pos_];
      if (c == '#') throw ScriptError(line_, "preprocessor directives are not supported");
      if (IsPunctuation(c)) {
        token.kind = PunctuationKind(c);
        ++pos_;
      } else if (c == '"' || (c == 'L' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '"')) {
        if (c == 'L') ++pos_;
        token.kind = TokenKind::String;
        token.string = Utf8ToUtf16(ReadString());
      } else if (std::isdigit(static_cast<unsigned char>(c))) {
        token.kind = TokenKind::Number;
        ReadNumber(token);
      } else if (IsNameStart(c)) {
        std::size_t start = pos_;
        while (pos_ < s_.size() && IsNameChar(s_[pos_])) ++pos_;
        token.text = std::string(s_.substr(start, pos_ - start));
        // Matching is case-sensitive, so 'begin' stays a Name.
        token.kind = token.text == "BEGIN" ? TokenKind::Begin : token.text == "END" ? TokenKind::End : TokenKind::Name;
      } else {
        throw ScriptError(line_, std::string("unexpected character '") + c + "'");
      }
      tokens.push_back(std::move(token));
    }
  }

 private:
  // Counts every newline, including those inside block comments, so line_ is right for the next
  // token. A '/' not followed by '/' or '*' is left for Run, which rejects it.
  void SkipSpaceAndComments() {
    while (pos_ < s_.size()) {
      if (s_[pos_] == '\n') {
        ++line_;
        ++pos_;
      } else if (std::isspace(static_cast<unsigned char>(s_[pos_]))) {
        ++pos_;
      } else if (s_.substr(pos_, 2) == "//") {
        while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
      } else if (s_.substr(pos_, 2) == "/*") {
        const int start = line_;
        pos_ += 2;
        while (pos_ < s_.size() && s_.substr(pos_, 2) != "*/") {
          if (s_[pos_] == '\n') ++line_;
          ++pos_;
        }
        // The error names the line where the comment opened, not the end of the script.
        if (pos_ >= s_.size()) throw ScriptError(start, "comment not closed");
        pos_ += 2;
      } else {
        return;
      }
    }
  }

  // A quoted string: "" stands for a quote; \\, \", \n, \r and \t are
  // escapes. Returns the UTF-8 text between the quotes.
  std::string ReadString() {
    const int start = line_;
    std::string text;
    ++pos_;
    for (;;) {
      // Strings cannot span lines, and the error reports the line of the opening quote.
      if (pos_ >= s_.size() || s_[pos_] == '\n') throw ScriptError(start, "string not closed");
      char c = s_[pos_++];
      if (c == '"') {
        if (pos_ < s_.size() && s_[pos_] == '"') {
          text.push_back('"');
          ++pos_;
          continue;
        }
        return text;
      }
      if (c != '\\') {
        text.push_back(c);
        continue;
      }
      // A backslash as the very last character gives '\0', which falls to the unsupported-escape
      // error.
      char escape = pos_ < s_.size() ? s_[pos_++] : '\0';
      switch (escape) {
        case '\\':
          text.push_back('\\');
          break;
        case '"':
          text.push_back('"');
          break;
        case 'n':
          text.push_back('\n');
          break;
        case 'r':
          text.push_back('\r');
          break;
        case 't':
          text.push_back('\t');
          break;
        default:
          throw ScriptError(line_, std::string("unsupported escape '\\") + escape + "' in string");
      }
    }
  }

  // Digits are read with isxdigit in both bases and stopped by digit >= base, so in decimal "12a"
  // stops at 'a' and then fails as malformed, while "0x1F" gives 31.
  void ReadNumber(Token& token) {
    int base = 10;
    if (s_.substr(pos_, 2) == "0x" || s_.substr(pos_, 2) == "0X") {
      base = 16;
      pos_ += 2;
    }
    const std::size_t start = pos_;
    ULONGLONG value = 0;
    while (pos_ < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[pos_]))) {
      const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(s_[pos_])));
      const int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : c - 'a' + 10;
      if (digit >= base) break;
      value = value * static_cast<ULONGLONG>(base) + static_cast<ULONGLONG>(digit);
      // Checked after every digit, so value is at most 0xFFFFFFFF before the next multiply and the
      // 64-bit arithmetic cannot wrap.
      if (value > 0xFFFFFFFFull) throw ScriptError(line_, "number too large");
      ++pos_;
    }
    if (pos_ == start) throw ScriptError(line_, "number without digits");
    // Suffixes may repeat in any order; only L or l is recorded, and U is accepted and dropped.
    while (pos_ < s_.size() && (s_[pos_] == 'L' || s_[pos_] == 'l' || s_[pos_] == 'U' || s_[pos_] == 'u')) {
      if (s_[pos_] == 'L' || s_[pos_] == 'l') token.isLong = true;
      ++pos_;
    }
    if (pos_ < s_.size() && IsNameChar(s_[pos_])) throw ScriptError(line_, "malformed number");
    token.number = static_cast<DWORD>(value);
  }

  std::string_view s_;
  std::size_t pos_ = 0;
  int line_ = 1;
};

}  // namespace

std::vector<Token> Tokenize(std::string_view script) { return Lexer(script).Run(); }

// Gives a token as it should read in an error message, such as number 5 or string "x".
std::string Describe(const Token& token) {
  switch (token.kind) {
    case TokenKind::Name:
      return "'" + token.text + "'";
    case TokenKind::Number:
      return "number " + std::to_string(token.number);
    case TokenKind::String:
      return "string \"" + Utf16ToUtf8(token.string) + "\"";
    case TokenKind::Comma:
      return "','";
    case TokenKind::Pipe:
      return "'|'";
    case TokenKind::Begin:
      return "BEGIN";
    case TokenKind::End:
      return "END";
    case TokenKind::EndOfScript:
      return "end of script";
  }
  return {};
}

}  // namespace vh::rc
