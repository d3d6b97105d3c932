#pragma once

// The options as they are saved: empty until the options keep a record of their own.
struct OptionData {};
