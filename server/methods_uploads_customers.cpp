// New customer and new consignee uploads.
#include <stdexcept>

#include "server/call.h"
#include "server/methods_uploads.h"

namespace velmor::server {

void InsertaClientes(Call&) {
    throw std::runtime_error("InsertaClientes");
}
void InsertaDirsClientes(Call&) {
    throw std::runtime_error("InsertaDirsClientes");
}

}  // namespace velmor::server
