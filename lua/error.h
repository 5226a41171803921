#pragma once

#include <stdexcept>
#include <string>

namespace lua {

// A Lua error that came back from a protected call: the message as Lua formatted it (with the
// position of the failing line in front) and the traceback of the Lua stack at the point of the
// error, one "file:line: in function ..." frame a line.
class Error : public std::runtime_error {
  public:
    explicit Error(std::string message, std::string traceback = {});

    const std::string& Message() const { return m_message; }
    const std::string& Traceback() const { return m_traceback; }

  private:
    std::string m_message;
    std::string m_traceback;
};

}  // namespace lua
