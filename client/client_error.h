#pragma once
// A failure of the client that carries the message the user is shown.
#include <stdexcept>

namespace velmor::client {

class ClientError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace velmor::client
