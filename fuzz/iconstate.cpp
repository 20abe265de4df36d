// IconState.plist at boot: any file is a layout or a message; a layout builds an icon model
// without repeats or overfull lists, and the layout written from it reads back as written.
#include "springboard/IconState.h"
#include "fuzz/FuzzDevice.h"
#include "platform/foundation/plist.h"
#include "springboard/model/SBApplication.h"
#include "springboard/model/SBIconModel.h"
#include "springboard/registry.h"

namespace {

// Builds the installed apps on the first call and hands the same list to every later input, so
// only the layout file differs between runs. The model classes are registered before the first
// application is made.
const std::vector<SBApplicationRef>& apps() {
    static const std::vector<SBApplicationRef> installed = [] {
        springboard::registerModelClasses(springboard::Generation::Modern);
        std::vector<SBApplicationRef> out;
        for (int i = 0; i < 40; i++) {
            // The letter cycles through the alphabet and the digit counts the rounds, which keeps
            // all 40 IDs distinct: 0 gives com.fuzz.a0, 25 gives com.fuzz.z0, 26 gives com.fuzz.a1
            // and 39 gives com.fuzz.n1.
            std::string id = "com.fuzz." + std::string(1, static_cast<char>('a' + i % 26)) + std::to_string(i / 26);
            out.push_back(springboard::makeApplication(
                id, id, "/Applications/" + id + ".app",
                i == 7 ? std::vector<std::string>{"hidden"} : std::vector<std::string>{}, ""));
        }
        return out;
    }();
    return installed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Comes before apps(), because its first call loads the platform and sets the device root.
    fuzz::device();
    const auto& installed = apps();
    fuzz::put(springboard::kIconStatePath, data, size);
    springboard::IconState state;
    bool present = false;
    std::string error;
    if (!springboard::readIconState(&state, &present, &error)) {
        if (error.find("IconState.plist") == std::string::npos) fuzz::broken("an unreadable layout is named", error);
        return 0;
    }
    springboard::buildIconModel(installed, state, {});
    auto model = springboard::iconModel();
    std::vector<std::string> faults = springboard::verifyIconModel(*model);
    if (!faults.empty()) fuzz::broken("the model holds no repeat and no overfull list", faults[0]);
    // This replaces the input at the same path; the next run's put truncates it again.
    if (!springboard::writeIconState(*model->rootFolder(), &error)) fuzz::broken("the layout is written", error);
    id back = ns::readPropertyList(device::resolve(springboard::kIconStatePath), &error);
    // Compared with the model's root folder, not with the input, which may have held repeats the
    // model does not keep.
    if (!back || !ns::equal(back, springboard::iconStatePropertyList(*model->rootFolder()), ns::Kinds::Same))
        fuzz::broken("the written layout reads back", error);
    return 0;
}
