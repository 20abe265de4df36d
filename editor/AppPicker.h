// IconPickController: the app picker a sub-icon opens. It lists the apps that may go into the
// sub-icon's slot in up to three titled sections ("Selected", "Similar apps", "Other apps"),
// filters them by the search text, hands a tapped app to its action and slides its window away
// when done.
#pragma once

#include <functional>

#include "runtime/objc.h"

namespace cairn {

// Called with the chosen bundle ID.
using IconPickAction = std::function<void(objc::id)>;

// IconPickController, a UIViewController made through the runtime. Its state: the candidate
// lists (allBundleIDs, filteredBundleIDs, allSimilarBundleIDs, filteredSimilarBundleIDs), the
// grid (collectionView), and the properties actionBlock, plusButtonView (the sub-icon that opened
// it, held weakly) and previousID (the app that sub-icon shows now; nil for a plus sub-icon).
objc::Class IconPickControllerClass();

}  // namespace cairn
