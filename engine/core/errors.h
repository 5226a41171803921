#pragma once

#include <stdexcept>
#include <string>

// The error family that engine and shell code raise to their callers. Hooks, routines and thread
// bodies are the catch boundaries; everything below them throws one of these.
namespace engine {

// Text or bytes that do not have the expected form (a number that is not one, a bad header).
class FormatError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// An index or position outside the valid range of a buffer or a collection.
class IndexOutOfRangeError : public std::out_of_range {
  public:
    using std::out_of_range::out_of_range;
};

// A read that needs more bytes than the stream has left.
class EndOfStreamError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// An argument that the operation cannot work with.
class ArgumentError : public std::invalid_argument {
  public:
    using std::invalid_argument::invalid_argument;
};

// An operation on a buffer or reader that has not been set up.
class MissingBufferError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A file or resource that cannot be found, read or written.
class IoError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Access through a handle whose engine object has been destroyed.
class MissingReferenceError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace engine
