#pragma once
// The incremental road: per catalogue the ids changed in the period, then one document per id,
// each record committed and followed by its marker.
#include <vector>

#include "client/sync/driver.h"

namespace velmor::sync {

std::vector<CatalogueStep> incremental_steps();

}  // namespace velmor::sync
