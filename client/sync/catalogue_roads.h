#pragma once
// The catalogue steps of both roads, plugged into a driver.
#include "client/sync/driver.h"

namespace velmor::sync {

// The incremental steps and the block steps, in run order.
void add_catalogue_roads(SyncDriver& driver);

}  // namespace velmor::sync
