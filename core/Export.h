// What the library offers by name to the host, to outside callers and to its tests; everything
// else it defines is hidden (the extension is built with hidden visibility), so that its symbol
// table holds only these.
#pragma once

#define CAIRN_EXPORT __attribute__((visibility("default")))
