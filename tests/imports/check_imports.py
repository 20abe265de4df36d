#!/usr/bin/env python3
"""Lists the extension's undefined dynamic symbols and fails on any that a device build could not
bind: only the object runtime's C interface, dispatch, the hooking library's call, the C and C++
standard libraries and C functions that the phone's frameworks export under the same name may be
imported, besides the few calls the model's runtime header makes for its own inline code (listed
apart). A C++ symbol of the model (a class's constructor, its type information, a helper of its
own), or a C call of the model's runtime that the phone's lacks, means the extension reaches the
platform in a way the phone does not offer.

    check_imports.py LIBRARY [--sanitized]

--sanitized also admits what an instrumented build adds (see SANITIZER_PREFIXES).
"""
import re
import subprocess
import sys

# The runtime's C interface (objc/runtime.h, objc/message.h) by name, dispatch by its prefix, and
# substrate.
PHONE_RUNTIME = {
    "object_getClass", "object_setClass", "object_isClass", "object_getIvar", "object_setIvar",
    "object_setIvarWithStrongDefault", "objc_getClass", "objc_getMetaClass", "objc_lookUpClass",
    "objc_getRequiredClass", "objc_getClassList", "objc_copyClassList", "class_getName", "class_isMetaClass",
    "class_getSuperclass", "class_getInstanceSize", "class_getInstanceVariable", "class_getClassVariable",
    "class_copyIvarList", "class_getInstanceMethod", "class_getClassMethod", "class_getMethodImplementation",
    "class_respondsToSelector", "class_copyMethodList", "class_conformsToProtocol", "class_copyProtocolList",
    "class_getProperty", "class_copyPropertyList", "class_addMethod", "class_replaceMethod", "class_addIvar",
    "class_addProtocol", "class_addProperty", "class_createInstance", "objc_allocateClassPair",
    "objc_registerClassPair", "objc_disposeClassPair", "method_getName", "method_getImplementation",
    "method_getTypeEncoding", "method_getNumberOfArguments", "method_setImplementation",
    "method_exchangeImplementations", "ivar_getName", "ivar_getTypeEncoding", "ivar_getOffset",
    "property_getName", "property_getAttributes", "objc_getProtocol", "protocol_getName", "sel_getName",
    "sel_registerName", "sel_isEqual", "imp_implementationWithBlock", "imp_getBlock", "imp_removeBlock",
    "objc_loadWeak", "objc_storeWeak", "objc_setAssociatedObject", "objc_getAssociatedObject",
    "objc_removeAssociatedObjects", "objc_setHook_getClass", "objc_msgSend", "objc_msgSendSuper",
    "objc_retain", "objc_release", "objc_autorelease",
}
# The model header's own inline code reaches the model runtime through these (a device header's
# sends, implementations and instance variables need none of them).
MODEL_ONLY = {"objc_msgLookup", "objc_internSignature", "objc_registerImplementation", "objc_ivarMismatch"}
DISPATCH_PREFIX = "dispatch_"
SUBSTRATE = {"MSHookMessageEx"}
# C functions of the phone's frameworks and its C library, by their own names (libSystem's loader,
# CoreGraphics' geometry, Foundation's and CoreFoundation's C calls).
PLATFORM_C = {
    "dlopen", "dlsym", "dlclose", "dlerror",
    "CGRectIntersection", "CGRectUnion", "CGRectContainsPoint", "CGRectContainsRect", "CGRectIntersectsRect",
    "CGRectInset", "CGRectOffset", "CGRectIsEmpty", "CGRectIsNull", "CGRectEqualToRect", "CGRectGetMinX",
    "CGRectGetMinY", "CGRectGetMidX", "CGRectGetMidY", "CGRectGetMaxX", "CGRectGetMaxY", "CGRectGetWidth",
    "CGRectGetHeight", "CGAffineTransformInvert", "CGAffineTransformConcat", "CGAffineTransformMakeScale",
    "CGAffineTransformMakeTranslation", "CGAffineTransformScale", "CGAffineTransformIsIdentity",
    "CGPointApplyAffineTransform",
    "NSLog", "NSStringFromSelector", "NSSelectorFromString", "NSStringFromClass", "NSClassFromString",
    "CFRelease", "CFRetain",
}
# The C and C++ standard libraries, by the version tag of the symbol.
STANDARD_VERSIONS = re.compile(r"@+(GLIBC|GLIBCXX|CXXABI|GCC)_[0-9.]+$")
# Weak references every shared object's start-up code makes (transactional memory, profiling).
STARTUP = {"_ITM_deregisterTMCloneTable", "_ITM_registerTMCloneTable", "__gmon_start__"}
# An instrumented build: the sanitizer runtimes' hooks, the standard functions they intercept
# (bound to the runtime without a version then), and the type information UBSan's vptr check
# names wherever a member is reached through a pointer of a polymorphic type.
SANITIZER_PREFIXES = ("__asan_", "__ubsan_", "__sanitizer_", "__lsan_", "__tsan_", "__cxa_", "_Znw", "_Zna",
                      "_Zdl", "_Zda", "_ZTI")
INTERCEPTED = {"memcmp", "memcpy", "memmove", "memset", "strcmp", "strlen", "strncmp", "strchr", "malloc", "free",
               "calloc", "realloc", "pthread_create", "pthread_mutex_lock", "pthread_mutex_unlock", "isspace"}


# Thread-local storage: in a library loaded at run time its blocks are made per thread on demand,
# which the leak checker's scan of exiting threads can crash on; the extension keeps none.
REFUSED = {"__tls_get_addr"}


def allowed(symbol, sanitized):
    if symbol.split("@")[0] in REFUSED:
        return False
    if STANDARD_VERSIONS.search(symbol):
        return True
    name = symbol.split("@")[0]
    if name in STARTUP or name in SUBSTRATE or name in PLATFORM_C:
        return True
    if name in PHONE_RUNTIME or name in MODEL_ONLY or name.startswith(DISPATCH_PREFIX):
        return True
    return sanitized and (name.startswith(SANITIZER_PREFIXES) or name in INTERCEPTED)


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    if len(args) != 1:
        print("usage: check_imports.py LIBRARY [--sanitized]", file=sys.stderr)
        return 2
    sanitized = "--sanitized" in sys.argv
    out = subprocess.run(["nm", "-D", "--undefined-only", "--with-symbol-versions", args[0]], check=True,
                         capture_output=True, text=True).stdout
    symbols = sorted({line.split()[-1] for line in out.splitlines() if line.strip()})
    bad = [s for s in symbols if not allowed(s, sanitized)]
    names = [s.split("@")[0] for s in bad]
    demangled = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True,
                               text=True).stdout.splitlines() if names else []
    platform = [s for s in symbols if allowed(s, False) and not STANDARD_VERSIONS.search(s) and s not in STARTUP
                and s not in MODEL_ONLY]
    model = [s for s in symbols if s in MODEL_ONLY]
    print(f"{args[0]}: {len(symbols)} undefined dynamic symbols, {len(bad)} not the platform's")
    print("  from the runtime, dispatch, substrate and the frameworks: " + " ".join(platform))
    print("  the model header's own, which a device header does not import: " + " ".join(model))
    for mangled, plain in zip(bad, demangled):
        print(f"  {plain}    ({mangled})")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
