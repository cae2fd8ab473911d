#pragma once

// The 2-D drawing service: draws shapes, figures and the user interface onto
// GPU textures and the window, and keeps the registry of the system's fonts.
// So far the service holds the font registry, filled from the system font
// collection when the service is made (before it is published); the drawing
// follows with the 2-D drawing operations.
//
// One service exists at a time; while it does, current() reaches it.

#include "media/FontManager.h"
#include "platform/FontCatalog.h"

#include <memory>

namespace Media {

class Direct2DService {
public:
    // Throws when a Direct2D service exists already, and with the font
    // collection's or the registration's error.
    Direct2DService();
    ~Direct2DService();
    Direct2DService(const Direct2DService&) = delete;
    Direct2DService& operator=(const Direct2DService&) = delete;

    // The Direct2D service that exists now, or null.
    static Direct2DService* current();

    // The registered font families (released last).
    FontManager fontManager;
    // The installed fonts: the collection the registry and text drawing use.
    std::unique_ptr<Platform::FontCatalog> writeFactory;
};

} // namespace Media
