// Collection upload and verification.
#include <stdexcept>

#include "server/call.h"
#include "server/methods_uploads.h"

namespace velmor::server {

void InsertaCobros(Call&) {
    throw std::runtime_error("InsertaCobros");
}
void VerificarCR(Call&) {
    throw std::runtime_error("VerificarCR");
}

}  // namespace velmor::server
