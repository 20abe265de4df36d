// Images read from PNG files (their size comes from the file's header) and image views.
#include <fstream>

#include "platform/foundation/NSFileManager.h"
#include "platform/foundation/device.h"
#include "platform/uikit/UIView.h"

using namespace objc::literals;
using objc::send;

namespace {

// The provider is a function-local static, built on the first call and returned by reference, so
// the setter and the icon lookup work on the same object. It starts empty, which the lookup has to
// test for.
std::function<std::shared_ptr<UIImage>(const std::string&)>& iconProvider() {
    static std::function<std::shared_ptr<UIImage>(const std::string&)> provider;
    return provider;
}

// Width and height from the IHDR chunk, which a valid PNG has first.
bool readPNGSize(const std::string& path, uint32_t& width, uint32_t& height) {
    // Opened as binary so that no newline translation can alter the signature, which contains both
    // \r\n and a lone \n.
    std::ifstream in(path, std::ios::binary);
    unsigned char h[24];
    // The 24 bytes are the signature (8), the chunk's length (4), its type (4), the width (4) and
    // the height (4). A file that can't be opened or is shorter fails here, with width and height
    // untouched.
    if (!in.read(reinterpret_cast<char*>(h), sizeof h)) return false;
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (!std::equal(signature, signature + 8, h)) return false;
    if (h[12] != 'I' || h[13] != 'H' || h[14] != 'D' || h[15] != 'R') return false;
    // PNG stores integers with the most significant byte first. Each byte is widened to uint32_t
    // before the shift, since a value of 0x80 or more shifted by 24 would not fit a signed int.
    // Bytes 00 00 01 2C give 256 + 44 = 300.
    auto be = [&](int at) {
        return (uint32_t{h[at]} << 24) | (uint32_t{h[at + 1]} << 16) | (uint32_t{h[at + 2]} << 8) | uint32_t{h[at + 3]};
    };
    width = be(16);
    height = be(20);
    return width > 0 && height > 0;
}

// "name@2x.png" is drawn at scale 2.
CGFloat scaleOfFile(const std::string& path) {
    // Just the last path component is examined, so a dot or an @ in a folder's name can't affect
    // the scale.
    size_t slash = path.find_last_of('/');
    std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = file.rfind('.');
    std::string stem = dot == std::string::npos ? file : file.substr(0, dot);
    if (stem.size() > 3 && stem[stem.size() - 3] == '@' && stem.back() == 'x') {
        char digit = stem[stem.size() - 2];
        if (digit >= '1' && digit <= '9') return digit - '0';
    }
    return 1;
}

// Finds a bundle's image by name, with or without ".png". A missing bundle means the main one; an
// empty name, an object that isn't an NSBundle or a folder that doesn't resolve gives null.
std::shared_ptr<UIImage> imageNamed(const std::string& rawName, objc::Object* bundleArg) {
    std::string name = rawName;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0) name.resize(name.size() - 4);
    if (name.empty()) return nullptr;
    id bundle = bundleArg ? bundleArg->self() : id();
    if (!bundle) bundle = send<id>(objc::objc_getClass("NSBundle"), "mainBundle"_sel);
    auto* b = dynamic_cast<NSBundle*>(bundle.get());
    if (!b) return nullptr;
    std::string folder = device::resolve(b->m_path);
    if (folder.empty()) return nullptr;
    // The plain file first, then the variant of the screen's scale, then the others.
    int screen = static_cast<int>(mainScreen()->m_scale);
    std::vector<std::string> candidates{name + ".png"};
    if (screen == 2 || screen == 3) candidates.push_back(name + "@" + std::to_string(screen) + "x.png");
    for (const char* s : {"@2x.png", "@3x.png"})
        if (std::find(candidates.begin(), candidates.end(), name + s) == candidates.end())
            candidates.push_back(name + s);
    // The first candidate whose header reads as a PNG wins; one that is absent or malformed is
    // passed over in the same way.
    for (const std::string& file : candidates)
        if (auto image = imageFromFile(folder + "/" + file)) return image;
    return nullptr;
}

}  // namespace

// Builds an image from the header alone, without decoding pixels. The size is kept in points, so a
// file 120 pixels wide named "@2x" gets a width of 60. The path is stored with it.
std::shared_ptr<UIImage> imageFromFile(const std::string& path) {
    uint32_t w = 0, h = 0;
    if (!readPNGSize(path, w, h)) return nullptr;
    auto image = std::static_pointer_cast<UIImage>(objc::class_createInstance(UIImageClass()));
    image->m_path = path;
    image->m_scale = scaleOfFile(path);
    image->m_size = CGSizeMake(w / image->m_scale, h / image->m_scale);
    return image;
}

// Replaces the earlier provider. Passing an empty function turns icon lookup off, because the
// class method then answers nil.
void setApplicationIconImageProvider(std::function<std::shared_ptr<UIImage>(const std::string& bundleID)> provider) {
    iconProvider() = std::move(provider);
}

// The class is defined once, on the first call, and later calls return the same one.
Class UIImageClass() {
    static Class c = [] {
        using objc::class_defineClassMethod;
        using objc::class_defineMethod;
        using objc::imp;
        using objc::Object;
        Class k = objc::objc_defineClass<UIImage>("UIImage", objc::NSObjectClass());
        class_defineClassMethod(k, "imageNamed:inBundle:"_sel,
                                imp([](objc::ClassObject*, SEL, Object* name, Object* bundle) -> id {
                                    return imageNamed(ns::text(name), bundle);
                                }));
        class_defineClassMethod(k, "imageNamed:"_sel, imp([](objc::ClassObject*, SEL, Object* name) -> id {
                                    return imageNamed(ns::text(name), nullptr);
                                }));
        // A phone path, resolved inside the device folder.
        class_defineClassMethod(k, "imageWithContentsOfFile:"_sel, imp([](objc::ClassObject*, SEL, Object* path) -> id {
                                    std::string file = device::resolve(ns::text(path));
                                    return file.empty() ? id() : imageFromFile(file);
                                }));
        // The format and scale arguments are ignored; the provider gets the bundle identifier
        // alone. Without a provider, or with a nil or empty identifier, the answer is nil.
        class_defineClassMethod(k, "_applicationIconImageForBundleIdentifier:format:scale:"_sel,
                                imp([](objc::ClassObject*, SEL, Object* bundleID, int32_t, double) -> id {
                                    const auto& provider = iconProvider();
                                    if (!provider || ns::isEmpty(bundleID ? bundleID->self() : id())) return id();
                                    return provider(ns::text(bundleID));
                                }));
        class_defineMethod(k, "size"_sel, imp([](UIImage* self, SEL) { return self->m_size; }));
        class_defineMethod(k, "scale"_sel, imp([](UIImage* self, SEL) { return self->m_scale; }));
        return k;
    }();
    return c;
}

Class UIImageViewClass() {
    static Class c = [] {
        using objc::class_defineMethod;
        using objc::imp;
        Class k = objc::objc_defineClass<UIImageView>("UIImageView", UIViewClass());
        class_defineMethod(k, "initWithImage:"_sel,
                           imp([](UIImageView* self, SEL, std::shared_ptr<UIImage> image) -> id {
                               // Read before the image is moved into the view below. A nil image
                               // gives a zero-sized frame.
                               CGSize size = image ? image->m_size : CGSize{};
                               id r = send<id>(self, "initWithFrame:"_sel, CGRectMake(0, 0, size.width, size.height));
                               // The image is stored in the object that initWithFrame: returned,
                               // and only if that is an image view.
                               if (auto v = objc::cast<UIImageView>(r)) v->m_image = std::move(image);
                               return r;
                           }));
        class_defineMethod(k, "image"_sel, imp([](UIImageView* self, SEL) -> id { return self->m_image; }));
        // Replacing the image leaves the view's frame as it is; only initWithImage: sizes the view
        // from its image.
        class_defineMethod(k, "setImage:"_sel, imp([](UIImageView* self, SEL, std::shared_ptr<UIImage> image) {
                               self->m_image = std::move(image);
                           }));
        // The proposed size is ignored: the answer is the image's size in points, or zero without
        // an image.
        class_defineMethod(k, "sizeThatFits:"_sel, imp([](UIImageView* self, SEL, CGSize) {
                               return self->m_image ? self->m_image->m_size : CGSize{};
                           }));
        return k;
    }();
    return c;
}
