// The method table as the extension's code holds it, against the host's classes: its rows run
// from 1 to 67 in install order, and each takes effect, with its encoding and in its order,
// exactly where the running host has the row's class and method.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <span>

#include "core/MethodTable.h"
#include "platform/uikit/UIGestureRecognizer.h"
#include "springboard/HomeScreen.h"
#include "tests/spine/Device.h"

using namespace objc;
using cairn::MethodKind;
using cairn::MethodRow;
using springboard::Generation;

namespace {

// The table the loaded extension installed (cairn::methodTable()).
std::span<const MethodRow> codeTable() {
    using Table = std::span<const MethodRow> (*)();
    return reinterpret_cast<Table>(spine::exportedSymbol("_ZN5cairn11methodTableEv"))();
}

std::string withoutDigits(const char* types) {
    std::string out;
    for (const char* p = types; p && *p; p++)
        if (*p < '0' || *p > '9') out += *p;
    return out;
}

// The class's own methods, in the order they were added to it.
std::vector<const Method*> ownMethods(Class cls) {
    unsigned n = 0;
    const Method** list = class_copyMethodList(cls, &n);
    std::vector<const Method*> out(list, list + n);
    std::free(list);
    return out;
}

// Whether the implementation the class answers with lives in the extension's library.
bool implementedByExtension(Class cls, SEL sel) {
    const Method* m = class_getInstanceMethod(cls, sel);
    Dl_info info{};
    if (!m || !dladdr(reinterpret_cast<void*>(method_getImplementation(m)), &info) || !info.dli_fname) return false;
    std::string file = info.dli_fname;
    return file.find("Cairn.dylib") != std::string::npos;
}

class MethodTable : public testing::TestWithParam<Generation> {};

TEST(MethodTableRows, RunFromOneToSixtySevenOneClassAtATime) {
    spine::Device device;
    device.boot(Generation::Modern);
    std::span<const MethodRow> table = codeTable();
    ASSERT_EQ(table.size(), 67u);
    int replaced = 0;
    std::vector<std::string> classes;
    for (size_t i = 0; i < table.size(); i++) {
        const MethodRow& row = table[i];
        EXPECT_EQ(row.number, static_cast<int>(i) + 1) << row.className << " " << row.selector;
        if (row.kind == MethodKind::Replaced) {
            replaced++;
            EXPECT_NE(row.original, nullptr) << row.number;
            EXPECT_EQ(row.types, nullptr) << row.number;
        } else {
            EXPECT_NE(row.types, nullptr) << row.number;
        }
        if (classes.empty() || classes.back() != row.className) classes.push_back(row.className);
    }
    EXPECT_EQ(replaced, 45);
    std::vector<std::string> sorted = classes;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a class's rows stand together";
}

TEST_P(MethodTable, EachRowTakesEffectWhereTheHostHasItsClassAndMethod) {
    spine::Device device;
    device.boot(GetParam());
    std::map<Class, std::vector<IMP>> added;  // per class, the added rows' implementations in row order
    for (const MethodRow& row : codeTable()) {
        SCOPED_TRACE(std::to_string(row.number) + " " + row.className + " " + row.selector);
        Class cls = objc_getClass(row.className);
        SEL sel = sel_registerName(row.selector);
        const Method* method = class_getInstanceMethod(cls, sel);
        if (row.kind == MethodKind::Added) {
            if (!cls) continue;  // a class this host lacks: the row is void
            ASSERT_TRUE(method);
            EXPECT_EQ(method_getImplementation(method), row.imp.fn);
            EXPECT_STREQ(method_getTypeEncoding(method), row.types);
            EXPECT_EQ(withoutDigits(row.types), row.imp.sig->encoding()) << "the encoding is the C++ signature's";
            added[cls].push_back(row.imp.fn);
        } else if (method && method_getImplementation(method) == row.imp.fn) {
            EXPECT_TRUE(static_cast<bool>(*row.original)) << "the host's implementation is kept in the row's slot";
            EXPECT_EQ(withoutDigits(method_getTypeEncoding(method)), row.imp.sig->encoding())
                << "the replacement has the host method's encoding";
        } else {
            EXPECT_FALSE(static_cast<bool>(*row.original)) << "a row without effect leaves its slot empty";
            EXPECT_EQ(method, nullptr) << "the host has the method, but the row did not replace it";
        }
    }
    // The added methods stand in each class in the order of their rows.
    for (auto& [cls, imps] : added) {
        std::vector<IMP> own;
        for (const Method* m : ownMethods(cls))
            if (std::find(imps.begin(), imps.end(), method_getImplementation(m)) != imps.end())
                own.push_back(method_getImplementation(m));
        EXPECT_EQ(own, imps) << class_getName(cls);
    }
}

// SBIconTapGestureRecognizer only inherits touchesEnded:withEvent: from the tap recogniser; the
// replacement's saved original reaches the inherited implementation, so a tap still launches.
TEST_P(MethodTable, AReplacedInheritedMethodStillReachesTheHostsImplementation) {
    spine::Device device;
    device.boot(GetParam());
    Class tap = objc_getClass("SBIconTapGestureRecognizer");
    ASSERT_TRUE(implementedByExtension(tap, "touchesEnded:withEvent:"_sel));
    auto& home = springboard::HomeScreen::shared();
    id view = home.iconViewOnScreen("com.apple.mobilecal");
    ASSERT_TRUE(view);
    CGRect frame = home.screenFrame(view);
    injectTouches(tapSequence(CGPointMake(CGRectGetMidX(frame), CGRectGetMidY(frame))));
    ASSERT_EQ(home.launchedApps().size(), 1u);
    EXPECT_EQ(home.launchedApps()[0], "com.apple.mobilecal");
}

INSTANTIATE_TEST_SUITE_P(Hosts, MethodTable, testing::Values(Generation::Legacy, Generation::Modern),
                         [](const auto& info) { return info.param == Generation::Legacy ? "Legacy" : "Modern"; });

}  // namespace
