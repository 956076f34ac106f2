// Linked into the tests of the sanitizer build only. Libraries are never
// unloaded: memory a library holds when it is unloaded at exit (Mesa's
// driver, toolkit plugins) would otherwise look leaked to LeakSanitizer, which
// can then neither read the library's data nor name its code.
extern "C" int dlclose(void *) { return 0; }
