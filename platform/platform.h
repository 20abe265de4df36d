// The platform as one library: loading it registers every class of Foundation and UIKit.
#pragma once

namespace platform {
// Registers the platform's classes; runs when the library loads, and is safe to call again.
void load();
}  // namespace platform
