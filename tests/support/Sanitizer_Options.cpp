// Sanitizer settings built into every test program, so that they hold however the test is run
// (CTest, a debugger, by hand). The runtimes look these functions up when they start; in a build
// without sanitizers nothing calls them.

#if defined(__GNUC__) || defined(__clang__)

#define TALVO_SANITIZER_HOOK extern "C" __attribute__((visibility("default"), used)) const char*

TALVO_SANITIZER_HOOK __asan_default_options() {
    return "detect_leaks=1:abort_on_error=1:strict_string_checks=1";
}

TALVO_SANITIZER_HOOK __ubsan_default_options() {
    return "print_stacktrace=1:halt_on_error=1";
}

TALVO_SANITIZER_HOOK __tsan_default_options() {
    return "halt_on_error=1:second_deadlock_stack=1";
}

// Qt is not built with ThreadSanitizer, so its internal synchronisation is invisible to it.
TALVO_SANITIZER_HOOK __tsan_default_suppressions() {
    return "called_from_lib:libQt6Core.so\ncalled_from_lib:libQt6Network.so\n";
}

// One-time allocations inside the system's font, D-Bus and GLib libraries, not ours.
TALVO_SANITIZER_HOOK __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libdbus-1.so\nleak:libglib-2.0.so\n";
}

#endif
