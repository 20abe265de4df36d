#include "editor/AppPicker.h"

#include <algorithm>

#include "core/Host.h"
#include "core/StackStore.h"
#include "editor/PickerCell.h"
#include "platform/uikit/UICollectionView.h"

using namespace objc;

namespace cairn {

namespace {

constexpr const char* kCellIdentifier = "cellIdentifier";
constexpr const char* kHeaderIdentifier = "HeaderView";
constexpr int64_t kBarStyleBlack = 1;
constexpr int64_t kStatusBarLightContent = 1;
constexpr uint64_t kCurveEaseOut = 131072;
constexpr double kHeaderHeight = 50;

enum class Section { Selected, Similar, Other };

// With an app selected: Selected, Similar, Other (the last only while it has apps); without:
// Similar and Other, the latter shown even when empty.
Section sectionAt(const IconPickController* self, int64_t index) {
    if (self->m_previousID) {
        if (index == 0) return Section::Selected;
        return index == 1 ? Section::Similar : Section::Other;
    }
    return index == 0 ? Section::Similar : Section::Other;
}

const char* titleOf(Section s) {
    switch (s) {
        case Section::Selected:
            return "Selected";
        case Section::Similar:
            return "Similar apps";
        case Section::Other:
            break;
    }
    return "Other apps";
}

const ns::MutableArray& listOf(const IconPickController* self, Section s) {
    return s == Section::Similar ? self->m_filteredSimilarBundleIDs : self->m_filteredBundleIDs;
}

id applicationController() { return send<id>(hostClass<"SBApplicationController">(), "sharedInstance"_sel); }

id applicationFor(const id& bundleID) {
    return send<id>(applicationController(), "applicationWithBundleIdentifier:"_sel, bundleID);
}

void removeAll(std::vector<id>& list, const id& value) {
    std::erase_if(list, [&](const id& entry) { return ns::equal(entry, value); });
}

std::vector<id> folderTitleOptions(const id& bundleID) {
    return itemsOf(send<id>(iconForBundleID(bundleID.get()), "folderTitleOptions"_sel));
}

bool intersects(const std::vector<id>& a, const std::vector<id>& b) {
    for (const id& x : a)
        for (const id& y : b)
            if (ns::equal(x, y)) return true;
    return false;
}

// The candidates, once per picker: every app the home screen shows, in name order, except the
// sub-apps of every stack, the parents of stacks that have a sub-app, and this stack's parent;
// the ones sharing a folder category with the parent go to "Similar apps".
void loadBundleIDs(IconPickController* self) {
    id sortDescriptor = send<id>(hostClass<"NSSortDescriptor">(), "sortDescriptorWithKey:ascending:selector:"_sel,
                                 ns::str("displayName"), true, "caseInsensitiveCompare:"_sel);
    id applications = send<id>(applicationController(), "allApplications"_sel);
    id sorted = send<id>(applications, "sortedArrayUsingDescriptors:"_sel, ns::array({sortDescriptor}));

    std::vector<id> all;
    for (const id& app : itemsOf(sorted)) {
        if (send<bool>(send<id>(app, "info"_sel), "hasHiddenTag"_sel)) continue;
        if (!send<id>(app, "displayName"_sel)) continue;
        all.push_back(send<id>(app, "bundleIdentifier"_sel));
    }

    id store = send<id>(CairnIconControllerClass(), "sharedInstance"_sel);
    for (const id& stack : itemsOf(send<id>(store, "cairnFolders"_sel))) {
        std::vector<id> entries = itemsOf(stack);
        if (entries.size() < 2) continue;
        bool hasSubApp = false;
        for (size_t i = 1; i < entries.size(); i++) {
            if (ns::isEmpty(entries[i])) continue;
            hasSubApp = true;
            removeAll(all, entries[i]);
        }
        if (hasSubApp) removeAll(all, entries[0]);
    }

    id parent = send<id>(self->m_plusButtonView.lock(), "parentBundleID"_sel);
    removeAll(all, parent);

    std::vector<id> parentOptions = folderTitleOptions(parent);
    std::vector<id> similar, other;
    for (const id& bundleID : all) {
        id icon = iconForBundleID(bundleID.get());
        bool isSimilar = icon && !ns::equal(send<id>(icon, "applicationBundleID"_sel), parent) &&
                         intersects(itemsOf(send<id>(icon, "folderTitleOptions"_sel)), parentOptions);
        (isSimilar ? similar : other).push_back(bundleID);
    }
    self->m_allBundleIDs = ns::mutableArray(std::move(other));
    self->m_allSimilarBundleIDs = ns::mutableArray(similar);
    self->m_filteredSimilarBundleIDs = ns::mutableArray(std::move(similar));
}

// The IDs whose application's display name contains the text, in any case.
ns::MutableArray filtered(const ns::MutableArray& list, const id& text) {
    std::vector<id> kept = list ? list->items() : std::vector<id>{};
    if (!ns::isEmpty(text)) {
        id needle = send<id>(text, "lowercaseString"_sel);
        std::erase_if(kept, [&](const id& bundleID) {
            id name = send<id>(applicationFor(bundleID), "displayName"_sel);
            return !name || !send<bool>(send<id>(name, "lowercaseString"_sel), "containsString:"_sel, needle);
        });
    }
    return ns::mutableArray(std::move(kept));
}

CGFloat sectionInset(const id& collectionView) {
    return (frameOf(collectionView).size.width - 4 * defaultIconSize().width) / 5;
}

id constraint(const id& view, SEL anchor, const id& other) {
    return send<id>(send<id>(view, anchor), "constraintEqualToAnchor:"_sel, send<id>(other, anchor));
}

void viewDidLoad(IconPickController* self, SEL cmd) {
    sendSuper(self, IconPickControllerClass(), cmd);
    loadBundleIDs(self);
    self->m_filteredBundleIDs = ns::mutableArray(self->m_allBundleIDs->items());

    id bar = send<id>(send<id>(self, "navigationController"_sel), "navigationBar"_sel);
    send(bar, "setTranslucent:"_sel, true);
    send(bar, "setBarStyle:"_sel, kBarStyleBlack);
    send(bar, "setPrefersLargeTitles:"_sel, true);
    id item = send<id>(self, "navigationItem"_sel);
    send(item, "setTitle:"_sel, ns::str("Select app"));
    id cancel = send<id>(alloc(hostClass<"UIBarButtonItem">()), "initWithTitle:style:target:action:"_sel,
                         ns::str("Cancel"), int64_t{0}, self, "dismiss"_sel);
    send(item, "setRightBarButtonItem:"_sel, cancel);

    id search = send<id>(alloc(hostClass<"UISearchController">()), "initWithSearchResultsController:"_sel, nullptr);
    send(search, "setObscuresBackgroundDuringPresentation:"_sel, false);
    send(search, "setSearchResultsUpdater:"_sel, self);
    send(item, "setSearchController:"_sel, search);
    send(item, "setHidesSearchBarWhenScrolling:"_sel, false);

    id layout = make(hostClass<"UICollectionViewFlowLayout">());
    // Rows as far apart as the home screen's, so that the labels under the icons stay clear of
    // the row below.
    constexpr double kRowSpacing = 30;
    send(layout, "setMinimumLineSpacing:"_sel, kRowSpacing);
    id grid =
        send<id>(alloc(hostClass<"UICollectionView">()), "initWithFrame:collectionViewLayout:"_sel, CGRectZero, layout);
    send(grid, "setBackgroundColor:"_sel, send<id>(hostClass<"UIColor">(), "clearColor"_sel));
    send(grid, "setDataSource:"_sel, self);
    send(grid, "setDelegate:"_sel, self);
    send(grid, "registerClass:forCellWithReuseIdentifier:"_sel, IconViewCellClass(), ns::str(kCellIdentifier));
    send(grid, "registerClass:forSupplementaryViewOfKind:withReuseIdentifier:"_sel,
         hostClass<"UICollectionReusableView">(), ns::str(UICollectionElementKindSectionHeader),
         ns::str(kHeaderIdentifier));
    self->m_collectionView = grid;

    id view = send<id>(self, "view"_sel);
    send(view, "addSubview:"_sel, grid);
    send(grid, "setTranslatesAutoresizingMaskIntoConstraints:"_sel, false);
    send(hostClass<"NSLayoutConstraint">(), "activateConstraints:"_sel,
         ns::array({constraint(grid, "leftAnchor"_sel, view), constraint(grid, "rightAnchor"_sel, view),
                    constraint(grid, "topAnchor"_sel, view), constraint(grid, "heightAnchor"_sel, view)}));
}

void updateSearchResults(IconPickController* self, Object* searchController) {
    id text = send<id>(send<id>(searchController, "searchBar"_sel), "text"_sel);
    self->m_filteredBundleIDs = filtered(self->m_allBundleIDs, text);
    self->m_filteredSimilarBundleIDs = filtered(self->m_allSimilarBundleIDs, text);
    send(self->m_collectionView, "reloadData"_sel);
}

// Slides the window down off the screen; when it is gone the sub-icon lets go of the window,
// and with it of the navigation controller and this picker.
void dismiss(IconPickController* self) {
    id item = send<id>(self, "navigationItem"_sel);
    send(send<id>(item, "searchController"_sel), "setActive:"_sel, false);
    CGSize screen = send<CGRect>(send<id>(hostClass<"UIScreen">(), "mainScreen"_sel), "bounds"_sel).size;
    id window = send<id>(send<id>(self, "view"_sel), "window"_sel);
    id picker = self->self();
    send(hostClass<"UIView">(), "animateWithDuration:delay:options:animations:completion:"_sel, 0.25, 0.0,
         kCurveEaseOut, std::function<void()>([shown = weak_id(window), screen] {
             send(shown.lock(), "setFrame:"_sel, CGRectMake(0, screen.height, screen.width, screen.height));
         }),
         std::function<void(bool)>([picker](bool) {
             auto* self = dynamic_cast<IconPickController*>(picker.get());
             id subicon = self->m_plusButtonView.lock();
             send(subicon, "setPickerWindow:"_sel, nullptr);
             send(subicon, "setDisplayingPicker:"_sel, false);
             self->m_actionBlock = nullptr;
             send(send<id>(picker, "navigationItem"_sel), "setRightBarButtonItem:"_sel, nullptr);
         }));
}

id cellForItem(IconPickController* self, Object* collectionView, Object* indexPath) {
    id cell = send<id>(collectionView, "dequeueReusableCellWithReuseIdentifier:forIndexPath:"_sel,
                       ns::str(kCellIdentifier), indexPath);
    Section section = sectionAt(self, send<int64_t>(indexPath, "section"_sel));
    if (section == Section::Selected) {
        send(cell, "setBundleID:"_sel, self->m_previousID);
        send(cell, "updateImage"_sel);
        send(cell, "removeSelectedOverlay"_sel);
        send(cell, "addSelectedOverlay"_sel);
    } else {
        const ns::MutableArray& list = listOf(self, section);
        int64_t row = send<int64_t>(indexPath, "item"_sel);
        send(cell, "setBundleID:"_sel,
             row >= 0 && static_cast<size_t>(row) < list->count() ? list->at(static_cast<size_t>(row)) : id());
        send(cell, "updateImage"_sel);
        send(cell, "removeSelectedOverlay"_sel);
    }
    send(cell, "setPickerController:"_sel, self);
    return cell;
}

id headerView(IconPickController* self, Object* collectionView, Object* kind, Object* indexPath) {
    id header = send<id>(collectionView, "dequeueReusableSupplementaryViewOfKind:withReuseIdentifier:forIndexPath:"_sel,
                         kind, ns::str(kHeaderIdentifier), indexPath);
    send(header, "setClipsToBounds:"_sel, false);
    // Headers are reused.
    for (const id& view : subviewsOf(header)) send(view, "removeFromSuperview"_sel);
    CGFloat inset = sectionInset(collectionView->self());
    CGSize size = frameOf(header).size;
    id label = send<id>(alloc(hostClass<"UILabel">()), "initWithFrame:"_sel,
                        CGRectMake(inset, inset / 2, size.width / 2, size.height));
    send(label, "setText:"_sel, ns::str(titleOf(sectionAt(self, send<int64_t>(indexPath, "section"_sel)))));
    send(label, "setTextColor:"_sel, send<id>(hostClass<"UIColor">(), "whiteColor"_sel));
    send(label, "setFont:"_sel, send<id>(hostClass<"UIFont">(), "boldSystemFontOfSize:"_sel, 34.0));
    send(label, "setAdjustsFontSizeToFitWidth:"_sel, true);
    send(header, "addSubview:"_sel, label);
    return header;
}

}  // namespace

Class IconPickControllerClass() {
    static Class cls = [] {
        Class c = objc_defineClass<IconPickController>("IconPickController", hostClass<"UIViewController">());
        IconViewCellClass();  // its cells' class is there from the start too
        class_defineMethod(c, "viewDidLoad"_sel,
                           imp([](IconPickController* self, SEL cmd) { viewDidLoad(self, cmd); }));
        class_defineMethod(c, "loadBundleIDs"_sel, imp([](IconPickController* self, SEL) { loadBundleIDs(self); }));
        class_defineMethod(c, "preferredStatusBarStyle"_sel,
                           imp([](IconPickController*, SEL) { return kStatusBarLightContent; }));
        class_defineMethod(c, "dismiss"_sel, imp([](IconPickController* self, SEL) { dismiss(self); }));
        class_defineMethod(c, "updateSearchResultsForSearchController:"_sel,
                           imp([](IconPickController* self, SEL, Object* sc) { updateSearchResults(self, sc); }));

        // Data source.
        class_defineMethod(c, "numberOfSectionsInCollectionView:"_sel, imp([](IconPickController* self, SEL, Object*) {
                               return int64_t{self->m_previousID && self->m_filteredBundleIDs->count() ? 3 : 2};
                           }));
        class_defineMethod(c, "collectionView:numberOfItemsInSection:"_sel,
                           imp([](IconPickController* self, SEL, Object*, int64_t index) {
                               Section section = sectionAt(self, index);
                               if (section == Section::Selected) return int64_t{1};
                               return static_cast<int64_t>(listOf(self, section)->count());
                           }));
        class_defineMethod(c, "collectionView:cellForItemAtIndexPath:"_sel,
                           imp([](IconPickController* self, SEL, Object* cv, Object* indexPath) {
                               return cellForItem(self, cv, indexPath);
                           }));
        class_defineMethod(c, "collectionView:viewForSupplementaryElementOfKind:atIndexPath:"_sel,
                           imp([](IconPickController* self, SEL, Object* cv, Object* kind, Object* indexPath) {
                               return headerView(self, cv, kind, indexPath);
                           }));

        // Flow layout: icon-sized items, four to a row with equal gaps, full-width headers.
        class_defineMethod(c, "collectionView:layout:sizeForItemAtIndexPath:"_sel,
                           imp([](IconPickController*, SEL, Object*, Object*, Object*) { return defaultIconSize(); }));
        class_defineMethod(c, "collectionView:layout:insetForSectionAtIndex:"_sel,
                           imp([](IconPickController*, SEL, Object* cv, Object*, int64_t) {
                               CGFloat i = sectionInset(cv->self());
                               return UIEdgeInsetsMake(i, i, i, i);
                           }));
        class_defineMethod(c, "collectionView:layout:referenceSizeForHeaderInSection:"_sel,
                           imp([](IconPickController*, SEL, Object* cv, Object*, int64_t) {
                               return CGSizeMake(frameOf(cv).size.width, kHeaderHeight);
                           }));

        // Properties.
        class_defineMethod(c, "actionBlock"_sel,
                           imp([](IconPickController* self, SEL) { return self->m_actionBlock; }));
        class_defineMethod(c, "setActionBlock:"_sel, imp([](IconPickController* self, SEL, IconPickAction action) {
                               self->m_actionBlock = std::move(action);
                           }));
        class_defineMethod(c, "setAction:"_sel, imp([](IconPickController* self, SEL, IconPickAction action) {
                               send(self, "setActionBlock:"_sel, std::move(action));
                           }));
        class_defineMethod(c, "plusButtonView"_sel,
                           imp([](IconPickController* self, SEL) { return self->m_plusButtonView.lock(); }));
        class_defineMethod(c, "setPlusButtonView:"_sel, imp([](IconPickController* self, SEL, Object* v) {
                               self->m_plusButtonView = v ? v->self() : id();
                           }));
        class_defineMethod(c, "previousID"_sel, imp([](IconPickController* self, SEL) { return self->m_previousID; }));
        class_defineMethod(c, "setPreviousID:"_sel, imp([](IconPickController* self, SEL, Object* v) {
                               self->m_previousID = v ? v->self() : id();
                           }));
        return c;
    }();
    return cls;
}

}  // namespace cairn
