#pragma once

// The game's script utility functions.
namespace KTUtl {
void Init();
}
