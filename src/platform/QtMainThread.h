#pragma once

// Qt's main thread in programs that may make no application object (the
// benchmarks, the tests, headless tools).
//
// Without an application object Qt takes as its main thread the first thread
// that needs a record of its own (the first QObject made on it, such as a
// file or an image reader). Qt moves the image-format plug-in objects it
// loads to that thread, and they live until the program exits. When that
// first thread is a worker (a cache loader reading a picture, an export
// writing one) that ends before the program does, Qt's exit-time cleanup
// releases the ended thread's record once too often and corrupts the heap.
//
// anchorQtMainThread() makes the calling thread Qt's main thread unless Qt
// already has one; it changes nothing after the first call. Every platform
// source that may use Qt objects on a worker thread calls it from a static
// initializer, which runs on the process's main thread before main() and
// before any worker exists; the application object, made later on that same
// thread, then finds it already in place.

namespace Platform {

bool anchorQtMainThread();

} // namespace Platform
