#pragma once

// A GPU or drawing object made on first use: the object, empty until then,
// and the generator that makes it. The generator receives the address of the
// slot and must store the new object there. Brushes, stroke styles, text
// formats and layouts, bitmaps, geometries and GPU states are all held so.

#include "system/Exception.h"

#include <functional>
#include <memory>
#include <utility>

namespace Platform {
class Bitmap;
class LinearGradientBrush;
class PathGeometry;
class SolidColorBrush;
class StrokeStyle;
class TextFormat;
class TextLayout;
} // namespace Platform

namespace Media {

// The place named when an entry without generator is used; the state lists
// give their entries the names of the interfaces they stand for.
template <typename T>
struct ComResourceTraits {
    static constexpr const char* createResourcePlace = "Media::ComResource::createResource";
};

template <typename T>
class ComResource {
public:
    using Generator = std::function<void(std::shared_ptr<T>* slot)>;

    ComResource() = default;
    explicit ComResource(Generator generator) : generator(std::move(generator)) {}
    // The object goes before its generator.
    ~ComResource() { resource.reset(); }
    ComResource(const ComResource&) = delete;
    ComResource& operator=(const ComResource&) = delete;
    ComResource(ComResource&&) noexcept = default;
    ComResource& operator=(ComResource&&) noexcept = default;

    // The object, made by the generator on the first call. A generator that
    // throws leaves the slot empty, so the next call tries again.
    T* createResource()
    {
        if (resource)
            return resource.get();
        if (!generator)
            throw System::makeException(ComResourceTraits<T>::createResourcePlace, "resource generator not set.",
                                        nullptr);
        // A copy runs, so a generator that replaces this one keeps running.
        Generator run = generator;
        run(&resource);
        return resource.get();
    }

    std::shared_ptr<T> resource;
    Generator generator;
};

// The 2-D drawing objects are named after the interfaces they stand for.
#define VOMIRA_COM_RESOURCE_NAME(Type, Interface)                                                                      \
    template <>                                                                                                        \
    struct ComResourceTraits<Type> {                                                                                   \
        static constexpr const char* createResourcePlace = "Media::ComResource<struct " Interface ">::createResource"; \
    };
VOMIRA_COM_RESOURCE_NAME(Platform::SolidColorBrush, "ID2D1SolidColorBrush")
VOMIRA_COM_RESOURCE_NAME(Platform::LinearGradientBrush, "ID2D1LinearGradientBrush")
VOMIRA_COM_RESOURCE_NAME(Platform::StrokeStyle, "ID2D1StrokeStyle")
VOMIRA_COM_RESOURCE_NAME(Platform::TextFormat, "IDWriteTextFormat")
VOMIRA_COM_RESOURCE_NAME(Platform::TextLayout, "IDWriteTextLayout")
VOMIRA_COM_RESOURCE_NAME(Platform::Bitmap, "ID2D1Bitmap")
VOMIRA_COM_RESOURCE_NAME(Platform::PathGeometry, "ID2D1TransformedGeometry")
#undef VOMIRA_COM_RESOURCE_NAME

} // namespace Media
