// Deposit upload and verification.
#include <stdexcept>

#include "server/call.h"
#include "server/methods_uploads.h"

namespace velmor::server {

void InsertaDepositos(Call&) {
    throw std::runtime_error("InsertaDepositos");
}
void VerificarDep(Call&) {
    throw std::runtime_error("VerificarDep");
}

}  // namespace velmor::server
