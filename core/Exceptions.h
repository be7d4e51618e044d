#pragma once
// The program's general exception and the base of the named error classes.

#include <stdexcept>
#include <string>

namespace telvo {

// Every error that the program reports to the user with a text derives from this class.
class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& Msg) : std::runtime_error(Msg) {}
};

// Reading from or writing to a stream came short.
class EReadError : public Exception {
 public:
  using Exception::Exception;
};
class EWriteError : public Exception {
 public:
  using Exception::Exception;
};

}  // namespace telvo
