/* A stand-in extension library for the boot tests: when it is loaded, its initialiser appends
   the file name it was loaded from to the environment variable SB_MARKER_LOADED
   ("Alpha.dylib;Beta.dylib"), so a test can tell which copies the home screen loaded, in order. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void markLoaded(void) __attribute__((constructor));

static void markLoaded(void) {
    Dl_info info;
    const char* name = "?";
    if (dladdr((void*)&markLoaded, &info) && info.dli_fname) {
        const char* slash = strrchr(info.dli_fname, '/');
        name = slash ? slash + 1 : info.dli_fname;
    }
    const char* before = getenv("SB_MARKER_LOADED");
    char text[4096];
    snprintf(text, sizeof text, "%s%s%s", before ? before : "", before ? ";" : "", name);
    setenv("SB_MARKER_LOADED", text, 1);
}
