#pragma once

// Keeps the C allocator from holding on to the space of large freed buffers
// for the rest of the run. Call once, first thing in main().
void releaseLargeBuffersPromptly();
