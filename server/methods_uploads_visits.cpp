// Visit upload.
#include <stdexcept>

#include "server/call.h"
#include "server/methods_uploads.h"

namespace velmor::server {

void Visitas(Call&) {
    throw std::runtime_error("Visitas");
}

}  // namespace velmor::server
