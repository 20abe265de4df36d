/*
 * Makes at run time a view controller class that shows a searchable grid of apps and slides its
 * own window away when dismissed. The sub-icon must be set before the view loads, because
 * viewDidLoad works out the candidates from that sub-icon's parent. This gives two full lists,
 * similar and other apps, which searching leaves alone: each search derives two filtered lists
 * from them, and the data source methods read those. The cells receive the picker itself along
 * with their bundle ID. The class function at the end ties the functions to the selectors UIKit
 * and the sub-icon send.
 */
#include "editor/AppPicker.h"

#include <algorithm>

#include "core/Classes.h"
#include "core/StackStore.h"
#include "editor/PickerCell.h"
#include "platform/uikit/constants.h"

using namespace objc;

namespace cairn {

namespace {

constexpr double kHeaderHeight = 50;

// Looks up an ivar of the picker by name. The name has to be one that IconPickControllerClass
// adds, since the state lives in the runtime object and not in a C++ struct.
template <SelectorName Name>
const Ivar* var() {
    return ivar<"IconPickController", Name>();
}

// What a section means, as opposed to its index, which shifts by one when an app is selected.
// sectionAt turns an index into one of these.
enum class Section { Selected, Similar, Other };

// With an app selected: Selected, Similar, Other (the last only while it has apps); without:
// Similar and Other, the latter shown even when empty.
Section sectionAt(Object* self, int64_t index) {
    // numberOfSections tests the same ivar, so the two must change together. With a selected app,
    // indexes 0, 1 and 2 mean Selected, Similar and Other; without one, 0 and 1 mean Similar and
    // Other.
    if (object_getIvar(self, var<"_previousID">())) {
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

// The filtered list behind a section. Selected has no list and would get that of the other apps
// here, so cellForItem and numberOfItems deal with it before they call this.
id listOf(Object* self, Section s) {
    return object_getIvar(self,
                          s == Section::Similar ? var<"_filteredSimilarBundleIDs">() : var<"_filteredBundleIDs">());
}

id applicationController() { return send<id>(hostClass<"SBApplicationController">(), "sharedInstance"_sel); }

id applicationFor(const id& bundleID) {
    return send<id>(applicationController(), "applicationWithBundleIdentifier:"_sel, bundleID);
}

// Drops every equal entry and keeps the order of the rest, so the candidates stay sorted by name
// while stacks are taken out of them.
void removeAll(std::vector<id>& list, const id& value) {
    std::erase_if(list, [&](const id& entry) { return equal(entry, value); });
}

std::vector<id> folderTitleOptions(const id& bundleID) {
    return itemsOf(send<id>(iconForBundleID(bundleID.get()), "folderTitleOptions"_sel));
}

// Compares every pair, which suits short lists. If either list is empty the answer is false, so
// for a parent without categories all candidates land in the other apps and the similar section
// has no items.
bool intersects(const std::vector<id>& a, const std::vector<id>& b) {
    for (const id& x : a)
        for (const id& y : b)
            if (equal(x, y)) return true;
    return false;
}

// The candidates, once per picker: every app the home screen shows, in name order, except the
// sub-apps of every stack, the parents of stacks that have a sub-app, and this stack's parent;
// the ones sharing a folder category with the parent go to "Similar apps".
void loadBundleIDs(Object* self, SEL) {
    // Sorting comes first and ignores case. The steps after it append or erase in order, so both
    // resulting lists, and whatever a search keeps of them, are in name order without sorting
    // again.
    id sortDescriptor = send<id>(hostClass<"NSSortDescriptor">(), "sortDescriptorWithKey:ascending:selector:"_sel,
                                 text<"displayName">(), true, "caseInsensitiveCompare:"_sel);
    id applications = send<id>(applicationController(), "allApplications"_sel);
    id sorted = send<id>(applications, "sortedArrayUsingDescriptors:"_sel, arrayOf({sortDescriptor}));

    std::vector<id> all;
    for (const id& app : itemsOf(sorted)) {
        if (send<bool>(send<id>(app, "info"_sel), "hasHiddenTag"_sel)) continue;
        if (!send<id>(app, "displayName"_sel)) continue;
        all.push_back(send<id>(app, "bundleIdentifier"_sel));
    }

    id store = send<id>(CairnIconControllerClass(), "sharedInstance"_sel);
    for (const id& stack : itemsOf(send<id>(store, "cairnFolders"_sel))) {
        std::vector<id> entries = itemsOf(stack);
        // A list of fewer than two entries has no slot, so it hides nobody and its parent remains
        // a candidate.
        if (entries.size() < 2) continue;
        // The parent goes only once a filled slot is found. A stack of A, an empty slot and B
        // removes both B and A; a stack of A and two empty slots removes nothing, so A can still
        // be picked.
        bool hasSubApp = false;
        for (size_t i = 1; i < entries.size(); i++) {
            if (isEmptyText(entries[i])) continue;
            hasSubApp = true;
            removeAll(all, entries[i]);
        }
        if (hasSubApp) removeAll(all, entries[0]);
    }

    // The loop above leaves this parent in when its stack has no sub-app yet, or when it has no
    // stack at all. Removing it here regardless keeps an app from being offered as its own
    // sub-app.
    id parent = send<id>(object_getIvar(self, var<"_plusButtonView">()), "parentBundleID"_sel);
    removeAll(all, parent);

    std::vector<id> parentOptions = folderTitleOptions(parent);
    std::vector<id> similar, other;
    for (const id& bundleID : all) {
        id icon = iconForBundleID(bundleID.get());
        // An app without an icon in the home screen's model has no categories to compare, so it is
        // listed with the other apps rather than left out.
        bool isSimilar = icon && !equal(send<id>(icon, "applicationBundleID"_sel), parent) &&
                         intersects(itemsOf(send<id>(icon, "folderTitleOptions"_sel)), parentOptions);
        (isSimilar ? similar : other).push_back(bundleID);
    }
    object_setIvar(self, var<"_allBundleIDs">(), mutableArrayOf(other));
    object_setIvar(self, var<"_allSimilarBundleIDs">(), mutableArrayOf(similar));
    // The shown list of similar apps is filled here, but that of the other apps is filled by
    // viewDidLoad. Running this method again by itself would therefore leave _filteredBundleIDs as
    // it was.
    object_setIvar(self, var<"_filteredSimilarBundleIDs">(), mutableArrayOf(similar));
}

// The IDs whose application's display name contains the text, in any case.
id filtered(const id& list, const id& searchText) {
    // Starts from a copy of the full list, so an empty search text gives back every candidate.
    std::vector<id> kept = itemsOf(list);
    if (!isEmptyText(searchText)) {
        // Both sides are lowercased before the comparison: "OTE" becomes "ote" and finds "Notes".
        // An app whose name can't be read is dropped while a search text is present.
        id needle = send<id>(searchText, "lowercaseString"_sel);
        std::erase_if(kept, [&](const id& bundleID) {
            id name = send<id>(applicationFor(bundleID), "displayName"_sel);
            return !name || !send<bool>(send<id>(name, "lowercaseString"_sel), "containsString:"_sel, needle);
        });
    }
    return mutableArrayOf(kept);
}

// The gap that lets four icons and five equal gaps fill the width. With a grid 375 wide and icons
// 60 wide it is (375 - 240) / 5 = 27. The section insets and the header label both use it, which
// lines the title up with the first icon.
CGFloat sectionInset(const id& collectionView) {
    return (frameOf(collectionView).size.width - 4 * defaultIconSize().width) / 5;
}

// Makes an equality constraint between the same anchor of two views. It has no effect until it is
// activated, which viewDidLoad does for all four together.
id constraint(const id& view, SEL anchor, const id& other) {
    return send<id>(send<id>(view, anchor), "constraintEqualToAnchor:"_sel, send<id>(other, anchor));
}

void viewDidLoad(Object* self, SEL cmd) {
    superSend(IconPickControllerClass(), self, cmd);
    // Must run before the filtered list is copied on the next line and before the grid asks for
    // its sections, as both depend on the full lists.
    send(self, "loadBundleIDs"_sel);
    object_setIvar(self, var<"_filteredBundleIDs">(),
                   mutableArrayOf(itemsOf(object_getIvar(self, var<"_allBundleIDs">()))));

    id bar = send<id>(send<id>(self, "navigationController"_sel), "navigationBar"_sel);
    send(bar, "setTranslucent:"_sel, true);
    send(bar, "setBarStyle:"_sel, UIBarStyleBlack);
    send(bar, "setPrefersLargeTitles:"_sel, true);
    id item = send<id>(self, "navigationItem"_sel);
    send(item, "setTitle:"_sel, text<"Select app">());
    id cancel = send<id>(alloc(hostClass<"UIBarButtonItem">()), "initWithTitle:style:target:action:"_sel,
                         text<"Cancel">(), UIBarButtonItemStylePlain, self, "dismiss"_sel);
    send(item, "setRightBarButtonItem:"_sel, cancel);

    // With no separate results controller, the results appear in this same grid. That is why the
    // background must not be obscured during a search: the grid has to stay visible and take taps.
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
    // Both reuse identifiers must match the ones cellForItem and headerView dequeue with; UIKit
    // raises an exception for an identifier that was never registered.
    send(grid, "registerClass:forCellWithReuseIdentifier:"_sel, IconViewCellClass(), text<"cellIdentifier">());
    send(grid, "registerClass:forSupplementaryViewOfKind:withReuseIdentifier:"_sel,
         hostClass<"UICollectionReusableView">(), string(UICollectionElementKindSectionHeader), text<"HeaderView">());
    // Kept so that updateSearchResults can reload the grid.
    object_setIvar(self, var<"_collectionView">(), grid);

    id view = send<id>(self, "view"_sel);
    send(view, "addSubview:"_sel, grid);
    // Without this, constraints made from the grid's zero frame would conflict with the four
    // below. The grid must also be a subview already, because activating a constraint between
    // views with no common ancestor raises an exception.
    send(grid, "setTranslatesAutoresizingMaskIntoConstraints:"_sel, false);
    send(hostClass<"NSLayoutConstraint">(), "activateConstraints:"_sel,
         arrayOf({constraint(grid, "leftAnchor"_sel, view), constraint(grid, "rightAnchor"_sel, view),
                  constraint(grid, "topAnchor"_sel, view), constraint(grid, "heightAnchor"_sel, view)}));
}

void updateSearchResults(Object* self, SEL, Object* searchController) {
    id searchText = send<id>(send<id>(searchController, "searchBar"_sel), "text"_sel);
    // Filters the full list, not the one shown, so that deleting a letter brings apps back. Both
    // filtered lists are replaced before the reload, since the section count and the item counts
    // are read from them. The selected app is not filtered and stays on top.
    object_setIvar(self, var<"_filteredBundleIDs">(),
                   filtered(object_getIvar(self, var<"_allBundleIDs">()), searchText));
    object_setIvar(self, var<"_filteredSimilarBundleIDs">(),
                   filtered(object_getIvar(self, var<"_allSimilarBundleIDs">()), searchText));
    send(object_getIvar(self, var<"_collectionView">()), "reloadData"_sel);
}

// Slides the window down off the screen; when it is gone the sub-icon lets go of the window,
// and with it of the navigation controller and this picker.
void dismiss(Object* self, SEL) {
    id item = send<id>(self, "navigationItem"_sel);
    send(send<id>(item, "searchController"_sel), "setActive:"_sel, false);
    CGSize screen = screenBounds().size;
    id window = send<id>(send<id>(self, "view"_sel), "window"_sel);
    // The completion holds this reference, so the picker outlives the moment the sub-icon lets go
    // of the window and the steps after that still have an object to work on. The animation holds
    // the window weakly instead.
    id picker = self->self();
    send(hostClass<"UIView">(), "animateWithDuration:delay:options:animations:completion:"_sel, 0.25, 0.0,
         UIViewAnimationOptionCurveEaseOut, std::function<void()>([shown = weak_id(window), screen] {
             send(shown.lock(), "setFrame:"_sel, CGRectMake(0, screen.height, screen.width, screen.height));
         }),
         std::function<void(bool)>([picker](bool) {
             id subicon = send<id>(picker, "plusButtonView"_sel);
             send(subicon, "setPickerWindow:"_sel, nullptr);
             send(subicon, "setDisplayingPicker:"_sel, false);
             // Storing an empty action releases whatever the old one had captured.
             send(picker, "setActionBlock:"_sel, IconPickAction());
             send(send<id>(picker, "navigationItem"_sel), "setRightBarButtonItem:"_sel, nullptr);
         }));
}

id cellForItem(Object* self, SEL, Object* collectionView, Object* indexPath) {
    id cell = send<id>(collectionView, "dequeueReusableCellWithReuseIdentifier:forIndexPath:"_sel,
                       text<"cellIdentifier">(), indexPath);
    Section section = sectionAt(self, send<int64_t>(indexPath, "section"_sel));
    // Cells are reused, so one that showed the selected app may come back for another. The overlay
    // is therefore removed in both branches, and removed before it is added here so that it can't
    // be stacked twice.
    if (section == Section::Selected) {
        send(cell, "setBundleID:"_sel, object_getIvar(self, var<"_previousID">()));
        send(cell, "updateImage"_sel);
        send(cell, "removeSelectedOverlay"_sel);
        send(cell, "addSelectedOverlay"_sel);
    } else {
        id list = listOf(self, section);
        int64_t row = send<int64_t>(indexPath, "item"_sel);
        // A row outside the list gives the cell a nil bundle ID instead of reading past the end.
        // The ID is set before updateImage so that the image is made for the new app.
        send(
            cell, "setBundleID:"_sel,
            row >= 0 && static_cast<uint64_t>(row) < countOf(list) ? objectAt(list, static_cast<uint64_t>(row)) : id());
        send(cell, "updateImage"_sel);
        send(cell, "removeSelectedOverlay"_sel);
    }
    send(cell, "setPickerController:"_sel, self);
    return cell;
}

id headerView(Object* self, SEL, Object* collectionView, Object* kind, Object* indexPath) {
    id header = send<id>(collectionView, "dequeueReusableSupplementaryViewOfKind:withReuseIdentifier:forIndexPath:"_sel,
                         kind, text<"HeaderView">(), indexPath);
    // The label is as tall as the header but starts half a gap lower, so it runs out at the
    // bottom. With a gap of 27 and a header 50 high it spans 13.5 to 63.5, which still ends within
    // the section's top inset, 50 to 77.
    send(header, "setClipsToBounds:"_sel, false);
    // Headers are reused.
    for (const id& view : subviewsOf(header)) send(view, "removeFromSuperview"_sel);
    CGFloat inset = sectionInset(collectionView->self());
    CGSize size = frameOf(header).size;
    id label = send<id>(alloc(hostClass<"UILabel">()), "initWithFrame:"_sel,
                        CGRectMake(inset, inset / 2, size.width / 2, size.height));
    send(label, "setText:"_sel, string(titleOf(sectionAt(self, send<int64_t>(indexPath, "section"_sel)))));
    send(label, "setTextColor:"_sel, send<id>(hostClass<"UIColor">(), "whiteColor"_sel));
    send(label, "setFont:"_sel, send<id>(hostClass<"UIFont">(), "boldSystemFontOfSize:"_sel, 34.0));
    // The label has half the header's width, so a long title shrinks instead of being cut.
    send(label, "setAdjustsFontSizeToFitWidth:"_sel, true);
    send(header, "addSubview:"_sel, label);
    return header;
}

// Three sections need both a selected app and at least one other app left by the search. If the
// search empties the other apps, that section goes when an app is selected, but stays with no
// items when none is.
int64_t numberOfSections(Object* self, SEL, Object*) {
    bool others = countOf(object_getIvar(self, var<"_filteredBundleIDs">())) != 0;
    return object_getIvar(self, var<"_previousID">()) && others ? 3 : 2;
}

int64_t numberOfItems(Object* self, SEL, Object*, int64_t index) {
    Section section = sectionAt(self, index);
    if (section == Section::Selected) return 1;
    return static_cast<int64_t>(countOf(listOf(self, section)));
}

}  // namespace

// Builds and registers the class on the first call and returns the same one afterwards.
Class IconPickControllerClass() {
    static const Class cls = [] {
        Class c = allocateClass("UIViewController", "IconPickController");
        IconViewCellClass();  // its cells' class is there from the start too
        addIvar<id>(c, "_allBundleIDs");
        addIvar<id>(c, "_filteredBundleIDs");
        addIvar<id>(c, "_allSimilarBundleIDs");
        addIvar<id>(c, "_filteredSimilarBundleIDs");
        addIvar<id>(c, "_collectionView");
        addIvar<IconPickAction>(c, "_actionBlock");
        // Weak, because the sub-icon owns the window and through it this picker; a strong
        // reference back would keep all of them alive.
        addIvar<weak_id>(c, "_plusButtonView");
        addIvar<id>(c, "_previousID");

        // The type strings must agree with the C++ signatures. For example, "q@:@q" returns a
        // 64-bit integer and takes self, the selector, an object and another 64-bit integer.
        class_addMethod(c, "viewDidLoad"_sel, imp(&viewDidLoad), "v@:");
        class_addMethod(c, "loadBundleIDs"_sel, imp(&loadBundleIDs), "v@:");
        class_addMethod(c, "preferredStatusBarStyle"_sel,
                        imp([](Object*, SEL) { return UIStatusBarStyleLightContent; }), "q@:");
        class_addMethod(c, "dismiss"_sel, imp(&dismiss), "v@:");
        class_addMethod(c, "updateSearchResultsForSearchController:"_sel, imp(&updateSearchResults), "v@:@");

        // Data source.
        class_addMethod(c, "numberOfSectionsInCollectionView:"_sel, imp(&numberOfSections), "q@:@");
        class_addMethod(c, "collectionView:numberOfItemsInSection:"_sel, imp(&numberOfItems), "q@:@q");
        class_addMethod(c, "collectionView:cellForItemAtIndexPath:"_sel, imp(&cellForItem), "@@:@@");
        class_addMethod(c, "collectionView:viewForSupplementaryElementOfKind:atIndexPath:"_sel, imp(&headerView),
                        "@@:@@@");

        // Flow layout: icon-sized items, four to a row with equal gaps, full-width headers.
        class_addMethod(c, "collectionView:layout:sizeForItemAtIndexPath:"_sel,
                        imp([](Object*, SEL, Object*, Object*, Object*) { return defaultIconSize(); }),
                        "{CGSize=dd}@:@@@");
        class_addMethod(c, "collectionView:layout:insetForSectionAtIndex:"_sel,
                        imp([](Object*, SEL, Object* cv, Object*, int64_t) {
                            CGFloat i = sectionInset(cv->self());
                            return UIEdgeInsetsMake(i, i, i, i);
                        }),
                        "{UIEdgeInsets=dddd}@:@@q");
        class_addMethod(c, "collectionView:layout:referenceSizeForHeaderInSection:"_sel,
                        imp([](Object*, SEL, Object* cv, Object*, int64_t) {
                            return CGSizeMake(frameOf(cv).size.width, kHeaderHeight);
                        }),
                        "{CGSize=dd}@:@@q");

        // Properties.
        class_addMethod(c, "actionBlock"_sel, valueGetter<IconPickAction, "IconPickController", "_actionBlock">(),
                        "@?@:");
        class_addMethod(c, "setActionBlock:"_sel, valueSetter<IconPickAction, "IconPickController", "_actionBlock">(),
                        "v@:@?");
        // A second name for setActionBlock:. It goes through that setter, so both write the same
        // ivar.
        class_addMethod(c, "setAction:"_sel, imp([](Object* self, SEL, IconPickAction action) {
                            send(self, "setActionBlock:"_sel, std::move(action));
                        }),
                        "v@:@?");
        class_addMethod(c, "plusButtonView"_sel, objectGetter<"IconPickController", "_plusButtonView">(), "@@:");
        class_addMethod(c, "setPlusButtonView:"_sel, weakSetter<"IconPickController", "_plusButtonView">(), "v@:@");
        class_addMethod(c, "previousID"_sel, objectGetter<"IconPickController", "_previousID">(), "@@:");
        class_addMethod(c, "setPreviousID:"_sel, strongSetter<"IconPickController", "_previousID">(), "v@:@");
        // Comes last because the runtime accepts no new ivars once a class is registered.
        objc_registerClassPair(c);
        return c;
    }();
    return cls;
}

}  // namespace cairn
