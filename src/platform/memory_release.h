#pragma once

// Gives the pages of freed memory back to the system. Worth a call after a
// large transient buffer (a playlist's answer and text) is gone: the C
// allocator would otherwise keep them for the rest of the run.
void returnFreedMemory();
