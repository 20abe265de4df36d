// Grabbers: on a parent icon, one indicator per occupied slot peeks out from behind the icon on
// that slot's side. Application icons know their occupied slots (grabberIndexes) and their stack
// (folder); icon views build, place and give back the indicator views.
#include "indicators/Grabbers.h"

#include <mutex>
#include <vector>

#include "core/Hooks.h"
#include "core/Host.h"
#include "core/Settings.h"
#include "core/StackStore.h"
#include "core/State.h"
#include "indicators/GrabberAccessoryView.h"
#include "platform/dispatch/dispatch.h"

using namespace objc;

namespace cairn {

namespace {

const char kGrabberIndexesKey = 0;
const char kFolderKey = 0;

// The host's pool of icon accessory views: the controller's, or its icon manager's.
id accessoryViewPool() {
    id controller = sharedIconController();
    if (respondsTo(controller, "homescreenIconAccessoryViewMap"_sel))
        return send<id>(controller, "homescreenIconAccessoryViewMap"_sel);
    return send<id>(send<id>(controller, "iconManager"_sel), "homescreenIconAccessoryViewMap"_sel);
}

// Frames an application icon view's grabbers: only views showing an app get them.
void createGrabbersForConfiguredView(Object* iconView) {
    id icon = iconOf(iconView);
    // An icon with no occupied slot gets nothing from createGrabbersIfNecessary: only the views
    // of parents are sent it, and the host configures every icon view it makes. The slots are
    // read where grabberIndexes keeps them, which only application icons have: any other icon
    // holds none there, as it shows no grabbers.
    if (countOf(objc_getAssociatedObject(icon.get(), &kGrabberIndexesKey)) == 0) return;
    if (!isEmptyText(appBundleIDOf(icon))) send(iconView, "createGrabbersIfNecessary"_sel);
}

// What every grabber of one icon view is made with: asked of the host once per view, as
// nothing a grabber's making does changes any of it.
struct GrabberPlace {
    id folder, pool, grabbers;
    uint64_t slots;          // the folder's count
    bool listTakesGrabbers;  // the grabbers list is a mutable one
    bool rightToLeft, grabberStyle;
    double scale, width;
};

GrabberPlace grabberPlace(Object* iconView) {
    id folder = send<id>(iconOf(iconView), "folder"_sel);
    id pool = accessoryViewPool();
    id grabbers = send<id>(iconView, "grabbers"_sel);
    // The folder's count and the list's kind too: adding a grabber changes neither.
    return {folder,
            pool,
            grabbers,
            countOf(folder),
            isKind<"NSMutableArray">(grabbers),
            isRightToLeft(),
            indicatorStyle() == IndicatorStyle::Grabbers,
            send<double>(iconView, "iconContentScale"_sel),
            frameOf(iconView).size.width};
}

void addGrabber(Object* iconView, const GrabberPlace& place, int32_t slot) {
    if (slot < 0 || place.slots <= static_cast<uint64_t>(slot)) return;

    int32_t side = slot;
    if (place.rightToLeft && (side == 2 || side == 4)) side = 6 - side;
    double s = place.scale;
    CGRect frame = grabberFrame(side, s, place.width, place.grabberStyle);

    id view = send<id>(place.pool, "viewOfClass:"_sel, CRGrabberAccessoryViewClass());
    if (!view) return;
    send(view, "setFrame:"_sel, frame);
    send(view, "setClipsToBounds:"_sel, true);
    send(send<id>(view, "layer"_sel), "setZPosition:"_sel, -1.0);
    send(view, "configureForIcon:height:"_sel, objectAt(place.folder, static_cast<uint64_t>(slot)), 4 * s);
    send(iconView, "addSubview:"_sel, view);
    if (place.listTakesGrabbers) send(place.grabbers, "addObject:"_sel, view);
}

}  // namespace

// Where slot k's indicator goes on a view W wide whose icon is drawn at scale s.
CGRect grabberFrame(int32_t slot, double s, double W, bool grabberStyle) {
    double i = (grabberStyle ? 15 : 10) * s;
    double t = 4 * s;
    double L = s * W - 2 * i;
    double m = (W - s * W) / 2;
    switch (slot) {
        case 1:
            return CGRectMake(m + i, m - t, L, L);
        case 2:
            return CGRectMake(W - m + t - L, m + i, L, L);
        case 3:
            return CGRectMake(m + i, W - m + t - L, L, L);
        case 4:
            return CGRectMake(m - t, m + i, L, L);
        default:
            return CGRectMake(m - t, W - m + t - L, L, L);
    }
}

}  // namespace cairn

namespace cairn::hooks {

namespace SBIconView {

Original<void(double)> orig::setIconContentScale;

void removeGrabbers(Object* self, SEL) {
    std::vector<id> views = itemsOf(send<id>(self, "grabbers"_sel));
    if (!views.empty()) {
        id pool = accessoryViewPool();
        for (const id& view : views) {
            send(view, "removeFromSuperview"_sel);
            send(pool, "recycleView:"_sel, view);
        }
    }
    send(self, "setGrabbers:"_sel, mutableArrayOf());
}

void createGrabbersIfNecessary(Object* self, SEL) {
    if (isKind<"SBStarkIconView">(self)) return;
    id icon = iconOf(self);
    if (!isKind<"SBApplicationIcon">(icon)) return;
    // An icon with no occupied slot gets nothing, whatever the settings say: it is asked first,
    // so that the settings are read for parents alone.
    std::vector<id> indexes = itemsOf(send<id>(icon, "grabberIndexes"_sel));
    if (indexes.empty() || !setting<"enabled">(true) || indicatorStyle() == IndicatorStyle::None) return;
    // Each index makes what createGrabberForIndex: makes, with the view's place asked once.
    GrabberPlace place = grabberPlace(self);
    for (const id& index : indexes)
        if (isKind<"NSNumber">(index)) addGrabber(self, place, send<int32_t>(index, "intValue"_sel));
}

void setIconContentScale(Object* self, SEL cmd, double scale) {
    double old = send<double>(self, "iconContentScale"_sel);
    orig::setIconContentScale(self, cmd, scale);
    if (scale != old) {
        send(self, "removeGrabbers"_sel);
        send(self, "createGrabbersIfNecessary"_sel);
    }
}

void createGrabberForIndex(Object* self, SEL, int32_t slot) { addGrabber(self, grabberPlace(self), slot); }

}  // namespace SBIconView

namespace SBIconListView {
Original<void(Object*, Object*)> orig::configureIconView_forIcon;

void configureIconView_forIcon(Object* self, SEL cmd, Object* iconView, Object* icon) {
    orig::configureIconView_forIcon(self, cmd, iconView, icon);
    createGrabbersForConfiguredView(iconView);
}
}  // namespace SBIconListView

namespace SBIconViewMap {
Original<void(Object*)> orig::configureIconView;

void configureIconView(Object* self, SEL cmd, Object* iconView) {
    orig::configureIconView(self, cmd, iconView);
    createGrabbersForConfiguredView(iconView);
}
}  // namespace SBIconViewMap

namespace SBApplicationIcon {
Original<id(Object*)> orig::initWithApplication;

namespace {
// The new icons whose indexes wait for the background queue. Icons made one after another (the
// model's, at boot) share one block, which takes them in the order they were made until none is
// left, so that a burst starts one worker rather than one more for each block queued while the last
// still runs. Each icon's job is the one it would get alone (it reads the list held when it starts
// and publishes by replacing the properties whole), and the host, which waits for the background
// queue, sees the same indexes.
class IndexJobs {
public:
    void add(id icon) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_icons.push_back(std::move(icon));
            if (m_queued) return;  // the block already queued takes it
            m_queued = true;
        }
        dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_BACKGROUND, 0), [this] { run(); });
    }

private:
    void run() {
        for (;;) {
            std::vector<id> icons;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_icons.empty()) {
                    m_queued = false;
                    return;
                }
                icons.swap(m_icons);
            }
            for (const id& icon : icons) send(icon, "updateGrabberIndexes"_sel);
        }
    }

    std::mutex m_mutex;
    std::vector<id> m_icons;
    bool m_queued = false;
};

// Lives for the whole process, as the queue does: a block still queued at exit refers to it.
IndexJobs& indexJobs() {
    static auto* jobs = new IndexJobs;
    return *jobs;
}
}  // namespace

id initWithApplication(Object* self, SEL cmd, Object* application) {
    id icon = orig::initWithApplication(self, cmd, application);
    // Only a stack's parent can show grabbers. For any other icon the job would find no stack and
    // leave the indexes empty, which shows no grabbers just as the nil it has until then, so it is
    // not queued.
    id bundleID = appBundleIDOf(icon);
    if (icon && stacks()->firstWithParent(textView(bundleID))) indexJobs().add(icon);
    return icon;
}

namespace {
// The indexes last published and the stack they were made from, as a pair.
const char kIndexesMadeKey = 0;

// Whether the icon shows the indexes made from this very stack, and holds it as its folder:
// made again from the same unchangeable stack, they would be the same.
bool madeFrom(Object* icon, const id& stack) {
    id made = objc_getAssociatedObject(icon, &kIndexesMadeKey);
    return countOf(made) == 2 && objectAt(made, 0) == stack &&
           objectAt(made, 1) == send<id>(icon, "grabberIndexes"_sel) && send<id>(icon, "folder"_sel) == stack;
}
}  // namespace

// Runs on the background queue too: reads the list held when it starts and publishes its results
// by replacing the attached properties whole.
void updateGrabberIndexes(Object* self, SEL) {
    id bundleID = appBundleIDOf(self->self());  // held: its text is read in place
    std::shared_ptr<const Stacks> held = stacks();
    const id& stack = held->firstWithParent(textView(bundleID));
    if (stack && madeFrom(self, stack)) return;
    std::vector<id> indexes;
    if (stack) {
        // The stack itself, the same object as the list's entry.
        send(self, "setFolder:"_sel, stack);
        uint64_t n = countOf(stack);
        for (uint64_t i = 1; i < n; i++)
            if (!isEmptyText(objectAt(stack, i))) indexes.push_back(integerNumber(static_cast<int64_t>(i)));
    }
    // With no stack, `folder` keeps what it held; only the indexes become empty.
    id published = arrayOf(indexes);
    send(self, "setGrabberIndexes:"_sel, published);
    if (stack)
        objc_setAssociatedObject(self, &kIndexesMadeKey, arrayOf({stack, published}),
                                 OBJC_ASSOCIATION_RETAIN_NONATOMIC);
}

id grabberIndexes(Object* self, SEL) { return objc_getAssociatedObject(self, &kGrabberIndexesKey); }
void setGrabberIndexes(Object* self, SEL, Object* indexes) {
    objc_setAssociatedObject(self, &kGrabberIndexesKey, indexes ? indexes->self() : id(),
                             OBJC_ASSOCIATION_RETAIN_NONATOMIC);
}
id folder(Object* self, SEL) { return objc_getAssociatedObject(self, &kFolderKey); }
void setFolder(Object* self, SEL, Object* stack) {
    objc_setAssociatedObject(self, &kFolderKey, stack ? stack->self() : id(), OBJC_ASSOCIATION_RETAIN_NONATOMIC);
}

}  // namespace SBApplicationIcon

}  // namespace cairn::hooks
