#pragma once

// Loads the system's OpenGL driver on a pool thread, for a window that will
// need it soon. With software rendering the driver is Mesa with LLVM: some
// 100 ms of loading that would otherwise fall on the GUI thread (Qt loads it
// when the first window is built) or on the window's first frame.
namespace GlDriverWarmup {
// Call after the application object exists. Only X11 needs it and has it;
// elsewhere it does nothing.
void start();
// Call once the window has drawn: drops the warm-up's own connection. The
// driver stays, held by Qt's.
void finish();
} // namespace GlDriverWarmup
