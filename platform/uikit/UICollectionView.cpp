/*
 * Shows the elements of a data source in a scrolling flow layout, making views only for what the
 * bounds touch. A reload, resize or scroll leads to layoutIfStale(), which lets the layout compute
 * frames, keeps the views still in sight, queues the others and asks the data source for the rest.
 * The data source in turn calls a dequeue method, which takes a queued view or makes one from the
 * registered class. Frames reach that method through m_pendingFrame, and m_layingOut stops a
 * second pass from starting inside the first. Throughout, item -1 stands for a section's header.
 */
#include "platform/uikit/UICollectionView.h"

#include <algorithm>
#include <cmath>

using namespace objc;

namespace {

// The comparisons are strict, so rectangles that only share an edge do not intersect: with bounds
// from y = 0 to 480, an item starting at 480 gets no view.
bool intersects(CGRect a, CGRect b) {
    return CGRectGetMinX(a) < CGRectGetMaxX(b) && CGRectGetMaxX(a) > CGRectGetMinX(b) &&
           CGRectGetMinY(a) < CGRectGetMaxY(b) && CGRectGetMaxY(a) > CGRectGetMinY(b);
}

// The same key serves the table of registered classes and the reuse queues, so both must build it
// here.
std::string supplementaryKey(const std::string& kind, const std::string& identifier) { return kind + "/" + identifier; }

// What a view of a registered class looks like when first made for an element.
std::shared_ptr<UICollectionReusableView> makeReusable(Class c, CGRect frame) {
    auto view = cast<UICollectionReusableView>(send<id>(alloc(c), "initWithFrame:"_sel, frame));
    // A registered class that does not derive from UICollectionReusableView ends up here, since
    // the cast gives null.
    if (!view)
        raise("NSInternalInconsistencyException", std::string("class ") + class_getName(c) + " makes no reusable view");
    return view;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

std::shared_ptr<NSIndexPath> indexPath(int64_t item, int64_t section) {
    auto path = cast<NSIndexPath>(make(NSIndexPathClass()));
    path->m_item = item;
    path->m_section = section;
    return path;
}

Class NSIndexPathClass() {
    static Class c = [] {
        Class k = objc_defineClass<NSIndexPath>("NSIndexPath", NSObjectClass());
        // Item and row are two names for one number, so both selectors share an implementation;
        // the getters below do the same.
        for (SEL s : {"indexPathForItem:inSection:"_sel, "indexPathForRow:inSection:"_sel})
            class_defineClassMethod(k, s, imp([](ClassObject*, SEL, int64_t item, int64_t section) -> id {
                                        return indexPath(item, section);
                                    }));
        for (SEL s : {"item"_sel, "row"_sel})
            class_defineMethod(k, s, imp([](NSIndexPath* self, SEL) { return self->m_item; }));
        class_defineMethod(k, "section"_sel, imp([](NSIndexPath* self, SEL) { return self->m_section; }));
        class_defineMethod(k, "isEqual:"_sel, imp([](NSIndexPath* self, SEL, Object* o) {
                               // The cast gives null for nil and for objects of another class, and
                               // both compare as unequal.
                               auto other = dynamic_cast<NSIndexPath*>(o);
                               return other && other->m_item == self->m_item && other->m_section == self->m_section;
                           }));
        return k;
    }();
    return c;
}

// ---------------------------------------------------------------------------------------------

Class UICollectionReusableViewClass() {
    static Class c = [] {
        Class k = objc_defineClass<UICollectionReusableView>("UICollectionReusableView", UIViewClass());
        // Does nothing, but has to exist because dequeue() sends it to each view it reuses,
        // whether or not a subclass overrides it.
        class_defineMethod(k, "prepareForReuse"_sel, imp([](UICollectionReusableView*, SEL) {}));
        class_defineMethod(k, "reuseIdentifier"_sel, imp([](UICollectionReusableView* self, SEL) -> id {
                               return self->m_reuseIdentifier.empty() ? id() : ns::str(self->m_reuseIdentifier);
                           }));
        return k;
    }();
    return c;
}

Class UICollectionViewCellClass() {
    static Class c = [] {
        Class k = objc_defineClass<UICollectionViewCell>("UICollectionViewCell", UICollectionReusableViewClass());
        class_defineMethod(k, "initWithFrame:"_sel, imp([](UICollectionViewCell* self, SEL cmd, CGRect frame) -> id {
                               // The class is named explicitly so that the lookup starts above
                               // UICollectionViewCell. Starting from the object's own class would
                               // lead back here for a subclass.
                               id me = sendSuper<id>(self, UICollectionViewCellClass(), cmd, frame);
                               auto content =
                                   cast<UIView>(send<id>(alloc(UIViewClass()), "initWithFrame:"_sel,
                                                         CGRectMake(0, 0, frame.size.width, frame.size.height)));
                               send(content, "setAutoresizingMask:"_sel, uint64_t{18});  // flexible width and height
                               self->m_contentView = content;
                               self->addSubview(content);
                               return me;
                           }));
        class_defineMethod(k, "contentView"_sel,
                           imp([](UICollectionViewCell* self, SEL) -> id { return self->m_contentView; }));
        return k;
    }();
    return c;
}

// ---------------------------------------------------------------------------------------------

Class UICollectionViewLayoutClass() {
    static Class c = [] {
        Class k = objc_defineClass<UICollectionViewLayout>("UICollectionViewLayout", NSObjectClass());
        // Returns what the last prepare() stored; it does not compute a layout.
        class_defineMethod(k, "collectionViewContentSize"_sel,
                           imp([](UICollectionViewLayout* self, SEL) { return self->m_contentSize; }));
        return k;
    }();
    return c;
}

// Computes the frame of each header and item from top to bottom, with y as the running position.
// Items fill a row until the next one would not fit, then the row is spaced and placed. Each size
// comes from the delegate when it answers the matching method, otherwise from the layout's own
// property. The results replace m_sections and m_contentSize.
void UICollectionViewFlowLayout::prepare(UICollectionView* cv) {
    m_sections.clear();
    const CGFloat width = cv->bounds().size.width;
    id delegate = cv->m_delegate.lock();
    id view = cv->self();
    id layout = self();
    auto answers = [&](SEL s) { return delegate && respondsToSelector(delegate, s); };
    const bool sizeFromDelegate = answers("collectionView:layout:sizeForItemAtIndexPath:"_sel);
    const bool insetFromDelegate = answers("collectionView:layout:insetForSectionAtIndex:"_sel);
    const bool headerFromDelegate = answers("collectionView:layout:referenceSizeForHeaderInSection:"_sel);

    CGFloat y = 0;
    const int64_t sections = cv->numberOfSections();
    for (int64_t s = 0; s < sections; s++) {
        FlowSectionLayout section;
        CGSize header =
            headerFromDelegate
                ? send<CGSize>(delegate, "collectionView:layout:referenceSizeForHeaderInSection:"_sel, view, layout, s)
                : m_headerReferenceSize;
        // Without height the header rectangle stays as FlowSectionLayout made it, and the readers
        // take a height of zero to mean no header.
        if (header.height > 0) {
            section.header = CGRectMake(0, y, width, header.height);  // headers span the width
            y += header.height;
        }
        UIEdgeInsets inset =
            insetFromDelegate
                ? send<UIEdgeInsets>(delegate, "collectionView:layout:insetForSectionAtIndex:"_sel, view, layout, s)
                : m_sectionInset;
        y += inset.top;
        // With a width of 320 and insets of 10 on both sides, 300 is left for items.
        const CGFloat available = width - inset.left - inset.right;
        const int64_t count = cv->numberOfItemsInSection(s);
        std::vector<CGSize> sizes;
        // All sizes are fetched before rows are formed, since a row's spacing and height depend on
        // the items that follow its first one.
        for (int64_t i = 0; i < count; i++)
            sizes.push_back(sizeFromDelegate
                                ? send<CGSize>(delegate, "collectionView:layout:sizeForItemAtIndexPath:"_sel, view,
                                               layout, indexPath(i, s))
                                : m_itemSize);
        section.items.resize(sizes.size());

        size_t i = 0;
        bool firstRow = true;
        while (i < sizes.size()) {
            const size_t start = i;
            // The first item goes into the row without a width test, so an item wider than the
            // space still gets a row and the loop always advances.
            CGFloat used = sizes[i].width;
            CGFloat sum = sizes[i].width;
            CGFloat rowHeight = sizes[i].height;
            // The small tolerance keeps an item that fits exactly from being pushed to the next
            // row by rounding. With 300 available, items 90 wide and spacing 10, the row grows
            // through 90, 190 and 290; a fourth item would need 390 and starts a new row.
            for (i++; i < sizes.size() && used + m_minimumInteritemSpacing + sizes[i].width <= available + 1e-9; i++) {
                used += m_minimumInteritemSpacing + sizes[i].width;
                sum += sizes[i].width;
                rowHeight = std::max(rowHeight, sizes[i].height);
            }
            const size_t n = i - start;
            const bool last = i == sizes.size();
            CGFloat gap = m_minimumInteritemSpacing;
            const bool uniform =
                std::all_of(sizes.begin() + static_cast<ptrdiff_t>(start), sizes.begin() + static_cast<ptrdiff_t>(i),
                            [&](const CGSize& z) { return z.width == sizes[start].width; });
            // A row that is not the last spreads its leftover width over the gaps: three items of
            // 90 in 300 get (300 - 270) / 2 = 15. A single item has no gap, and the test also
            // avoids dividing by zero.
            if (!last && n > 1) {
                gap = (available - sum) / static_cast<CGFloat>(n - 1);  // justified
            } else if (last && uniform) {
                // Left-aligned on the columns a full row of these items has, so grids line up.
                const CGFloat w = sizes[start].width;
                // For the same example this is floor(310 / 100) = 3 columns, so a last row of two
                // items also uses a gap of 15 and stands at x = 10 and 115, under the first two
                // columns. A last row of mixed widths keeps the minimum spacing.
                const CGFloat full =
                    std::floor((available + m_minimumInteritemSpacing) / (w + m_minimumInteritemSpacing) + 1e-9);
                // One column has no gap to compute, and full - 1 would be zero.
                if (full > 1) gap = (available - full * w) / (full - 1);
            }
            // Line spacing goes between rows only, not above the first or below the last.
            if (!firstRow) y += m_minimumLineSpacing;
            CGFloat x = inset.left;
            for (size_t j = start; j < i; j++) {
                // Shorter items are centred in the row: in a row 60 high, an item 40 high sits 10
                // lower.
                section.items[j] =
                    CGRectMake(x, y + (rowHeight - sizes[j].height) / 2, sizes[j].width, sizes[j].height);
                x += sizes[j].width + gap;
            }
            y += rowHeight;
            firstRow = false;
        }
        // Both vertical insets count even for a section without items.
        y += inset.bottom;
        // An empty section is stored too, because the position in m_sections is the section
        // number.
        m_sections.push_back(std::move(section));
    }
    // The content is as wide as the view, so this layout scrolls only vertically.
    m_contentSize = CGSizeMake(width, y);
}

Class UICollectionViewFlowLayoutClass() {
    static Class c = [] {
        using L = UICollectionViewFlowLayout;
        Class k = objc_defineClass<L>("UICollectionViewFlowLayout", UICollectionViewLayoutClass());
        class_defineMethod(k, "itemSize"_sel, imp([](L* self, SEL) { return self->m_itemSize; }));
        class_defineMethod(k, "setItemSize:"_sel, imp([](L* self, SEL, CGSize s) { self->m_itemSize = s; }));
        class_defineMethod(k, "sectionInset"_sel, imp([](L* self, SEL) { return self->m_sectionInset; }));
        class_defineMethod(k, "setSectionInset:"_sel,
                           imp([](L* self, SEL, UIEdgeInsets i) { self->m_sectionInset = i; }));
        class_defineMethod(k, "headerReferenceSize"_sel, imp([](L* self, SEL) { return self->m_headerReferenceSize; }));
        class_defineMethod(k, "setHeaderReferenceSize:"_sel,
                           imp([](L* self, SEL, CGSize s) { self->m_headerReferenceSize = s; }));
        class_defineMethod(k, "minimumInteritemSpacing"_sel,
                           imp([](L* self, SEL) { return self->m_minimumInteritemSpacing; }));
        class_defineMethod(k, "setMinimumInteritemSpacing:"_sel,
                           imp([](L* self, SEL, double v) { self->m_minimumInteritemSpacing = v; }));
        class_defineMethod(k, "minimumLineSpacing"_sel, imp([](L* self, SEL) { return self->m_minimumLineSpacing; }));
        class_defineMethod(k, "setMinimumLineSpacing:"_sel,
                           imp([](L* self, SEL, double v) { self->m_minimumLineSpacing = v; }));
        return k;
    }();
    return c;
}

// ---------------------------------------------------------------------------------------------

int64_t UICollectionView::numberOfSections() {
    if (m_dataStale || m_itemCounts.empty()) {
        // Counts are asked once per reload, as the platform caches them.
        m_itemCounts.clear();
        id source = m_dataSource.lock();
        if (!source) return 0;
        // The section count is optional for a data source; one that does not answer it has a
        // single section.
        int64_t sections = respondsToSelector(source, "numberOfSectionsInCollectionView:"_sel)
                               ? send<int64_t>(source, "numberOfSectionsInCollectionView:"_sel, self())
                               : 1;
        // Negative item counts are stored as zero, so the loops and index checks elsewhere need
        // not handle them.
        for (int64_t s = 0; s < sections; s++)
            m_itemCounts.push_back(
                std::max<int64_t>(0, send<int64_t>(source, "collectionView:numberOfItemsInSection:"_sel, self(), s)));
        if (m_itemCounts.empty()) return 0;
    }
    return static_cast<int64_t>(m_itemCounts.size());
}

int64_t UICollectionView::numberOfItemsInSection(int64_t section) {
    // The call to numberOfSections() also fills m_itemCounts when needed, so it must come before
    // the access below. Sections out of range have no items.
    if (section < 0 || section >= numberOfSections()) return 0;
    return m_itemCounts[static_cast<size_t>(section)];
}

// Lays out at once when it can. While the view has no size or no layout, the stale flag stays set
// and a later pass picks the reload up.
void UICollectionView::reloadData() {
    m_dataStale = true;
    m_itemCounts.clear();
    layoutIfStale();
}

// Asks for a header when item is negative, otherwise for a cell. Returns null only when the data
// source does not implement the header method; a method that answers with something other than a
// reusable view raises.
std::shared_ptr<UICollectionReusableView> UICollectionView::askDataSource(const id& source, int64_t section,
                                                                          int64_t item, CGRect frame) {
    // Must be set before the data source is called: the dequeue methods it uses receive no frame
    // and take this one.
    m_pendingFrame = frame;
    id answer;
    if (item < 0) {
        if (!respondsToSelector(source, "collectionView:viewForSupplementaryElementOfKind:atIndexPath:"_sel))
            return nullptr;
        answer = send<id>(source, "collectionView:viewForSupplementaryElementOfKind:atIndexPath:"_sel, self(),
                          ns::str(UICollectionElementKindSectionHeader), indexPath(0, section));
    } else {
        answer = send<id>(source, "collectionView:cellForItemAtIndexPath:"_sel, self(), indexPath(item, section));
    }
    auto view = cast<UICollectionReusableView>(answer);
    if (!view)
        raise("NSInternalInconsistencyException",
              item < 0 ? "the data source returned no supplementary view" : "the data source returned no cell");
    return view;
}

// Gives an element's frame whether or not it is in view, after bringing the layout up to date. The
// result is empty for a section or item out of range, and for a section without a header.
std::optional<CGRect> UICollectionView::layoutFrame(int64_t section, int64_t item) {
    layoutIfStale();
    auto layout = cast<UICollectionViewLayout>(m_layout);
    if (!layout || section < 0 || static_cast<size_t>(section) >= layout->m_sections.size()) return std::nullopt;
    const FlowSectionLayout& s = layout->m_sections[static_cast<size_t>(section)];
    if (item < 0) return s.header.size.height > 0 ? std::optional<CGRect>(s.header) : std::nullopt;
    if (static_cast<size_t>(item) >= s.items.size()) return std::nullopt;
    return s.items[static_cast<size_t>(item)];
}

// Lets read look at the view of an element that may be scrolled out of sight. A shown view is used
// as it is; otherwise the data source makes one just for this call. read is not called when the
// element does not exist, there is no data source, or a layout pass is running.
void UICollectionView::withElementView(int64_t section, int64_t item,
                                       const std::function<void(UICollectionReusableView&)>& read) {
    std::optional<CGRect> frame = layoutFrame(section, item);
    if (!frame) return;
    for (const Shown& s : m_shown)
        if (s.section == section && s.item == item) return read(*s.view);
    id source = m_dataSource.lock();
    if (!source || m_layingOut) return;
    std::shared_ptr<UICollectionReusableView> view;
    {
        // No layout pass while the data source answers.
        m_layingOut = true;
        // The destructor clears the flag on each way out, an exception from the data source
        // included; left set, it would block all later layout passes.
        struct Guard {
            bool& flag;
            ~Guard() { flag = false; }
        } guard{m_layingOut};
        view = askDataSource(source, section, item, *frame);
    }
    if (!view) return;
    read(*view);
    // Never shown: it waits in its queue for the next element that needs one.
    view->removeFromSuperview();
    // Must match the key that dequeue() looks under, or the view would never be found again.
    const std::string key =
        item < 0 ? supplementaryKey(view->m_kind, view->m_reuseIdentifier) : view->m_reuseIdentifier;
    auto& queue = m_reuseQueues[key];
    // A data source may return a view it did not dequeue, which can already be waiting here.
    // Queued twice, it could be handed out for two elements.
    if (std::find(queue.begin(), queue.end(), view) == queue.end()) queue.push_back(view);
}

// Brings the shown views in line with the data and the bounds, and returns early when nothing has
// changed. Works in stages: queue everything if the data changed, compute frames if needed, find
// the elements in view, keep their existing views, queue the leftovers, then ask for what is
// missing.
void UICollectionView::layoutIfStale() {
    auto layout = cast<UICollectionViewLayout>(m_layout);
    // The origin of a scroll view's bounds is its content offset, so this is the visible part in
    // the same coordinates as the layout's frames.
    const CGRect visible = m_bounds;
    // Data source and delegate calls below can lead back here; a nested pass would change the
    // lists this one is working on. Without a size there is nothing to show, and the stale flag is
    // left for later.
    if (m_layingOut || !layout || visible.size.width <= 0 || visible.size.height <= 0) return;
    // Frames depend on the data and the size. A change of origin alone is a scroll, which only
    // needs a new choice of elements.
    const bool relayout = m_dataStale || visible.size != m_laidOutBounds.size;
    if (!relayout && visible == m_laidOutBounds) return;
    m_layingOut = true;
    struct Guard {
        bool& flag;
        ~Guard() { flag = false; }
    } guard{m_layingOut};

    // Takes a view off the screen and files it under the key it was dequeued with.
    auto enqueue = [&](const Shown& s) {
        s.view->removeFromSuperview();
        const std::string key =
            s.item < 0 ? supplementaryKey(s.view->m_kind, s.view->m_reuseIdentifier) : s.view->m_reuseIdentifier;
        m_reuseQueues[key].push_back(s.view);
    };
    // After a reload the same index may mean other content, so no view is kept in place; each goes
    // back to a queue and the data source fills it again.
    if (m_dataStale) {
        m_itemCounts.clear();
        for (const Shown& s : m_shown) enqueue(s);
        m_shown.clear();
    }
    if (relayout) {
        layout->prepare(this);
        setContentSize(layout->m_contentSize);
    }
    // Reached only when prepare() came back normally. If a delegate call throws, both values stay
    // as they were and the next call lays out again.
    m_dataStale = false;
    m_laidOutBounds = visible;

    // Elements in view, in order; those already shown keep their views.
    std::vector<Shown> next;
    std::vector<Shown> old = std::move(m_shown);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly. m_shown stays
    // empty until the end of the pass.
    m_shown.clear();
    // Removes what it finds from old, so that after the first loop old holds just the views whose
    // elements have left the bounds.
    auto take = [&](int64_t section, int64_t item) -> std::shared_ptr<UICollectionReusableView> {
        auto it = std::find_if(old.begin(), old.end(),
                               [&](const Shown& s) { return s.section == section && s.item == item; });
        if (it == old.end()) return nullptr;
        auto view = it->view;
        old.erase(it);
        return view;
    };
    struct Element {
        int64_t section, item;
        CGRect frame;
    };
    std::vector<Element> wanted;
    // Walks the headers and items of all sections, so the cost of a scroll grows with the number
    // of elements, not just the visible ones.
    for (size_t s = 0; s < layout->m_sections.size(); s++) {
        const FlowSectionLayout& sec = layout->m_sections[s];
        if (sec.header.size.height > 0 && intersects(sec.header, visible))
            wanted.push_back({static_cast<int64_t>(s), -1, sec.header});
        for (size_t i = 0; i < sec.items.size(); i++)
            if (intersects(sec.items[i], visible))
                wanted.push_back({static_cast<int64_t>(s), static_cast<int64_t>(i), sec.items[i]});
    }
    for (const Element& e : wanted)
        if (auto v = take(e.section, e.item)) next.push_back({e.section, e.item, v});
    // Queued before the data source is asked, so a cell that has just scrolled off one edge can
    // serve the element coming in at the other.
    for (const Shown& s : old) enqueue(s);

    id source = m_dataSource.lock();
    for (const Element& e : wanted) {
        auto it = std::find_if(next.begin(), next.end(),
                               [&](const Shown& s) { return s.section == e.section && s.item == e.item; });
        std::shared_ptr<UICollectionReusableView> view;
        if (it != next.end()) {
            view = it->view;
        } else {
            // Without a data source, views already shown remain but no new ones are made.
            if (!source) continue;
            view = askDataSource(source, e.section, e.item, e.frame);
            if (!view) continue;
            next.push_back({e.section, e.item, view});
        }
        // Needed for kept views after a new layout, and for a view that the data source did not
        // dequeue with the pending frame. Sending it only on a difference avoids needless work
        // while scrolling.
        if (view->frame() != e.frame) send(view, "setFrame:"_sel, e.frame);
        if (view->superview() != this) addSubview(view);
    }
    // New views were appended behind the kept ones: scrolling up may leave items 3, 4, 2. Sorting
    // restores the order in which visibleCells lists them, and the -1 puts a header before its
    // items.
    std::sort(next.begin(), next.end(), [](const Shown& a, const Shown& b) {
        return a.section != b.section ? a.section < b.section : a.item < b.item;
    });
    m_shown = std::move(next);
}

namespace {

// Takes the view that has waited longest in the queue, or makes one when the queue is empty. Only
// a reused view gets prepareForReuse, since a new one has nothing to clear.
std::shared_ptr<UICollectionReusableView> dequeue(UICollectionView* cv, const std::string& queueKey, Class registered,
                                                  const std::string& identifier, const std::string& kind) {
    auto& queue = cv->m_reuseQueues[queueKey];
    std::shared_ptr<UICollectionReusableView> view;
    if (!queue.empty()) {
        view = queue.front();
        queue.erase(queue.begin());
        send(view, "prepareForReuse"_sel);
        // A queued view still has the frame of its former element. Setting the new one here lets
        // the data source fill the cell at its final size.
        if (view->frame() != cv->m_pendingFrame) send(view, "setFrame:"_sel, cv->m_pendingFrame);
    } else {
        view = makeReusable(registered, cv->m_pendingFrame);
    }
    // Identifier and kind are stored on the view because the queue key is rebuilt from them when
    // the view is put back.
    view->m_reuseIdentifier = identifier;
    view->m_kind = kind;
    return view;
}

}  // namespace

Class UICollectionViewClass() {
    static Class c = [] {
        using CV = UICollectionView;
        Class k = objc_defineClass<CV>("UICollectionView", UIScrollViewClass());
        class_defineMethod(
            k, "initWithFrame:collectionViewLayout:"_sel, imp([](CV* self, SEL, CGRect frame, Object* layout) -> id {
                // The cast fails both for nil and for an object that is not a layout, so either
                // raises before the view is set up.
                if (!dynamic_cast<UICollectionViewLayout*>(layout))
                    raise("NSInvalidArgumentException", "UICollectionView must be initialized with a non-nil layout");
                id me = send<id>(self, "initWithFrame:"_sel, frame);
                self->m_layout = layout->self();
                return me;
            }));
        class_defineMethod(k, "collectionViewLayout"_sel, imp([](CV* self, SEL) -> id { return self->m_layout; }));
        class_defineMethod(k, "dataSource"_sel, imp([](CV* self, SEL) -> id { return self->m_dataSource.lock(); }));
        class_defineMethod(k, "setDataSource:"_sel, imp([](CV* self, SEL, Object* d) {
                               // The collection view holds its data source weakly. Setting one
                               // only marks the data stale; the views follow at the next layout
                               // pass.
                               self->m_dataSource = d ? d->self() : id();
                               self->m_dataStale = true;
                           }));
        class_defineMethod(
            k, "registerClass:forCellWithReuseIdentifier:"_sel,
            imp([](CV* self, SEL, Class cls, Object* identifier) { self->m_cellClasses[ns::text(identifier)] = cls; }));
        class_defineMethod(k, "registerClass:forSupplementaryViewOfKind:withReuseIdentifier:"_sel,
                           imp([](CV* self, SEL, Class cls, Object* kind, Object* identifier) {
                               self->m_supplementaryClasses[supplementaryKey(ns::text(kind), ns::text(identifier))] =
                                   cls;
                           }));
        // The index path is not used: the frame was already set by askDataSource().
        class_defineMethod(k, "dequeueReusableCellWithReuseIdentifier:forIndexPath:"_sel,
                           imp([](CV* self, SEL, Object* identifier, Object*) -> id {
                               const std::string& name = ns::text(identifier);
                               auto it = self->m_cellClasses.find(name);
                               // Registering a null class for an identifier counts the same as not
                               // registering it.
                               if (it == self->m_cellClasses.end() || !it->second)
                                   raise("NSInternalInconsistencyException",
                                         "unable to dequeue a cell with identifier " + name +
                                             ": register a class for the identifier first");
                               return dequeue(self, name, it->second, name, "");
                           }));
        class_defineMethod(k, "dequeueReusableSupplementaryViewOfKind:withReuseIdentifier:forIndexPath:"_sel,
                           imp([](CV* self, SEL, Object* kind, Object* identifier, Object*) -> id {
                               const std::string key = supplementaryKey(ns::text(kind), ns::text(identifier));
                               auto it = self->m_supplementaryClasses.find(key);
                               if (it == self->m_supplementaryClasses.end() || !it->second)
                                   raise("NSInternalInconsistencyException",
                                         "unable to dequeue a view of kind " + ns::text(kind) + " with identifier " +
                                             ns::text(identifier) + ": register a class for it first");
                               return dequeue(self, key, it->second, ns::text(identifier), ns::text(kind));
                           }));
        class_defineMethod(k, "reloadData"_sel, imp([](CV* self, SEL) { self->reloadData(); }));
        class_defineMethod(k, "numberOfSections"_sel, imp([](CV* self, SEL) { return self->numberOfSections(); }));
        class_defineMethod(k, "numberOfItemsInSection:"_sel,
                           imp([](CV* self, SEL, int64_t s) { return self->numberOfItemsInSection(s); }));
        // Runs a pending layout first, so the answer matches the current offset. Headers are left
        // out, and the cells come in index order.
        class_defineMethod(k, "visibleCells"_sel, imp([](CV* self, SEL) -> id {
                               self->layoutIfStale();
                               std::vector<id> cells;
                               for (const auto& s : self->m_shown)
                                   if (s.item >= 0) cells.push_back(s.view);
                               return ns::array(cells);
                           }));
        class_defineMethod(k, "cellForItemAtIndexPath:"_sel, imp([](CV* self, SEL, Object* path) -> id {
                               auto p = dynamic_cast<NSIndexPath*>(path);
                               if (!p) return id();
                               // An element outside the bounds has no entry in m_shown, so the
                               // answer for it is nil even though the item exists.
                               self->layoutIfStale();
                               for (const auto& s : self->m_shown)
                                   if (s.item >= 0 && s.item == p->m_item && s.section == p->m_section) return s.view;
                               return id();
                           }));
        // Searches the views as they stand, without a layout pass, which could take the given cell
        // off the screen. A header or a queued cell gives nil.
        class_defineMethod(k, "indexPathForCell:"_sel, imp([](CV* self, SEL, Object* cell) -> id {
                               for (const auto& s : self->m_shown)
                                   if (s.item >= 0 && s.view.get() == cell) return indexPath(s.item, s.section);
                               return id();
                           }));
        class_defineMethod(k, "layoutSubviews"_sel, imp([](CV* self, SEL cmd) {
                               sendSuper(self, UICollectionViewClass(), cmd);
                               self->layoutIfStale();
                           }));
        // Scrolling brings other elements into view.
        class_defineMethod(k, "setContentOffset:"_sel, imp([](CV* self, SEL cmd, CGPoint p) {
                               // The superclass goes first, because layoutIfStale() reads the new
                               // offset from the bounds.
                               sendSuper(self, UICollectionViewClass(), cmd, p);
                               self->layoutIfStale();
                           }));
        class_defineMethod(k, "setContentOffset:animated:"_sel, imp([](CV* self, SEL cmd, CGPoint p, bool animated) {
                               sendSuper(self, UICollectionViewClass(), cmd, p, animated);
                               self->layoutIfStale();
                           }));
        return k;
    }();
    return c;
}

// The order is free: each function calls the one for its superclass while defining its own class.
void registerCollectionViewClasses() {
    NSIndexPathClass();
    UICollectionReusableViewClass();
    UICollectionViewCellClass();
    UICollectionViewLayoutClass();
    UICollectionViewFlowLayoutClass();
    UICollectionViewClass();
}
