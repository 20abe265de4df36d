// Collection views with a vertical flow layout, reusable cells and section headers.
//
// Data source messages, sent through the runtime (C++ signatures):
//   numberOfSectionsInCollectionView: (id) -> int64_t            (optional; 1 when absent)
//   collectionView:numberOfItemsInSection: (id, int64_t) -> int64_t
//   collectionView:cellForItemAtIndexPath: (id, id) -> id
//   collectionView:viewForSupplementaryElementOfKind:atIndexPath: (id, id NSString, id) -> id
// Delegate messages of the flow layout, each optional:
//   collectionView:layout:sizeForItemAtIndexPath: (id, id, id) -> CGSize
//   collectionView:layout:insetForSectionAtIndex: (id, id, int64_t) -> UIEdgeInsets
//   collectionView:layout:referenceSizeForHeaderInSection: (id, id, int64_t) -> CGSize
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/constants.h"

// Class methods indexPathForItem:inSection:, indexPathForRow:inSection: (int64_t, int64_t);
// item, row, section -> int64_t; isEqual: by value.
class NSIndexPath : public objc::Object {
public:
    int64_t m_section = 0;
    int64_t m_item = 0;
};
Class NSIndexPathClass();
std::shared_ptr<NSIndexPath> indexPath(int64_t item, int64_t section);

// prepareForReuse (nothing by default), reuseIdentifier
class UICollectionReusableView : public UIView {
public:
    std::string m_reuseIdentifier;
    std::string m_kind;  // empty for a cell
};
Class UICollectionReusableViewClass();

// contentView: a view filling the cell, made by initWithFrame:
class UICollectionViewCell : public UICollectionReusableView {
public:
    UIViewRef m_contentView;
};
Class UICollectionViewCellClass();

class UICollectionView;

// One section as the flow layout placed it, in the collection view's content coordinates.
struct FlowSectionLayout {
    CGRect header{};  // empty size: no header
    std::vector<CGRect> items;
};

// The abstract layout; collectionViewContentSize -> CGSize.
class UICollectionViewLayout : public objc::Object {
public:
    virtual ~UICollectionViewLayout() = default;
    // Places every element for the collection view's current width.
    virtual void prepare(UICollectionView* collectionView) { (void)collectionView; }
    CGSize m_contentSize{};
    std::vector<FlowSectionLayout> m_sections;
};
Class UICollectionViewLayoutClass();

// itemSize, setItemSize: (CGSize, default 50 x 50), sectionInset, setSectionInset:
// (UIEdgeInsets), headerReferenceSize, setHeaderReferenceSize: (CGSize),
// minimumInteritemSpacing, setMinimumInteritemSpacing:, minimumLineSpacing,
// setMinimumLineSpacing: (double, default 10).
// Vertical: each section is its header (full width), then its items in rows inside the section
// inset, left to right, wrapping when the next item does not fit. A full row is spread to the
// width (the gaps between its items equal, at least the minimum spacing); the last row of a
// section is left-aligned: items of one width sit on the columns a full row of them has (so
// grids line up across rows and sections), others are the minimum spacing apart.
// Items of a row are centred on its height; rows are minimumLineSpacing apart.
class UICollectionViewFlowLayout : public UICollectionViewLayout {
public:
    void prepare(UICollectionView* collectionView) override;

    CGSize m_itemSize = CGSizeMake(50, 50);
    UIEdgeInsets m_sectionInset{};
    CGSize m_headerReferenceSize{};
    CGFloat m_minimumInteritemSpacing = 10;
    CGFloat m_minimumLineSpacing = 10;
};
Class UICollectionViewFlowLayoutClass();

// initWithFrame:collectionViewLayout: (CGRect, id) -> id, collectionViewLayout, dataSource,
// setDataSource: (weak), delegate, setDelegate: (the scroll view's, weak), registerClass:forCellWithReuseIdentifier:
// (Class, NSString), registerClass:forSupplementaryViewOfKind:withReuseIdentifier: (Class,
// NSString, NSString), dequeueReusableCellWithReuseIdentifier:forIndexPath: (NSString,
// NSIndexPath) -> id, dequeueReusableSupplementaryViewOfKind:withReuseIdentifier:forIndexPath:
// (NSString, NSString, NSIndexPath) -> id, reloadData, visibleCells (NSArray),
// numberOfSections -> int64_t, numberOfItemsInSection: (int64_t) -> int64_t,
// cellForItemAtIndexPath: (NSIndexPath) -> id (nil when not shown), indexPathForCell: (id) -> id.
//
// It lays out when it lays out (layoutSubviews), on reloadData and when asked for its cells,
// whenever its frame has a size: the elements that fall in its visible bounds become subviews
// at their frames; those that leave go back to the reuse queues, and a dequeued view that was
// used before gets prepareForReuse. contentSize is the layout's.
class UICollectionView : public UIScrollView {
public:
    // Lays out again if the data, the size or the visible part changed.
    void layoutIfStale();
    // Where the layout puts an element (item -1: the section's header), in content coordinates.
    std::optional<CGRect> layoutFrame(int64_t section, int64_t item);
    // Hands `read` the view of an element: the one shown, or for one out of view the view its
    // data source gives as it would before showing it (as prefetching asks), which then goes to
    // its reuse queue; what is shown stays as it is. Nothing for an element the layout lacks.
    void withElementView(int64_t section, int64_t item, const std::function<void(UICollectionReusableView&)>& read);
    void reloadData();
    int64_t numberOfSections();
    int64_t numberOfItemsInSection(int64_t section);

    id m_layout;
    weak_id m_dataSource;
    std::map<std::string, Class> m_cellClasses;
    std::map<std::string, Class> m_supplementaryClasses;  // by kind + "/" + identifier
    std::map<std::string, std::vector<std::shared_ptr<UICollectionReusableView>>> m_reuseQueues;

    struct Shown {
        int64_t section, item;  // item -1: the section's header
        std::shared_ptr<UICollectionReusableView> view;
    };
    std::vector<Shown> m_shown;
    std::vector<int64_t> m_itemCounts;  // per section, as the data source last answered
    bool m_dataStale = true;
    bool m_layingOut = false;
    CGRect m_laidOutBounds{};
    // The element being asked for, so that a dequeued view gets its frame at once.
    CGRect m_pendingFrame{};

private:
    std::shared_ptr<UICollectionReusableView> askDataSource(const id& source, int64_t section, int64_t item,
                                                            CGRect frame);
};
Class UICollectionViewClass();

void registerCollectionViewClasses();
