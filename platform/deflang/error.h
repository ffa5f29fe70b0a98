// The one error of the definition language and of the definitions built on it: the file, the line
// and column (1-based; 0 when not known) and the message. what() reads "file:line:column: message"
// ("file:line: message" without a column, "file: message" without a line).
#pragma once

#include <stdexcept>
#include <string>

namespace plr::deflang {

class DefinitionError : public std::runtime_error {
 public:
  DefinitionError(const std::string& file, int line, const std::string& message);
  DefinitionError(const std::string& file, int line, int column, const std::string& message);

  const std::string& file() const { return file_; }
  int line() const { return line_; }
  int column() const { return column_; }
  const std::string& message() const { return message_; }

 private:
  std::string file_;
  int line_;
  int column_;
  std::string message_;
};

}  // namespace plr::deflang
