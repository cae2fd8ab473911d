/*
 * Pairs each resource id with a generator that runs when get first needs the bitmap. The
 * generators read renderTarget at that moment, so it has to be set before the first get.
 */
#include "window/StyleBitmapList.h"

#include "media/ImageService.h"
#include "media/RenderTarget.h"
#include "system/Exception.h"

namespace Window {

// The position is the Index value, so CameraGrey (2) loads 137; sorting the ids would swap
// pictures.
const std::array<std::uint32_t, StyleBitmapList::count> StyleBitmapList::resourceIds = {
    136, 138, 137, 133, 134, 141, 142, 149, 144, 145, 147, 148, 152, 153, 150, 151, 154, 155, 156, 157, 159, 160,
};

StyleBitmapList::StyleBitmapList()
{
    for (std::size_t index = 0; index < count; ++index) {
        entries[index].generator = [this, index](std::shared_ptr<Platform::Bitmap>* slot) {
            Media::ImageService* images = Media::ImageService::current();
            if (images == nullptr)
                throw System::makeException("Window::StyleBitmapList::StyleBitmapList", "image service not created.",
                                            nullptr);
            *slot = images->loadFromResource(resourceIds[index], renderTarget ? renderTarget->target : nullptr);
        };
    }
}

StyleBitmapList::~StyleBitmapList()
{
    // Tests before decrementing, so the unsigned index runs from 21 to 0 without wrapping.
    for (std::size_t index = count; index-- > 0;) {
        entries[index].resource.reset();
        entries[index].generator = nullptr;
    }
}

Platform::Bitmap* StyleBitmapList::get(std::size_t index)
{
    // An index of 22 or more throws std::out_of_range.
    return entries.at(index).createResource();
}

} // namespace Window
