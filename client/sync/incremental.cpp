#include "client/sync/incremental.h"

namespace velmor::sync {

std::vector<CatalogueStep> incremental_steps() {
    return {};
}

}  // namespace velmor::sync
