#pragma once

// The 2-D drawing service: owns the drawing factory (geometries, stroke
// styles and the process-wide lock that serialises drawing on work-texture
// surfaces) and the text factory (text formats, layouts, trimming signs).
// Start-up makes it after the image service and before the Direct3D service.
// So far the font registry is not part of it yet.
//
// One service exists at a time; while it does, Get() and current() reach it.

#include "platform/Draw2D.h"

#include <memory>

namespace Media {

class Direct2DService {
public:
    // Makes both factories. Throws when a Direct2D service exists already.
    Direct2DService();
    // Releases the text factory, then the drawing factory.
    ~Direct2DService();
    Direct2DService(const Direct2DService&) = delete;
    Direct2DService& operator=(const Direct2DService&) = delete;

    // The service; throws "Direct2D service not created." when none exists.
    static Direct2DService& Get();
    // The Direct2D service that exists now, or null.
    static Direct2DService* current();

    // Holds the drawing-factory lock for its lifetime: every pass that draws
    // on a work-texture surface runs inside one.
    class MultithreadLock {
    public:
        MultithreadLock() : lock_(Platform::DrawFactory::multithreadLock()) {}

    private:
        std::lock_guard<std::mutex> lock_;
    };

    std::unique_ptr<Platform::DrawFactory> factory;
    std::unique_ptr<Platform::TextFactory> writeFactory;
};

} // namespace Media
