#pragma once

// The 2-D drawing service: draws shapes, figures and the user interface onto
// GPU textures and the window, and keeps the registry of the system's fonts.
// So far the service only takes its place among the services, after the image
// service and before the Direct3D service; drawing and the font registry
// follow with the 2-D drawing operations.
//
// One service exists at a time; while it does, current() reaches it.

namespace Media {

class Direct2DService {
public:
    // Throws when a Direct2D service exists already.
    Direct2DService();
    ~Direct2DService();
    Direct2DService(const Direct2DService&) = delete;
    Direct2DService& operator=(const Direct2DService&) = delete;

    // The Direct2D service that exists now, or null.
    static Direct2DService* current();
};

} // namespace Media
