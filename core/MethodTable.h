// The method table: every method the extension replaces in, or adds to, the host's classes, in
// the order it installs them. One table serves both host generations: a row whose class or
// method the running host lacks has no effect.
#pragma once

#include <span>

#include "core/Export.h"
#include "runtime/objc.h"

namespace cairn {

enum class MethodKind { Replaced, Added };

struct MethodRow {
    int number;
    const char* className;
    const char* selector;
    MethodKind kind;
    const char* types;    // type encoding of an added method
    objc::IMP* original;  // where a replacement keeps the host's implementation
    objc::Imp imp;
};

template <class F, class Slot>
MethodRow replaced(int number, const char* cls, const char* sel, F* fn, Slot& original) {
    static_assert(Slot::template fits<F>, "the saved original's signature is the replacement's");
    return {number, cls, sel, MethodKind::Replaced, nullptr, original.slot(), objc::imp(fn)};
}

template <class F>
MethodRow added(int number, const char* cls, const char* sel, const char* types, F* fn) {
    return {number, cls, sel, MethodKind::Added, types, nullptr, objc::imp(fn)};
}

CAIRN_EXPORT std::span<const MethodRow> methodTable();

// Walks the table from the first row to the last: class lookup by name (once per class), then
// the hooking library's replacement or the runtime's addition. Results are not checked.
void installMethodTable();

}  // namespace cairn
