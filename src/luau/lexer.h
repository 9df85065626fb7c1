#pragma once
// Luau tokens. The lexer never fails: malformed input becomes a "broken"
// token that the parser reports with Luau's wording.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace game::luau {

enum class Tok : uint8_t {
  Eof,
  Name,
  Number,
  String,        // quoted or long-bracket string; `text` is the raw body
  InterpSimple,  // `text` with no expression
  InterpBegin,   // `text{
  InterpMid,     // }text{
  InterpEnd,     // }text`
  Attribute,     // @name
  // reserved words
  And, Break, Do, Else, Elseif, End, False, For, Function, If, In, Local, Nil, Not, Or, Repeat,
  Return, Then, True, Until, While,
  // operators and punctuation
  Plus, Minus, Star, Slash, FloorDiv, Percent, Caret, Hash, Eq, Ne, Le, Ge, Lt, Gt, Assign,
  LParen, RParen, LBrace, RBrace, LBracket, RBracket, Semicolon, Colon, DoubleColon, Comma, Dot,
  Dot2, Dot3, Arrow, PlusAssign, MinusAssign, StarAssign, SlashAssign, FloorDivAssign,
  PercentAssign, CaretAssign, ConcatAssign, Amp, Pipe, Question, Bang,
  OtherChar,        // any other single byte; `text` holds it
  BrokenString,     // unfinished quoted or interpolated string
  BrokenComment,    // unfinished long comment
  BrokenDoubleBrace,  // `{{` inside an interpolated string
  BrokenUnicode,    // a byte >= 0x80 outside strings and comments; `codepoint` when decodable
};

struct Token {
  Tok type = Tok::Eof;
  int line = 1;    // 1-based
  int column = 1;  // 1-based, in bytes
  int end_line = 1;
  std::string_view text;  // names, numbers, string bodies, attributes (without '@')
  uint32_t codepoint = 0;
  int long_sep = -1;      // >= 0 for long-bracket strings
};

// Luau's spelling of a token in messages ("'end'", "<eof>", "'foo'", "\"str\"").
std::string token_text(const Token& t);
// Spelling of a token kind without data ("'end'", "identifier", "string").
std::string token_kind_text(Tok t);

// Splits the whole source into tokens (comments dropped); the last token is Eof.
std::vector<Token> tokenize(std::string_view source);

}  // namespace game::luau
