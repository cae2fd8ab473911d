#pragma once

// The 2-D drawing service: owns the drawing factory (geometries, stroke
// styles and the process-wide lock that serialises drawing on work-texture
// surfaces), the text factory (the installed fonts, text formats, layouts and
// trimming signs) and the registry of the system's fonts, filled from the
// installed fonts when the service is made (before it is published). Start-up
// makes it after the image service and before the Direct3D service.
//
// One service exists at a time; while it does, Get() and current() reach it.

#include "media/FontManager.h"
#include "platform/Draw2D.h"
#include "platform/FontCatalog.h"

#include <memory>
#include <mutex>

namespace Media {

class Direct2DService {
public:
    // Makes both factories and registers the fonts. Throws when a Direct2D
    // service exists already, and with the font collection's or the
    // registration's error.
    Direct2DService();
    // Releases the text factory, then the drawing factory, then the fonts.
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

    // The registered font families (released last).
    FontManager fontManager;
    std::unique_ptr<Platform::DrawFactory> factory;
    // The installed fonts (the collection the registry and text drawing use)
    // and the makers of text formats and layouts.
    std::unique_ptr<Platform::TextFactory> writeFactory;
};

} // namespace Media
