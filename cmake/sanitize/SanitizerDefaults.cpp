// The sanitizer build's options, compiled into every program of that build: a test program run by
// ctest, by hand or to list its tests, and a program that a test starts (a second Telvo, Notewell)
// all report alike. The environment's ASAN_OPTIONS, LSAN_OPTIONS and UBSAN_OPTIONS still come last
// and win.

#ifndef TELVO_SANITIZE_LEAKS
#error "TELVO_SANITIZE_LEAKS must be 0 or 1"
#endif

#define TELVO_STRING2(X) #X
#define TELVO_STRING(X) TELVO_STRING2(X)

extern "C" {

// A fault stops the program at once with its report. The freed memory is overwritten, so that a
// freed window read again by Qt's own code (which is not instrumented) fails at once instead of
// reading what it held before.
__attribute__((visibility("default"), used)) const char* __asan_default_options() {
  return "abort_on_error=1:detect_leaks=" TELVO_STRING(TELVO_SANITIZE_LEAKS)
         ":max_free_fill_size=4096:free_fill_byte=190"
         ":suppressions=" TELVO_SANITIZE_DIR "/asan.supp";
}

__attribute__((visibility("default"), used)) const char* __lsan_default_options() {
  return "suppressions=" TELVO_SANITIZE_DIR "/lsan.supp";
}

__attribute__((visibility("default"), used)) const char* __ubsan_default_options() {
  return "print_stacktrace=1:halt_on_error=1:suppressions=" TELVO_SANITIZE_DIR "/ubsan.supp";
}

}
