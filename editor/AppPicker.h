// IconPickController: the app picker a sub-icon opens. It lists the apps that may go into the
// sub-icon's slot in up to three titled sections ("Selected", "Similar apps", "Other apps"),
// filters them by the search text, hands a tapped app to its action and slides its window away
// when done.
#pragma once

#include <functional>

#include "platform/uikit/UIViewController.h"

// Called with the chosen bundle ID.
using IconPickAction = std::function<void(id)>;

class IconPickController : public UIViewController {
public:
    ns::MutableArray m_allBundleIDs = ns::mutableArray();              // the "Other apps" candidates
    ns::MutableArray m_filteredBundleIDs = ns::mutableArray();         // what "Other apps" shows
    ns::MutableArray m_allSimilarBundleIDs = ns::mutableArray();       // the "Similar apps" candidates
    ns::MutableArray m_filteredSimilarBundleIDs = ns::mutableArray();  // what "Similar apps" shows
    id m_collectionView;
    IconPickAction m_actionBlock;
    weak_id m_plusButtonView;  // the sub-icon that opened the picker
    id m_previousID;           // the app that sub-icon shows now; nil for a plus sub-icon
};

namespace cairn {
objc::Class IconPickControllerClass();
}
