// Pictures of the screen: a small known view tree read back as XML, an open stack on the sample
// device, the spring of the sub-icons at in-between times, and every picture of a demo-like
// script drawn by an independent SVG renderer.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch/dispatch.h"
#include "platform/platform.h"
#include "platform/uikit/UIAlertView.h"
#include "platform/uikit/UIView.h"
#include "platform/uikit/UIViewAnimation.h"
#include "platform/uikit/UIViewController.h"
#include "sim/Actions.h"
#include "sim/Defaults.h"
#include "sim/OpenStack.h"
#include "sim/Pictures.h"
#include "sim/Renderer.h"
#include "sim/SampleDevice.h"
#include "sim/Script.h"
#include "springboard/SpringBoard.h"

namespace fs = std::filesystem;
using namespace objc::literals;

namespace {

// ---------------------------------------------------------------------------------------------
// Just enough XML to read the pictures back: elements, double-quoted attributes, text.

struct Node {
    // Empty for the root that parseXML makes, which stands above the document's outermost element.
    std::string name;
    std::map<std::string, std::string> attrs;
    std::vector<std::unique_ptr<Node>> children;
    // Kept as written, entities included, so "&amp;" stays five characters. Pieces of text on both
    // sides of a child element are joined.
    std::string text;
    // Not owned: the tree is owned downwards from the root, so a test has to keep the parsed
    // document alive while it uses any node of it.
    Node* parent = nullptr;

    // A missing attribute and an empty one both give an empty string; has() tells them apart.
    std::string attr(const std::string& key) const {
        auto it = attrs.find(key);
        return it == attrs.end() ? std::string() : it->second;
    }
    bool has(const std::string& key) const { return attrs.count(key) != 0; }
    // Depth first, in document order.
    void visit(const std::function<void(const Node&)>& f) const {
        f(*this);
        for (const auto& c : children) c->visit(f);
    }
    // visit cannot be stopped early, so the test of `found` is what keeps the first match in
    // document order rather than the last. The search begins with this node itself.
    const Node* find(const std::function<bool(const Node&)>& pred) const {
        const Node* found = nullptr;
        visit([&](const Node& n) {
            if (!found && pred(n)) found = &n;
        });
        return found;
    }
    // Matches come in document order, which for a picture is the order of painting, and this node
    // may be among them.
    std::vector<const Node*> all(const std::function<bool(const Node&)>& pred) const {
        std::vector<const Node*> out;
        visit([&](const Node& n) {
            if (pred(n)) out.push_back(&n);
        });
        return out;
    }
    // Starts at the parent, so a node does not count as inside itself.
    bool isInside(const Node* ancestor) const {
        for (const Node* p = parent; p; p = p->parent)
            if (p == ancestor) return true;
        return false;
    }
};

// Throws on malformed input, so a broken picture fails the test that reads it.
std::unique_ptr<Node> parseXML(const std::string& s) {
    // `current` is the innermost element still open; text and new elements are attached to it.
    // There is no case for declarations, comments or CDATA, since only the elements, attributes
    // and text of the pictures are read.
    auto root = std::make_unique<Node>();
    Node* current = root.get();
    size_t i = 0;
    // Captures `i` by reference, so the message gives the offset reached when the check failed.
    auto expect = [&](bool ok, const char* what) {
        if (!ok) throw std::runtime_error(std::string("malformed XML: ") + what + " at " + std::to_string(i));
    };
    while (i < s.size()) {
        if (s[i] != '<') {
            size_t next = s.find('<', i);
            // With no further '<', next is npos and the count is huge; substr cuts it to what is
            // left of the string.
            current->text += s.substr(i, next - i);
            i = next == std::string::npos ? s.size() : next;
            continue;
        }
        if (s.compare(i, 2, "</") == 0) {
            size_t end = s.find('>', i);
            expect(end != std::string::npos, "end tag");
            std::string name = s.substr(i + 2, end - i - 2);
            // The root has no name, so "</>" would match it by name alone. The test for a parent
            // refuses that, and keeps `current` from becoming null.
            expect(name == current->name && current->parent, "mismatched end tag");
            current = current->parent;
            i = end + 1;
            continue;
        }
        i++;
        auto node = std::make_unique<Node>();
        while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i])) && s[i] != '>' && s[i] != '/')
            node->name += s[i++];
        expect(!node->name.empty(), "element name");
        bool selfClosing = false;
        for (;;) {
            while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) i++;
            // Has to come before the reads of s[i] below: a tag cut off by the end of the input
            // stops here.
            expect(i < s.size(), "unterminated tag");
            if (s[i] == '>') {
                i++;
                break;
            }
            if (s.compare(i, 2, "/>") == 0) {
                selfClosing = true;
                i += 2;
                break;
            }
            // The quote must follow the '=' at once. Reading s[eq + 1] is in range even when '='
            // is the last character, because a string ends in a readable null character.
            size_t eq = s.find('=', i);
            expect(eq != std::string::npos && s[eq + 1] == '"', "attribute");
            std::string key = s.substr(i, eq - i);
            size_t close = s.find('"', eq + 2);
            expect(close != std::string::npos, "attribute value");
            expect(!node->has(key), "repeated attribute");
            // For x="12" at i = 0, eq is 1 and close is 5: the value starts at 3 and is 5 - 1 - 2
            // = 2 characters long, and reading goes on at 6.
            node->attrs[key] = s.substr(eq + 2, close - eq - 2);
            i = close + 1;
        }
        node->parent = current;
        // Taken before the move, which leaves `node` empty. The element itself stays at the same
        // address when its owner moves into the list.
        Node* raw = node.get();
        current->children.push_back(std::move(node));
        if (!selfClosing) current = raw;
    }
    // Input that ends inside an open element leaves `current` below the root.
    expect(current == root.get(), "unclosed element");
    return root;
}

// Gives null when no group has the tag, which is how the tests show that a view was not drawn.
// Tags have to differ within a tree, since the first match wins.
const Node* byTag(const Node& root, int tag) {
    std::string t = std::to_string(tag);
    return root.find([&](const Node& n) { return n.name == "g" && n.attr("data-tag") == t; });
}

const Node* byID(const Node& root, const std::string& id) {
    return root.find([&](const Node& n) { return n.attr("id") == id; });
}

// "url(#c3)" -> "c3"
std::string refOf(const std::string& url) {
    // "url(#c3)" is 8 characters long, so 8 - 6 = 2 are taken from place 5. An attribute that is
    // missing arrives empty and fails the prefix test, so back() is not called on an empty string.
    if (url.rfind("url(#", 0) != 0 || url.back() != ')') return {};
    return url.substr(5, url.size() - 6);
}

// The index of a child group among its parent's children.
size_t indexIn(const Node* n) {
    // SVG paints siblings in document order, so a lower index lies underneath. The node needs a
    // parent, and two indexes say something only when the parent is the same.
    const auto& siblings = n->parent->children;
    for (size_t i = 0; i < siblings.size(); i++)
        if (siblings[i].get() == n) return i;
    return SIZE_MAX;
}

// ---------------------------------------------------------------------------------------------

UIViewRef makeView(Class c, CGRect frame, int64_t tag) {
    // Goes through the runtime's alloc and initWithFrame:, so a subclass such as an image view or
    // a label gets its own initializer. The tag comes back in the picture as data-tag, where byTag
    // looks for it.
    auto v = objc::cast<UIView>(objc::send<id>(objc::alloc(c), "initWithFrame:"_sel, frame));
    v->setTag(tag);
    return v;
}
UIViewRef makeView(CGRect frame, int64_t tag) { return makeView(UIViewClass(), frame, tag); }

// Each view that is checked has a tag of its own, from 1 to 13. The tree is built first, drawn
// once half way through the fade, and then compared group by group.
TEST(Renderer, DrawsAKnownTreeAsTheViewsSay) {
    platform::load();
    auto window = objc::cast<UIWindow>(
        objc::send<id>(objc::alloc(UIWindowClass()), "initWithFrame:"_sel, CGRectMake(0, 0, 375, 667)));
    // Hidden views are left out of a picture, as the view with tag 8 shows, so the window is made
    // visible first.
    objc::send(window, "setHidden:"_sel, false);

    // A dimmed icon with a half-transparent child: opacities nest, so they multiply.
    auto dimmed = makeView(CGRectMake(20, 20, 60, 60), 1);
    dimmed->setAlpha(0.3);
    dimmed->addSubview(makeView(CGRectMake(0, 0, 10, 10), 2));
    dimmed->subviews()[0]->setAlpha(0.5);
    window->addSubview(dimmed);

    // A parent whose sub-icon, added after its image, sits below it by z-position.
    auto parent = makeView(CGRectMake(100, 100, 60, 60), 3);
    auto image = makeView(UIImageViewClass(), CGRectMake(0, 0, 60, 60), 4);
    image->setBackgroundColor(makeColor(1, 0, 0, 1));
    parent->addSubview(image);
    auto subicon = makeView(CGRectMake(0, -90, 60, 60), 5);
    // Set on the layer and not by the order of adding: this view is added after the image and
    // still has to come out before it.
    subicon->layer()->m_zPosition = -10;
    parent->addSubview(subicon);
    parent->addSubview(makeView(CGRectMake(0, 0, 5, 5), 11));  // z 0, after the image
    window->addSubview(parent);

    // A rounded clipping view whose child reaches beyond it.
    auto clipper = makeView(CGRectMake(200, 200, 80, 80), 6);
    clipper->setClipsToBounds(true);
    clipper->layer()->m_cornerRadius = 10;
    clipper->addSubview(makeView(CGRectMake(40, 40, 80, 80), 7));
    window->addSubview(clipper);

    auto hidden = makeView(CGRectMake(0, 0, 10, 10), 8);
    hidden->setHidden(true);
    window->addSubview(hidden);

    // Scaled by 2 about its centre (70, 325): the 100 x 50 view covers (-30, 275)-(170, 375).
    auto scaled = makeView(CGRectMake(20, 300, 100, 50), 9);
    scaled->setTransform(CGAffineTransformMakeScale(2, 2));
    window->addSubview(scaled);

    // Masked by an image view.
    auto masked = makeView(CGRectMake(300, 500, 40, 40), 10);
    masked->setBackgroundColor(makeColor(0, 0, 1, 1));
    // The mask view is given as a mask and not added as a subview, so its tag may appear in the
    // mask's definition and nowhere in the masked group.
    masked->setMaskView(makeView(UIImageViewClass(), CGRectMake(0, 0, 40, 40), 12));
    window->addSubview(masked);

    // Fading out linearly over a second from now: half way at half a second.
    auto fading = makeView(CGRectMake(0, 600, 10, 10), 13);
    window->addSubview(fading);
    // Read before the animation is made, since both render times below are counted from it.
    double now = runloop::now();
    animation::animate({1.0, 0, AnimationCurve::Linear}, [&] { fading->setAlpha(0); });

    sim::Renderer renderer;
    // The moment is an argument of render, so the half-way state can be drawn without advancing
    // the run loop.
    auto doc = parseXML(renderer.render({window}, now + 0.5));
    const Node* svg = doc->find([](const Node& n) { return n.name == "svg"; });
    ASSERT_TRUE(svg);
    // The picture has two pixels to a point, 2 x 375 = 750 and 2 x 667 = 1334, while the viewBox
    // keeps every coordinate in points.
    EXPECT_EQ(svg->attr("width"), "750");
    EXPECT_EQ(svg->attr("height"), "1334");
    EXPECT_EQ(svg->attr("viewBox"), "0 0 375 667");

    const Node* dim = byTag(*doc, 1);
    ASSERT_TRUE(dim);
    EXPECT_EQ(dim->attr("opacity"), "0.3");
    EXPECT_EQ(dim->attr("transform"), "translate(20 20)");
    const Node* dimChild = byTag(*doc, 2);
    ASSERT_TRUE(dimChild);
    EXPECT_TRUE(dimChild->isInside(dim));
    // The group carries its own 0.5 and not the product 0.15. Nesting in the 0.3 group already
    // multiplies them, so writing 0.15 here would dim the child twice.
    EXPECT_EQ(dimChild->attr("opacity"), "0.5");

    const Node* sub = byTag(*doc, 5);
    const Node* img = byTag(*doc, 4);
    const Node* after = byTag(*doc, 11);
    ASSERT_TRUE(sub && img && after);
    // The three groups need the same parent before their indexes can be compared.
    EXPECT_EQ(sub->parent, byTag(*doc, 3));
    EXPECT_EQ(img->parent, sub->parent);
    EXPECT_LT(indexIn(sub), indexIn(img)) << "the sub-icon is drawn first, under the image";
    EXPECT_LT(indexIn(img), indexIn(after)) << "equal z-positions keep their subview order";

    const Node* clip = byTag(*doc, 6);
    ASSERT_TRUE(clip);
    const Node* clipPath = byID(*doc, refOf(clip->attr("clip-path")));
    ASSERT_TRUE(clipPath) << "clip-path=" << clip->attr("clip-path");
    EXPECT_EQ(clipPath->name, "clipPath");
    ASSERT_EQ(clipPath->children.size(), 1u);
    const Node& shape = *clipPath->children[0];
    EXPECT_EQ(shape.name, "rect");
    EXPECT_EQ(shape.attr("width"), "80");
    EXPECT_EQ(shape.attr("height"), "80");
    EXPECT_EQ(shape.attr("rx"), "10");
    // A rect without x starts at 0. The clip is in the clipper's own space, so the group's
    // translation moves it along and it must not repeat the 200.
    EXPECT_FALSE(shape.has("x"));
    const Node* clipped = byTag(*doc, 7);
    ASSERT_TRUE(clipped);
    // The child is drawn whole although it reaches 40 points beyond the clipper; the clip path
    // does the cutting.
    EXPECT_TRUE(clipped->isInside(clip));

    EXPECT_FALSE(byTag(*doc, 8)) << "a hidden view is not drawn";
    ASSERT_TRUE(byTag(*doc, 9));
    // The last two numbers are the centre less twice the half size: 70 - 2 x 50 = -30 and 325 - 2
    // x 25 = 275.
    EXPECT_EQ(byTag(*doc, 9)->attr("transform"), "matrix(2 0 0 2 -30 275)");

    const Node* mask = byTag(*doc, 10);
    ASSERT_TRUE(mask);
    const Node* maskDef = byID(*doc, refOf(mask->attr("mask")));
    ASSERT_TRUE(maskDef);
    EXPECT_EQ(maskDef->name, "mask");
    // Searched from the mask's definition and not from the document, so a match proves where the
    // mask view was drawn.
    const Node* maskContent = byTag(*maskDef, 12);
    ASSERT_TRUE(maskContent) << "the mask is drawn from the mask view";
    EXPECT_FALSE(maskContent->isInside(mask)) << "the mask view is not drawn as a subview";

    ASSERT_TRUE(byTag(*doc, 13));
    EXPECT_EQ(byTag(*doc, 13)->attr("opacity"), "0.5");
    // At the end of the fade the group is missing altogether, rather than present with an opacity
    // of 0.
    EXPECT_FALSE(byTag(*parseXML(renderer.render({window}, now + 1)), 13)) << "a transparent view is not drawn";
}

TEST(Renderer, EmbedsImagesAndDrawsLabels) {
    platform::load();
    char pattern[] = "/tmp/render-test-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    fs::path dir = pattern;
    // A 1 x 1 PNG.
    const unsigned char png[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
                                 0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
                                 0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x44, 0x41, 0x54, 0x78,
                                 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x00, 0x05, 0x00, 0x01, 0xff, 0x89, 0x99,
                                 0x3d, 0x1d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    // The stream is a temporary and closes at the end of this statement, so the file is complete
    // before imageFromFile reads it.
    std::ofstream(dir / "dot.png", std::ios::binary).write(reinterpret_cast<const char*>(png), sizeof png);

    auto root = makeView(CGRectMake(0, 0, 375, 667), 1);
    auto imageView = objc::cast<UIImageView>(makeView(UIImageViewClass(), CGRectMake(10, 10, 30, 30), 2));
    imageView->m_image = imageFromFile((dir / "dot.png").string());
    ASSERT_TRUE(imageView->m_image);
    root->addSubview(imageView);
    auto label = objc::cast<UILabel>(makeView(UILabelClass(), CGRectMake(0, 50, 200, 20), 3));
    objc::send(label, "setText:"_sel, ns::str("Fish & <Chips>"));
    label->m_textAlignment = 1;
    root->addSubview(label);
    auto iconView = objc::cast<UIImageView>(makeView(UIImageViewClass(), CGRectMake(0, 100, 60, 60), 4));
    iconView->m_image = objc::cast<UIImage>(objc::make(UIImageClass()));
    // This image has no file behind it, only an application identifier; the renderer has to ask
    // the name lookup set below for what to draw.
    iconView->m_image->m_applicationIcon = "com.example.paper-plane";
    root->addSubview(iconView);

    sim::Renderer renderer;
    renderer.setNameLookup([](const std::string& id) { return id == "com.example.paper-plane" ? "Paper Plane" : ""; });
    std::string svg = renderer.render({root}, runloop::now());
    auto doc = parseXML(svg);

    const Node* image = byTag(*doc, 2)->find([](const Node& n) { return n.name == "image"; });
    ASSERT_TRUE(image);
    // The image travels inside the picture as a data URI, so the SVG needs no file beside it.
    EXPECT_EQ(image->attr("xlink:href").rfind("data:image/png;base64,iVBORw0KGgo", 0), 0u);
    EXPECT_EQ(image->attr("width"), "30");

    const Node* text = byTag(*doc, 3)->find([](const Node& n) { return n.name == "text"; });
    ASSERT_TRUE(text);
    // The parser does not decode entities, so this compares the escaped form. Had the renderer
    // left the text unescaped, "<Chips>" would have been read as an element.
    EXPECT_EQ(text->text, "Fish &amp; &lt;Chips&gt;");
    EXPECT_EQ(text->attr("text-anchor"), "middle");
    // Centred text is anchored at the middle of its label: 200 / 2 = 100.
    EXPECT_EQ(text->attr("x"), "100");

    // An app icon without a PNG: a coloured rounded square with the name's initials.
    const Node* initials = byTag(*doc, 4)->find([](const Node& n) { return n.name == "text"; });
    ASSERT_TRUE(initials);
    EXPECT_EQ(initials->text, "PP");
    const Node* square = byTag(*doc, 4)->find([](const Node& n) { return n.name == "rect"; });
    ASSERT_TRUE(square);
    // A '#' and six hexadecimal digits. The test asks for a colour without fixing which one.
    EXPECT_EQ(square->attr("fill").size(), 7u);
    EXPECT_NE(square->attr("rx"), "");

    // The same image again is the same data, read once.
    fs::remove(dir / "dot.png");
    // The file is gone by now, so an equal picture can only come from data kept in memory.
    EXPECT_EQ(renderer.render({root}, runloop::now()), svg);
    fs::remove_all(dir);
}

// Needs no device: the alert is made and shown through the runtime alone, and the windows to draw
// are taken from what the platform says is shown.
TEST(Renderer, DrawsAnAlertOverTheScreen) {
    platform::load();
    id alert = objc::send<id>(objc::alloc(UIAlertViewClass()),
                              "initWithTitle:message:delegate:cancelButtonTitle:otherButtonTitles:"_sel,
                              ns::str("Cairn"), ns::str("A long message that takes more than one line of the alert"),
                              id(), ns::str("Cancel"), ns::strings({"OK"}));
    objc::send(alert, "show"_sel);
    auto windows = sim::Renderer::shownWindows();
    // The alert's window has to be the one window shown, so a window that an earlier test left on
    // the screen would fail this.
    ASSERT_EQ(windows.size(), 1u);
    auto doc = parseXML(sim::Renderer().render(windows, runloop::now()));

    // The alert's window dims what is behind it; the alert is a rounded panel with its texts.
    const Node* window = doc->find([](const Node& n) { return n.attr("class") == "UIWindow"; });
    ASSERT_TRUE(window);
    ASSERT_FALSE(window->children.empty());
    // Being the first child, the dimming rectangle is painted before the alert and lies under it.
    EXPECT_EQ(window->children[0]->attr("fill"), "#000000");
    EXPECT_EQ(window->children[0]->attr("fill-opacity"), "0.4");
    const Node* panel = doc->find([](const Node& n) { return n.attr("class") == "UIAlertView"; });
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->children[0]->attr("rx"), "13");
    std::vector<std::string> texts;
    panel->visit([&](const Node& n) {
        if (n.name == "text") texts.push_back(n.text);
    });
    // One title, two buttons and at least two lines of message make five, so this also proves that
    // the message was wrapped.
    ASSERT_GE(texts.size(), 5u);
    EXPECT_EQ(texts.front(), "Cairn");
    EXPECT_EQ(texts[texts.size() - 2], "Cancel");
    EXPECT_EQ(texts.back(), "OK");
    std::string message;
    // With five texts, i takes 1 and 2, the message's lines. Writing i + 2 < size, rather than
    // subtracting from the size, cannot wrap round below zero.
    for (size_t i = 1; i + 2 < texts.size(); i++) message += (message.empty() ? "" : " ") + texts[i];
    EXPECT_EQ(message, "A long message that takes more than one line of the alert") << "wrapped into lines";
}

// ---------------------------------------------------------------------------------------------
// The sample device, booted in this process with the extension loaded.

const char* kStacks =
    R"([["com.apple.mobilesafari","com.apple.mobilenotes","com.apple.reminders","com.apple.camera","com.apple.weather"],)"
    R"(["com.apple.Maps","com.apple.news","com.apple.podcasts"]])";

// Every test gets a fresh device in a temporary folder, with the two stacks above already stored,
// and a home screen booted on it in this process. The tests then drive it with script lines
// through perform, move the clock with runloop::advance and read the picture back.
class SampleDevice : public ::testing::Test {
protected:
    // Asked from SetUp and not from a constructor, where a subclass's override would not be in
    // effect yet.
    virtual springboard::Generation generation() const { return springboard::Generation::Modern; }
    void SetUp() override {
        char pattern[] = "/tmp/render-test-XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern));
        m_dir = pattern;
        m_device = (m_dir / "device").string();
        std::string error;
        ASSERT_TRUE(sim::writeSampleDevice(m_device, &error)) << error;
        id stacks = sim::parseTypedValue("json", kStacks, &error);
        ASSERT_TRUE(stacks) << error;
        // Has to come before the boot, since the stacks list is read when the home screen starts.
        ASSERT_TRUE(sim::writeDomainKey(m_device, "com.hollowpine.cairn", "cairnFolders", stacks, &error)) << error;
        ASSERT_TRUE(springboard::boot({m_device, generation()}, &error)) << error;
    }
    void TearDown() override {
        // With an error code, a folder that cannot be removed does not throw out of the clean-up.
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    // Parses and performs one script line, which may give several actions. A failed ASSERT leaves
    // only this function: the test is marked as failed but goes on with its next line.
    void perform(const std::string& line) {
        std::vector<sim::Action> actions;
        sim::ScriptError scriptError{};
        ASSERT_TRUE(sim::parseScript(line + "\n", &actions, &scriptError)) << scriptError.message;
        std::string error;
        for (const auto& a : actions) ASSERT_TRUE(sim::performAction(a, m_device, &error)) << line << ": " << error;
    }

    fs::path m_dir;
    std::string m_device;
};

TEST_F(SampleDevice, AnOpenStackDimsTheOtherIconsAndSlidesFromBehindItsParent) {
    perform("swipe up com.apple.Maps");
    // A second is longer than the half-second spring that the next test measures, so the icons are
    // drawn at rest.
    runloop::advance(1);
    auto doc = parseXML(sim::pictureOfScreen());

    // The open stack's parent is known by its direct children: an icon view that holds sub-icons.
    const Node* parent = doc->find([](const Node& n) {
        if (n.attr("class") != "SBIconView") return false;
        for (const auto& c : n.children)
            if (c->attr("class") == "CairnIconView") return true;
        return false;
    });
    ASSERT_TRUE(parent) << "the parent icon view with its sub-icons";
    // A view at full alpha gets no opacity attribute, which sets the parent apart from its dimmed
    // siblings.
    EXPECT_FALSE(parent->has("opacity"));
    // Keeps the first image view and the last sub-icon. If the last sub-icon comes before the
    // first image, every sub-icon is under every image of this view.
    size_t image = SIZE_MAX, lastSubicon = 0, subicons = 0;
    for (size_t i = 0; i < parent->children.size(); i++) {
        const std::string& cls = parent->children[i]->attr("class");
        if (cls == "UIImageView" && image == SIZE_MAX) image = i;
        if (cls == "CairnIconView") lastSubicon = i, subicons++;
    }
    // The Maps stack lists three apps, and the first is the parent itself.
    EXPECT_EQ(subicons, 2u);
    ASSERT_NE(image, SIZE_MAX);
    EXPECT_LT(lastSubicon, image) << "sub-icons (z -10) are drawn under the parent's own image";
    // A sub-app is drawn by a host icon view of its own, with the app's initials.
    const Node* news = parent->find([](const Node& n) { return n.name == "text" && n.text == "Ne"; });
    // Searched inside the parent only, so an icon elsewhere on the page cannot satisfy it.
    EXPECT_TRUE(news);

    // Every other icon of its list is dimmed to 0.3.
    size_t others = 0;
    for (const auto& sibling : parent->parent->children) {
        if (sibling.get() == parent || sibling->attr("class") != "SBIconView") continue;
        EXPECT_EQ(sibling->attr("opacity"), "0.3");
        others++;
    }
    // Keeps the loop from passing because it found nothing to check.
    EXPECT_GE(others, 10u);

    // The icon images are clipped to rounded squares; the badge is a red circle with its text.
    const Node* imageGroup = parent->children[image].get();
    const Node* clip = byID(*doc, refOf(imageGroup->attr("clip-path")));
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->children[0]->attr("rx"), "13");
    const Node* badge = doc->find([](const Node& n) { return n.attr("class") == "SBIconBadgeView"; });
    ASSERT_TRUE(badge);
    const Node* badgeFill = badge->find([](const Node& n) { return n.name == "rect"; });
    ASSERT_TRUE(badgeFill);
    EXPECT_EQ(badgeFill->attr("fill"), "#ff3b30");
    EXPECT_TRUE(badge->find([](const Node& n) { return n.name == "text" && !n.text.empty(); }));
}

TEST_F(SampleDevice, TheSubiconSpringOvershootsAndSettlesOnItsFinalPlace) {
    perform("swipe up com.apple.mobilesafari");
    auto stack = sim::findOpenStack();
    ASSERT_TRUE(stack);
    // Position 1 is the sub-icon that travels farthest, two rows here, which makes the overshoot
    // easy to measure.
    UIViewRef top = sim::subiconAtPosition(*stack, 1);
    ASSERT_TRUE(top);
    const ViewAnimation* move = nullptr;
    // A view may have several animations at once; only the one that moves its centre vertically is
    // the spring in question.
    for (const ViewAnimation& a : top->animations())
        if (a.property == AnimatedProperty::CenterY) move = &a;
    ASSERT_TRUE(move);
    EXPECT_EQ(move->curve, AnimationCurve::Spring);
    EXPECT_DOUBLE_EQ(move->damping, 0.4);
    EXPECT_DOUBLE_EQ(move->velocity, 1.0);
    EXPECT_DOUBLE_EQ(move->duration, 0.5);
    // Copied out because `move` points into the view's own list of animations, which may change
    // once the run loop advances.
    const double start = move->start, duration = move->duration;
    // The parent is in the dock's bottom row: the top sub-icon goes two rows up.
    const double finalY = top->frame().origin.y;
    // frame() already gives the final place while the animation is still running. Two rows of 90
    // points upwards make -180.
    EXPECT_EQ(finalY, -180);

    // Samples of the top sub-icon's origin: from the parent's place past -180 to about -226,
    // back short of it, and exactly -180 at the end.
    struct Sample {
        // The time as a part of the duration, and the expected top edge in points relative to the
        // parent.
        double fraction, y;
    };
    // A damped oscillation x(t) = e^(-zeta w t) (cos(wd t) + (zeta w - v0) / wd sin(wd t)) with
    // zeta 0.4, v0 1 and w (about 34.92) such that it is within 0.1% of the distance at 0.5 s.
    const Sample samples[] = {{0, 0},          {0.05, -54.661}, {0.1, -146.369}, {0.2, -225.515}, {0.3, -186.990},
                              {0.4, -168.535}, {0.5, -178.606}, {0.7, -180.261}, {1, -180},       {1.5, -180}};
    double least = 0;
    for (const Sample& s : samples) {
        // For the sample at 0.1, t is 0.05 s: the decay is about 0.497 and the bracket about
        // 0.376, so x is about 0.187. The place is then -180 x (1 - 0.187), or about -146.37.
        double y = top->presentationFrame(start + s.fraction * duration).origin.y;
        EXPECT_NEAR(y, s.y, 0.01) << "at " << s.fraction << " of the duration";
        least = std::min(least, y);
    }
    EXPECT_LT(least, finalY - 30) << "the spring overshoots its final place";
    // Exact equality on purpose: the oscillation has not quite died out at the end of its
    // duration, so the last step has to land on the final value itself.
    EXPECT_EQ(top->presentationFrame(start + duration).origin.y, finalY);

    // The picture at a moment shows the view at that moment's place.
    runloop::advance(start + 0.1 * duration - runloop::now());
    const double y = top->presentationFrame(runloop::now()).origin.y;
    auto doc = parseXML(sim::pictureOfScreen());
    auto groups = doc->all([](const Node& n) { return n.attr("class") == "CairnIconView"; });
    // The Safari stack lists five apps, of which the first is the parent.
    ASSERT_EQ(groups.size(), 4u);
    bool shown = false;
    for (const Node* g : groups) {
        double gx = 0, gy = 0;
        // The sub-icons stand straight above the parent, hence x = 0. The place is compared with a
        // small tolerance because it has passed through text.
        if (std::sscanf(g->attr("transform").c_str(), "translate(%lf %lf)", &gx, &gy) == 2 && gx == 0 &&
            std::fabs(gy - y) < 0.001)
            shown = true;
    }
    EXPECT_TRUE(shown) << "no sub-icon drawn at the in-between place y = " << y;
}

// The rotation a group's transform holds, in radians (0 for a translation).
double rotationOf(const Node& g) {
    // A rotation by t is written as matrix(cos t, sin t, -sin t, cos t, ...), so atan2(b, a) gives
    // t back. Anything that does not read as six numbers counts as not turned.
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    if (std::sscanf(g.attr("transform").c_str(), "matrix(%lf %lf %lf %lf %lf %lf)", &a, &b, &c, &d, &e, &f) != 6)
        return 0;
    return std::atan2(b, a);
}

// Compares the whole text in its escaped form, not a part of it.
std::vector<const Node*> textsOf(const Node& root, const std::string& text) {
    return root.all([&](const Node& n) { return n.name == "text" && n.text == text; });
}

TEST_F(SampleDevice, EditModeDrawsJigglingIconsDeleteBadgesAndTheDoneButton) {
    perform("edit on");
    // Two pictures 0.07 s apart catch the jiggle at two different moments; one alone could not
    // show that it moves.
    runloop::advance(0.05);
    auto first = parseXML(sim::pictureOfScreen());
    runloop::advance(0.07);
    auto later = parseXML(sim::pictureOfScreen());

    // Every icon view on the page is turned a little, each its own way, and the turn changes.
    auto isIcon = [](const Node& n) {
        return n.attr("class") == "SBIconView" || n.attr("class") == "SBFolderIconView";
    };
    auto icons = first->all(isIcon), iconsLater = later->all(isIcon);
    // The icons of the two pictures are paired by index below, so both must hold the same number.
    ASSERT_EQ(icons.size(), iconsLater.size());
    ASSERT_GE(icons.size(), 20u);
    size_t turned = 0, moved = 0;
    // Angles in steps of 0.0001 radian, so the size of the set counts the turns that really
    // differ: 0.0312 is kept as 312.
    std::set<long> angles;
    for (size_t i = 0; i < icons.size(); i++) {
        double angle = rotationOf(*icons[i]);
        // 0.036 radian is about two degrees.
        EXPECT_LE(std::fabs(angle), 0.036) << "a small turn";
        turned += std::fabs(angle) > 1e-4;
        moved += std::fabs(angle - rotationOf(*iconsLater[i])) > 1e-4;
        angles.insert(std::lround(angle * 1e4));
    }
    // An icon can be passing through zero at the very moment drawn, so up to two of them may
    // appear unturned.
    EXPECT_GE(turned, icons.size() - 2);
    EXPECT_GE(moved, icons.size() - 2) << "the jiggle goes on on the clock";
    EXPECT_GE(angles.size(), icons.size() / 2) << "out of step with each other";

    // Delete badges on the apps that can be deleted: the page's and the dock's but Photos, App
    // Store, Settings, Health, Phone, Safari, Messages and the folder (Camera is a sub-app here).
    auto badges = first->all([](const Node& n) { return n.attr("class") == "SBCloseBoxView"; });
    // Seven apps and one folder are named above, which makes the eight without a badge.
    EXPECT_EQ(badges.size(), icons.size() - 8);
    for (const Node* b : badges) {
        EXPECT_EQ(b->parent->attr("class"), "SBIconView");
        EXPECT_FALSE(textsOf(*b, "\u00d7").empty()) << "a cross";
    }
    // The fixture boots the modern host unless a subclass says otherwise, so the button is
    // expected here.
    const Node* done = first->find([](const Node& n) { return n.attr("class") == "UIButton"; });
    ASSERT_TRUE(done) << "the newer host's Done button";
    EXPECT_FALSE(textsOf(*done, "Done").empty());

    perform("edit off");
    auto after = parseXML(sim::pictureOfScreen());
    // No time passes after editing ends, so the icons have to be straight at once and not after
    // some last swing.
    for (const Node* icon : after->all(isIcon)) EXPECT_EQ(rotationOf(*icon), 0);
    EXPECT_TRUE(after->all([](const Node& n) { return n.attr("class") == "SBCloseBoxView"; }).empty());
    EXPECT_FALSE(after->find([](const Node& n) { return n.attr("class") == "UIButton"; }));
}

TEST_F(SampleDevice, AnOpenFolderGrowsFromItsIconAndShowsItsTitleOverAPlatter) {
    perform("open-folder Utilities");
    // The platter: the folder's view, a rounded rectangle of 38 points' radius.
    auto platterOf = [](const Node& doc) {
        return doc.find([](const Node& n) {
            // The platter is found by its shape, a group whose first child is a rectangle with
            // this radius, and so in the half-open state as well as the open one.
            return n.name == "g" && !n.children.empty() && n.children[0]->name == "rect" &&
                   n.children[0]->attr("rx") == "38";
        });
    };
    // Drawn without advancing the clock, which gives the first moment of the opening animation.
    auto opening = parseXML(sim::pictureOfScreen());
    const Node* small = platterOf(*opening);
    ASSERT_TRUE(small);
    double a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
    ASSERT_EQ(std::sscanf(small->attr("transform").c_str(), "matrix(%lf %lf %lf %lf %lf %lf)", &a, &b, &c, &d, &e, &f),
              6)
        << small->attr("transform");
    // The folder icon is 60 points wide and the platter 288, so the scale begins at about 0.208.
    EXPECT_NEAR(a, 60.0 / 288, 1e-3) << "as wide as the folder icon when it starts";

    runloop::advance(1);
    auto open = parseXML(sim::pictureOfScreen());
    const Node* platter = platterOf(*open);
    ASSERT_TRUE(platter);
    // A scaled group is written as a matrix and an unscaled one as a translation, so the prefix
    // alone shows that the growing has ended.
    EXPECT_EQ(platter->attr("transform").rfind("translate(", 0), 0u) << "full size";
    EXPECT_GE(std::stod(platter->children[0]->attr("fill-opacity")), 0.95) << "hides what is behind it";
    auto titles = textsOf(*platter, "Utilities");
    ASSERT_EQ(titles.size(), 1u);
    double x = 0, y = 0;
    ASSERT_EQ(std::sscanf(titles[0]->parent->attr("transform").c_str(), "translate(%lf %lf)", &x, &y), 2);
    // The label's place is given in the platter's space, where 0 is its top edge.
    EXPECT_LT(y, 0) << "the title's label stands above the platter";
    for (const char* name : {"Calculator", "Compass", "Voice Memos", "Measure"})
        EXPECT_EQ(textsOf(*platter, name).size(), 1u) << name;
    // The backdrop over the pages is drawn before (under) the platter.
    const Node* backdrop = open->find([](const Node& n) { return n.attr("class") == "UIVisualEffectView"; });
    ASSERT_TRUE(backdrop);
    // indexIn compares places among siblings, so the order below means something only with a
    // shared parent.
    EXPECT_EQ(backdrop->parent, platter->parent);
    EXPECT_LT(indexIn(backdrop), indexIn(platter));
}

// The picker's rows stand far enough apart that a row's labels, under its icons, stay clear of
// the icons of the row below.
TEST_F(SampleDevice, ThePickersRowsLeaveRoomForTheLabels) {
    // The App Store has no stack on this device, so the swipe opens an empty one, and tapping its
    // slot brings up the picker.
    perform("swipe up com.apple.AppStore");
    runloop::advance(1);
    perform("tap-slot 1");
    runloop::advance(1);
    auto doc = parseXML(sim::pictureOfScreen());
    // Cells of one row have the same top, so equal numbers meet under one key. The map also sorts
    // the rows from top to bottom, as the loop below needs.
    std::map<double, std::vector<const Node*>> rows;  // cells by their top, in the grid
    for (const Node* cell : doc->all([](const Node& n) { return n.attr("class") == "IconViewCell"; })) {
        double x = 0, y = 0;
        ASSERT_EQ(std::sscanf(cell->attr("transform").c_str(), "translate(%lf %lf)", &x, &y), 2);
        rows[y].push_back(cell);
    }
    ASSERT_GE(rows.size(), 3u);
    // Far above the screen, so the first row passes the distance check.
    double previous = -1e9;
    for (const auto& [top, cells] : rows) {
        // 60 points of icon and 30 for the label under it.
        EXPECT_GE(top - previous, 60 + 30) << "a row starts where the one above it left room for its labels";
        previous = top;
        for (const Node* cell : cells) EXPECT_FALSE(cell->all([](const Node& n) { return n.name == "text"; }).empty());
    }
}

// Where a group draws on the screen: the transforms of the groups down to it, and the clip of
// every group on the way (an axis-aligned rectangle in that group's space).
struct Box {
    // Covers everything to begin with, so a box without any clip cuts nothing. Edges that only
    // touch count as empty.
    double x0 = -1e9, y0 = -1e9, x1 = 1e9, y1 = 1e9;
    bool empty() const { return x0 >= x1 || y0 >= y1; }
};
struct Affine {
    // The identity. The letters follow SVG's matrix(): x' = a x + c y + e and y' = b x + d y + f.
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    // With this a translation by (100, 50) and m a scaling by 2, the point (10, 10) goes to (20,
    // 20) and then to (120, 70). The other way round it would be (220, 120).
    Affine then(const Affine& m) const {  // this, applied after m
        return {a * m.a + c * m.b, b * m.a + d * m.b,     a * m.c + c * m.d,
                b * m.c + d * m.d, a * m.e + c * m.f + e, b * m.e + d * m.f + f};
    }
    Box map(double x0, double y0, double x1, double y1) const {
        // Starts inside out, so the first corner sets all four edges. Mapping all the corners
        // gives the enclosing box even when the transform turns the rectangle.
        Box out{1e9, 1e9, -1e9, -1e9};
        for (double x : {x0, x1})
            for (double y : {y0, y1}) {
                double px = a * x + c * y + e, py = b * x + d * y + f;
                out = {std::min(out.x0, px), std::min(out.y0, py), std::max(out.x1, px), std::max(out.y1, py)};
            }
        return out;
    }
};
Affine transformOfGroup(const Node& g) {
    Affine m;
    const std::string t = g.attr("transform");
    // A format that does not match at its first word stores nothing, so the matrix is tried on
    // untouched values, and a group without a transform stays the identity.
    if (std::sscanf(t.c_str(), "translate(%lf %lf)", &m.e, &m.f) != 2)
        std::sscanf(t.c_str(), "matrix(%lf %lf %lf %lf %lf %lf)", &m.a, &m.b, &m.c, &m.d, &m.e, &m.f);
    return m;
}
// A missing attribute counts as 0, as SVG takes it for a rect's x and y.
double number(const Node& n, const char* key) { return n.has(key) ? std::stod(n.attr(key)) : 0; }
struct Placement {
    // Takes a point in the group's own space to the screen; the clip beside it is already in
    // screen coordinates.
    Affine toScreen;
    Box clip;
};
Placement placementOf(const Node& doc, const Node& g) {
    std::vector<const Node*> chain;
    // Climbs from the group to the document but inserts at the front, so that the loop below meets
    // the outermost element first.
    for (const Node* n = &g; n && n != &doc; n = n->parent) chain.insert(chain.begin(), n);
    Placement p;
    for (const Node* n : chain) {
        if (n->name != "g") continue;
        // Done before the clip is looked at: a clip path is measured in the space of its group,
        // which includes that group's own transform.
        p.toScreen = p.toScreen.then(transformOfGroup(*n));
        if (!n->has("clip-path")) continue;
        const Node* clip = byID(doc, refOf(n->attr("clip-path")));
        if (!clip || clip->children.empty()) continue;
        const Node& r = *clip->children[0];
        double x = number(r, "x"), y = number(r, "y");
        Box b = p.toScreen.map(x, y, x + number(r, "width"), y + number(r, "height"));
        // The intersection with the clips met so far, since each ancestor can only cut away more.
        p.clip = {std::max(p.clip.x0, b.x0), std::max(p.clip.y0, b.y0), std::min(p.clip.x1, b.x1),
                  std::min(p.clip.y1, b.y1)};
    }
    return p;
}

// A scrolled picker draws its cells inside the grid only: none over the search field above it,
// while it is dragged, while it glides and once it stopped, on both hosts.
class SampleDeviceOnBothHosts : public SampleDevice, public ::testing::WithParamInterface<springboard::Generation> {
protected:
    // SetUp asks for this value when it boots, so each parameter gets a host of its own
    // generation.
    springboard::Generation generation() const override { return GetParam(); }
};

TEST_P(SampleDeviceOnBothHosts, AScrolledPickerDrawsNoCellOverItsSearchField) {
    perform("swipe up com.apple.AppStore");
    runloop::advance(1);
    perform("tap-slot 1");
    runloop::advance(1);
    size_t reachingUp = 0;
    // Returns nothing, as ASSERT needs inside a lambda, and a failed ASSERT ends this check alone.
    auto check = [&](const std::string& when) {
        auto doc = parseXML(sim::pictureOfScreen());
        const Node* bar = doc->find([](const Node& n) { return n.attr("class") == "UISearchBar"; });
        ASSERT_TRUE(bar) << when;
        Placement barAt = placementOf(*doc, *bar);
        Box field = barAt.toScreen.map(0, 0, 375, UISearchBarHeight);
        auto cells = doc->all([](const Node& n) { return n.attr("class") == "IconViewCell"; });
        ASSERT_FALSE(cells.empty()) << when;
        for (const Node* cell : cells) {
            Placement at = placementOf(*doc, *cell);
            // The cell as it would be without clipping. Cutting it with the clip gives what really
            // shows.
            Box whole = at.toScreen.map(0, 0, 60, 60 + 30);  // the icon and its label under it
            Box drawn{std::max(whole.x0, at.clip.x0), std::max(whole.y0, at.clip.y0), std::min(whole.x1, at.clip.x1),
                      std::min(whole.y1, at.clip.y1)};
            // Counted before clipped cells are skipped, because cells scrolled wholly out of view
            // are proof of the scrolling too.
            reachingUp += whole.y0 < field.y1;
            if (drawn.empty()) continue;
            EXPECT_GE(drawn.y0, field.y1 - 1e-3) << when << ": a cell drawn over the search field";
        }
    };
    // Each of the three drags is looked at in three moments: just released, gliding and stopped.
    for (int drag = 1; drag <= 3; drag++) {
        const std::string n = std::to_string(drag);
        perform("drag-at 187 560 0 -200 0.3");
        check("the glide after drag " + n);
        runloop::advance(0.1);
        check("0.1 s into the glide after drag " + n);
        runloop::advance(3);
        check("the grid stopped after drag " + n);
    }
    // Without this a picker that did not scroll at all would pass every check above.
    EXPECT_GT(reachingUp, 0u) << "the grid scrolled cells up past its top";
}

INSTANTIATE_TEST_SUITE_P(Hosts, SampleDeviceOnBothHosts,
                         ::testing::Values(springboard::Generation::Legacy, springboard::Generation::Modern),
                         [](const auto& info) {
                             // These names become part of the test's name, where only letters,
                             // digits and underscores are allowed.
                             return info.param == springboard::Generation::Legacy ? "Legacy" : "Modern";
                         });

// ---------------------------------------------------------------------------------------------
// Every picture a demo-like run writes, fed to rsvg-convert.

// Starts a program in `cwd` with its output and messages appended to `log`.
pid_t start(const std::vector<std::string>& args, const fs::path& cwd, const fs::path& log) {
    pid_t pid = fork();
    if (pid == 0) {
        // The child leaves with _exit so that it does not run the test process's exit handlers or
        // write out its copied buffers. 126 marks a failed preparation and 127 a program that
        // could not be started, as in a shell.
        if (chdir(cwd.c_str()) != 0) _exit(126);
        FILE* out = std::freopen(log.c_str(), "a", stdout);
        // Sends error messages through the same open file, so they are appended in order with the
        // output.
        if (!out || dup2(fileno(stdout), 2) < 0) _exit(126);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        // Searches PATH, so sh and rsvg-convert can be given by name.
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

// Waits for the program, unlike start. One ended by a signal gives 128 plus its number, so signal
// 9 reads as 137.
int run(const std::vector<std::string>& args, const fs::path& cwd, const fs::path& log) {
    pid_t pid = start(args, cwd, log);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A file that cannot be opened reads as an empty text, without an error.
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The bytes 00 00 02 ee give 2 x 256 + 238 = 750. The cast to unsigned char comes first, since a
// negative char would spread its sign over the higher bytes. The caller makes sure that four bytes
// are there.
uint32_t bigEndian(const std::string& s, size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(s[at])) << 24 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 2])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(s[at + 3]));
}

TEST(Pictures, EveryPictureOfTheDemoRendersInRsvgConvert) {
    char pattern[] = "/tmp/render-test-XXXXXX";
    ASSERT_TRUE(mkdtemp(pattern));
    fs::path dir = pattern, log = dir / "log";
    // `command` is built into the shell and is not a program of its own, hence the call through
    // sh.
    ASSERT_EQ(run({"sh", "-c", "command -v rsvg-convert"}, dir, log), 0) << "rsvg-convert (Debian librsvg2-bin)";

    // The demo's own script, on a fresh sample device, from a folder of its own.
    fs::path script = fs::path(__FILE__).parent_path().parent_path() / "demo.cairn";
    // The path is built from where this source file was compiled, so the source tree has to be
    // still in place when the test runs.
    ASSERT_TRUE(fs::exists(script)) << script;
    ASSERT_EQ(run({CAIRN_SIM_BINARY, "init", "device"}, dir, log), 0) << readFile(log);
    ASSERT_EQ(run({CAIRN_SIM_BINARY, "--device", "device", "run", script.string()}, dir, log), 0) << readFile(log);

    std::vector<fs::path> pictures;
    // The run has `dir` as its working folder, so the script's relative output lands in `out`
    // below it.
    for (const auto& e : fs::recursive_directory_iterator(dir / "out"))
        if (e.path().extension() == ".svg") pictures.push_back(e.path());
    ASSERT_GE(pictures.size(), 30u) << "the demo draws frames of each step";
    size_t players = 0;
    for (const auto& e : fs::recursive_directory_iterator(dir / "out"))
        if (e.path().filename() == "index.html") players++;
    EXPECT_GE(players, 3u);

    // The edit steps show edit mode: delete badges, the stack reopened for editing, icons that
    // move from frame to frame as they jiggle.
    fs::path demo = dir / "out/demo";
    // The counterpart of the next line: the badges must be absent before editing for their
    // presence in edit mode to mean anything.
    EXPECT_EQ(readFile(demo / "home.svg").find("SBCloseBoxView"), std::string::npos);
    EXPECT_NE(readFile(demo / "edit-mode.svg").find("SBCloseBoxView"), std::string::npos);
    EXPECT_NE(readFile(demo / "edit-stack.svg").find("CairnIconView"), std::string::npos);
    EXPECT_NE(readFile(demo / "edit/frame-0004.svg"), readFile(demo / "edit/frame-0008.svg"));

    // Drawn side by side, since most of a drawing's time is the PNG's compression.
    struct Job {
        // Each picture has its own log, so that a message can be traced to the drawing that caused
        // it.
        fs::path svg, png, log;
        pid_t pid = -1;
        int status = -1;
    };
    std::vector<Job> jobs;
    for (size_t k = 0; k < pictures.size(); k++)
        jobs.push_back({pictures[k], dir / ("picture-" + std::to_string(k) + ".png"),
                        dir / ("picture-" + std::to_string(k) + ".log")});
    // hardware_concurrency may return 0 when the number is unknown; at least two programs run in
    // any case.
    const size_t parallel = std::max(2u, std::thread::hardware_concurrency());
    size_t next = 0, running = 0, done = 0;
    // Starts programs until the limit is reached, then waits for one to end before starting the
    // next. Each job is therefore started once and collected once.
    while (done < jobs.size()) {
        while (running < parallel && next < jobs.size()) {
            jobs[next].pid = start(
                {"rsvg-convert", "-w", "750", "-h", "1334", jobs[next].svg.string(), "-o", jobs[next].png.string()},
                dir, jobs[next].log);
            next++, running++;
        }
        int status = 0;
        // Takes whichever child ends first. This works because run has already collected the
        // earlier children, so the ones left are all jobs.
        pid_t pid = wait(&status);
        // A failed wait gives -1, the same number that marks a job not yet started, so it must not
        // reach the comparison below.
        ASSERT_GT(pid, 0);
        for (Job& job : jobs)
            if (job.pid == pid) job.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        running--, done++;
    }
    for (const Job& job : jobs) {
        std::string messages = readFile(job.log);
        ASSERT_EQ(job.status, 0) << job.svg << ": " << messages;
        // Even a warning fails the picture, although the program may have ended with status 0.
        EXPECT_EQ(messages, "") << job.svg;
        std::string bytes = readFile(job.png);
        // A PNG begins with 8 bytes of signature, then 4 of length and 4 of chunk type, so the
        // width is at 16 and the height at 20, ending at byte 24.
        ASSERT_GE(bytes.size(), 24u) << job.svg;
        ASSERT_EQ(bytes.compare(1, 3, "PNG"), 0) << job.svg;
        EXPECT_EQ(bigEndian(bytes, 16), 750u) << job.svg;
        EXPECT_EQ(bigEndian(bytes, 20), 1334u) << job.svg;
    }
    fs::remove_all(dir);
}

}  // namespace
