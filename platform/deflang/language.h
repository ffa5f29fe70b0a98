// The definition language: the text form shared by window definitions (platform/ui/window_def.h),
// report definitions (platform/report/report_def.h) and the report designs users keep. This layer
// knows the syntax only; each kind of definition gives the words their meaning.
//
// SYNTAX
// ------
// UTF-8 text made of statements, one per line:
//
//     <word> [?Equate] ["text"] attribute attribute ...
//
// A token is a word (bare text up to a blank, "(" or a quote), an equate (a word starting with
// "?"), a string in double quotes (inside it \" is a quote and \\ a backslash; no other escape),
// or an attribute: a word followed at once by arguments in parentheses ("at(8,20,60,10)",
// "format(\"64L(2)|M~Item ID~@s15@\")"). Arguments are separated by commas; an argument is a quoted
// string or bare text up to the next comma or closing parenthesis (it may hold balanced
// parentheses; blanks around it are dropped). "#" outside a string starts a comment that runs to
// the end of the line. A line ending in a backslash (outside a string) continues on the next line.
// Blank lines, and lines of nothing but blanks, form feeds or vertical tabs, are no statements.
//
// Parse never crashes and never reads past its input, whatever the bytes: malformed text is a
// DefinitionError naming the file, line and column.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/text.h"
#include "platform/deflang/error.h"
#include "platform/deflang/geometry.h"

namespace plr::deflang {

struct Token {
  enum Type { kWord, kString, kEquate, kAttribute } type = kWord;
  std::string text;               // the word, the string's text, the equate or the attribute name
  std::vector<std::string> args;  // an attribute's arguments
  std::vector<bool> argQuoted;    // for each argument: given as a quoted string
  int line = 0;                   // where the token starts (1-based)
  int column = 0;
};

struct Statement {
  std::vector<Token> tokens;  // never empty
  int line = 0;               // the statement's first line
};

// Splits definition text into statements; `fileName` names the text in errors. Throws DefinitionError.
std::vector<Statement> Parse(std::string_view text, const std::string& fileName);

struct WriteOptions {
  // Lower-case words whose statements open a block that "end" closes: their contents are indented.
  std::vector<std::string> blockWords;
  int indent = 2;
  int width = 110;  // longer statements continue on the next line (with a backslash)
};

// Writes statements back as text that parses to the same statements (Equivalent). Comments and
// the original layout are not kept.
std::string Write(const std::vector<Statement>& statements, const WriteOptions& options = {});

// True when both hold the same tokens in the same statements (positions aside).
bool Equivalent(const std::vector<Statement>& a, const std::vector<Statement>& b);

// Case-free comparison of words (ASCII letters), as the definitions compare kinds and attributes.
std::string Lower(std::string_view text);
using core::EqualNoCase;

}  // namespace plr::deflang
