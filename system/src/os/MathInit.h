#pragma once

// The math library's settings from the configuration's `math` section, and its script
// functions: the start-up sequence calls each at its step.

// Builds the sine tables for math sin_table_size.
void TrigTableInit();
// Sets the BSP builder's math bsp_* tolerances and registers set_bsp_params.
void GeoInit();
