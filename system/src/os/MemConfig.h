#pragma once

class DataArray;

// Builds the heaps from the `mem` section of the configuration and makes heap 0 current.
void MemInit();
// Sets the pools' next hunk from a `pool` section's `big_hunk`.
void PoolAllocInit(DataArray *pool);
