/*
 * Builds the list of transition wipes and draws the mask of a wipe at a given progress. Filling
 * the list appends the built-in wipes, which point to a figure outline, then one wipe for each
 * image file found, which has only a file path. Drawing branches on that difference: a wipe
 * without an outline thresholds its image through a shader, while the others clip a filled mask or
 * fill a growing shape, depending on their kind. The image branch needs the drawing-resource
 * service and the image cache to exist.
 */
#include "cache/CacheService.h"
#include "effect/filter/AngleClipFilter.h"
#include "effect/filter/BokashiFilter.h"
#include "effect/filter/LineClipFilter.h"
#include "effect/registry/EffectService.h"
#include "media/Direct3DService.h"
#include "media/ImageBuffer.h"
#include "media/RenderTargetDirect3D.h"
#include "media/ResourceBuffer.h"
#include "resource/DrawingResource.h"
#include "resource/ResourceService.h"
#include "system/File.h"
#include "system/FileName.h"

#include <algorithm>
#include <cmath>

namespace Resource {

namespace {

// Outline numbers of the built-in figure outlines.
constexpr std::size_t kCircle = 0;
constexpr std::size_t kSquare = 1;
constexpr std::size_t kStar = 5;
constexpr std::size_t kHeart = 6;
constexpr std::size_t kDiamond = 7;

// A row of the table below, copied into a TransitionDefine by fill.
struct BuiltInWipe {
    const wchar_t* name;
    // Index into the figure path list. The clock and line wipes need one too, because a wipe with
    // no path is drawn as an image wipe.
    std::size_t outline;
    // Size of the outline's box relative to the frame at progress 1.
    float scale;
    std::int32_t kind;
};

// The square wipe grows the diamond: its corners reach the frame's corners
// first. The clock and line wipes never draw their outline.
const BuiltInWipe kBuiltInWipes[] = {
    {L"ワイプ(円)", kCircle, 0.0f, TransitionDefine::kShape}, // scale √2, set below
    {L"ワイプ(四角)", kDiamond, 2.0f, TransitionDefine::kShape},
    {L"ワイプ(時計)", kSquare, 1.0f, TransitionDefine::kClock},
    {L"ワイプ(横)", kSquare, 1.0f, TransitionDefine::kHorizontal},
    {L"ワイプ(縦)", kSquare, 1.0f, TransitionDefine::kVertical},
    {L"ワイプ(星型)", kStar, 3.0f, TransitionDefine::kShape},
    {L"ワイプ(ハート)", kHeart, 2.2f, TransitionDefine::kShape},
};

// Draws an image wipe: the picture's darkness decides when a spot appears. The result is handed to
// out only at the end, so an early return leaves out as the caller set it.
void createImageWipe(const TransitionDefine& wipe, std::unique_ptr<Media::ResourceBuffer>& out, std::uint32_t width,
                     std::uint32_t height, float progress, std::int32_t softEdge, bool keepAspect)
{
    Cache::CacheService* cache = Cache::CacheService::current();
    std::shared_ptr<Media::ImageBuffer> image = cache ? cache->getImageCache().getImageFile(wipe.file) : nullptr;
    // No cache service or no image for the file: createImage has already reset out, so its caller
    // gets null.
    if (!image)
        return;
    std::unique_ptr<Media::ResourceBuffer> picture = Media::ResourceBuffer::createFromImageBuffer(*image);
    auto result = std::make_unique<Media::ResourceBuffer>(width, height);

    // The window [limitMin, limitMax] of darkness slides from above 1
    // (nothing shown) to below 0 (everything shown); g is its half-width.
    const float g = static_cast<float>(softEdge + 16) / 384.0f;
    // With softEdge 80, g is 96 / 384 = 0.25. Progress 0 gives t = 1.25 and the window [1, 1.5];
    // 0.5 gives [0.25, 0.75]; 1 gives t = −0.25 and [−0.5, 0]. The factor 2g + 1 is the distance
    // the centre travels, so both ends clear the range 0 to 1 whatever the softness.
    const float t = 1.0f - (2.0f * g + 1.0f) * progress + g;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    if (keepAspect) {
        // Both products are taken as 32-bit unsigned integers (they wrap).
        const std::uint32_t across = height * image->width;
        // The ratio is the picture's aspect over the frame's. A 1000 × 1000 picture in a 1920 ×
        // 1080 frame gives 1080000 / 1920000 = 0.5625, which becomes scaleY; a 2000 × 1000 picture
        // gives 1.125, so scaleX is about 0.889. Neither scale exceeds 1.
        const std::uint32_t down = width * image->height;
        const float r = static_cast<float>(across) / static_cast<float>(down);
        if (r < 1.0f)
            scaleY = r;
        else
            scaleX = 1.0f / r;
    }
    ResourceService& resources = ResourceService::Get();
    Shader::ShaderList& shaders = resources.shaderList;
    // The constants belong to the shared shader list, so the four slots are set and uploaded
    // before the draw that reads them.
    shaders.constants.setFloat(0, t - g);
    shaders.constants.setFloat(1, t + g);
    shaders.constants.setFloat(2, scaleX);
    shaders.constants.setFloat(3, scaleY);
    shaders.uploadConstants();
    Media::Direct3DService::Get().bindPixelSampler0(resources.samplerStateList[1].createResource());
    shaders.wipeMaskShader.drawResourceToResource(*result, *picture, shaders.constantBuffer, nullptr);
    picture.reset();
    out = std::move(result);
}

// Fills the wipe's outline in opaque white on the transparent mask, grown to
// progress × the frame × the wipe's scale and centred in the frame.
void createShapeWipe(const TransitionDefine& wipe, Media::ResourceBuffer& mask, float progress, bool keepAspect)
{
    const float frameWidth = static_cast<float>(mask.getWidth());
    const float frameHeight = static_cast<float>(mask.getHeight());
    float shapeWidth = progress * frameWidth * wipe.scale;
    float shapeHeight = progress * frameHeight * wipe.scale;
    // One side length for both directions, taken from the longer frame side, keeps the outline's
    // proportions. At progress 0.5 and scale 3 in a 1920 × 1080 frame, the box is 2880 × 2880
    // instead of 2880 × 1620.
    if (keepAspect)
        shapeWidth = shapeHeight = progress * std::max(frameWidth, frameHeight) * wipe.scale;

    Media::RenderTargetDirect3D surface(mask);
    {
        // The inner block destroys the pass, after the brush and geometry, before the upload that
        // follows it.
        Media::RenderTargetDirect3D::Pass pass(surface);
        const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        const auto brush = ColorBrush::create(surface.context, white);
        std::shared_ptr<Platform::PathGeometry> geometry;
        // The offsets turn negative once the box outgrows the frame: a width of 2880 in a frame of
        // 1920 starts at x = −480, which keeps it centred.
        wipe.path->createPathGeometry(geometry, (frameWidth - shapeWidth) * 0.5, (frameHeight - shapeHeight) * 0.5,
                                      shapeWidth, shapeHeight);
        if (geometry)
            surface.context->fillGeometry(*geometry, *brush);
    }
    surface.upload();
}

} // namespace

// The file name without folder and last extension: "a.b/star.v2.png" gives "star.v2". The folder
// is cut first, so that a dot in its name is not taken for the extension's.
std::wstring transitionNameFromPath(const std::wstring& path)
{
    const std::size_t slash = path.find_last_of(L"/\\");
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind(L'.');
    if (dot != std::wstring::npos)
        name.erase(dot);
    return name;
}

void TransitionList::fill(ResourceService& service)
{
    fill(service.figurePathList, kFolderPattern);
}

// Appends without clearing, so it is meant to run once per list. The wipes keep pointers into
// outlines, which must therefore outlive them.
void TransitionList::fill(FigurePathList& outlines, const std::wstring& pattern)
{
    for (const BuiltInWipe& builtIn : kBuiltInWipes) {
        TransitionDefine& wipe = transitions_.emplace_back();
        wipe.name = builtIn.name;
        wipe.path = &outlines[builtIn.outline];
        // The circle's box at √2 times the frame holds the frame's corners.
        wipe.scale = builtIn.outline == kCircle ? std::sqrt(2.0f) : builtIn.scale;
        wipe.kind = builtIn.kind;
    }

    std::wstring expanded = pattern;
    System::FileName::expandVariable(expanded);
    const std::wstring folder = System::FileName::getDirectory(expanded);
    const std::vector<System::FileEntry> files = System::File::findFiles(expanded, folder.c_str());
    for (const System::FileEntry* entry : System::File::sortFileList(files)) {
        // Path stays unset here; createImage takes that as the sign of an image wipe and never
        // reads kind for it.
        TransitionDefine& wipe = transitions_.emplace_back();
        wipe.name = transitionNameFromPath(entry->path);
        wipe.file = entry->path;
    }

    // The selection numbers are positions in transitions_: in a list that started empty, the
    // built-in wipes take 0 to 6 and the files follow from 7 in sorted order.
    for (std::size_t number = 0; number < transitions_.size(); ++number)
        selection_.insert(static_cast<std::int32_t>(number), transitions_[number].name.c_str());
}

// Resets out first and sets it last, so a zero-sized frame or a missing image yields null.
// Progress is not clamped here; the formulas expect 0 to 1.
void TransitionDefine::createImage(std::unique_ptr<Media::ResourceBuffer>& out, std::uint32_t width,
                                   std::uint32_t height, float progress, std::int32_t softEdge, bool keepAspect) const
{
    out.reset();
    if (width == 0 || height == 0)
        return;
    if (!path) {
        createImageWipe(*this, out, width, height, progress, softEdge, keepAspect);
        return;
    }
    auto mask = std::make_unique<Media::ResourceBuffer>(width, height, Media::Direct3DService::Get().pixelFormat);
    const float frameWidth = static_cast<float>(width);
    const float frameHeight = static_cast<float>(height);
    switch (kind) {
    case kClock:
        // What stays is the fan from straight up clockwise over 360 × p.
        mask->texture->clear(0, 0, 0, 1);
        // The angle is the part to remove: progress 0.25 gives −270 degrees and leaves a fan of
        // 90; progress 1 gives 0 and removes nothing.
        Effect::EffectService::getDefaultEffect<Effect::AngleClipFilter>()->drawClip(
            mask, 90.0f, (1.0f - progress) * -360.0f, 0.0f, 0.0f, softEdge, 0);
        break;
    case kHorizontal:
        // The line stands at x = p × W; the part left of it stays.
        mask->texture->clear(0, 0, 0, 1);
        // The offset counts from the frame's centre: progress 0.25 at width 1920 gives −480, which
        // is x = 480.
        Effect::EffectService::getDefaultEffect<Effect::LineClipFilter>()->drawClip(
            mask, -90.0f, 0, (progress - 0.5f) * frameWidth, 0.0f, softEdge);
        break;
    case kVertical:
        // The line stands at y = p × H; the part above it stays.
        mask->texture->clear(0, 0, 0, 1);
        // Same offset on the other axis: progress 0.25 at height 1080 gives −270, which is y =
        // 270.
        Effect::EffectService::getDefaultEffect<Effect::LineClipFilter>()->drawClip(
            mask, 0.0f, 0, 0.0f, (progress - 0.5f) * frameHeight, softEdge);
        break;
    default:
        createShapeWipe(*this, *mask, progress, keepAspect);
        // The clip filters take the soft edge themselves; a filled shape has a hard edge and is
        // blurred afterwards. The blur takes over the mask and returns the one to use.
        if (softEdge > 0)
            mask = Effect::EffectService::getDefaultEffect<Effect::BokashiFilter>()->drawBlur(std::move(mask), softEdge,
                                                                                              0.0f, 2);
        break;
    }
    out = std::move(mask);
}

} // namespace Resource
