#pragma once

// The image file service: loads and saves still images (PNG, JPEG, BMP, GIF
// read; PNG and JPEG written) through the platform's image codecs, which need
// no set-up of their own here. So far the service only takes its place among
// the services; loading and saving follow with the image file operations.
//
// One service exists at a time; while it does, current() reaches it.

namespace Media {

class ImageService {
public:
    // Throws when an image service exists already.
    ImageService();
    ~ImageService();
    ImageService(const ImageService&) = delete;
    ImageService& operator=(const ImageService&) = delete;

    // The image service that exists now, or null.
    static ImageService* current();
};

} // namespace Media
