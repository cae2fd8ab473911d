// The image cache's lookup: what its loader gives, and an empty result for
// a loader that fails or an image service that cannot load files yet.

#include "cache/ImageCache.h"
#include "media/ImageBuffer.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(ImageCache, LookupGivesTheLoadersImageOrNothing)
{
    Cache::ImageCache cache;
    EXPECT_EQ(cache.getImageFile(L"/a/b.png"), nullptr); // no loader of files yet

    auto image = Media::ImageBuffer::create(87, 2, 1);
    std::wstring asked;
    cache.setLoader([&](const std::wstring& path) {
        asked = path;
        return image;
    });
    EXPECT_EQ(cache.getImageFile(L"/a/b.png"), image);
    EXPECT_EQ(asked, L"/a/b.png");

    cache.setLoader(
        [](const std::wstring&) -> std::shared_ptr<Media::ImageBuffer> { throw std::runtime_error("decoder failed"); });
    EXPECT_EQ(cache.getImageFile(L"/a/b.png"), nullptr);

    cache.setLoader(nullptr); // the default again
    EXPECT_EQ(cache.getImageFile(L"/a/b.png"), nullptr);
}

} // namespace
