/*
 * Gives scripts access to pixels, one at a time or as whole blocks. The settings made by
 * objPixelOption (colour form, read target, write target, blend) stay on the run and steer the
 * later single-pixel calls. Single reads come from a copy in memory obtained through
 * preparePixelReadCopy, while single writes and copies each run one compute dispatch on the
 * target's texture. The block functions ignore those settings: they address a buffer by name and
 * use shaders to convert between its premultiplied colour and the straight bytes a script sees.
 */
#include "plugin/script/LuaPixelFunctions.h"

#include "media/ColorHelper.h"
#include "media/ImageBuffer.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "media/ShaderRenderBuffer.h"
#include "media/ShaderResourceBuffer.h"
#include "plugin/script/LuaInstance.h"
#include "plugin/script/ScriptBuffer.h"
#include "render/RenderObject.h"
#include "resource/ResourceService.h"
#include "system/Exception.h"
#include "system/Log.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

namespace Plugin {

namespace {

// A script integer as a 32-bit coordinate: values beyond the range stay
// beyond it instead of wrapping into the image.
std::int32_t toCoordinate(Lua::lua_Integer value)
{
    // For example, 5000000000 becomes 2147483647, where a plain cast would give 705032704, a value
    // that could look like a real position.
    return static_cast<std::int32_t>(std::clamp<Lua::lua_Integer>(value, std::numeric_limits<std::int32_t>::min(),
                                                                  std::numeric_limits<std::int32_t>::max()));
}

// A requested image side: negative is 0, larger than the limit is the limit.
std::uint32_t toSide(Lua::lua_Integer value)
{
    // The clamp runs on the signed value, because -1 cast to unsigned first would come out as the
    // largest side instead of 0.
    return static_cast<std::uint32_t>(
        std::clamp<Lua::lua_Integer>(value, 0, static_cast<Lua::lua_Integer>(Media::ResourceBuffer::maxSide)));
}

// Covers both an argument that was not passed and an explicit nil, so a script can skip a middle
// argument, as in getpixel(x, nil, "rgb").
bool isAbsent(Lua::lua_State* state, int index)
{
    const int type = LuaInstance::currentModule().lua_type(state, index);
    return type == Lua::kTypeNone || type == Lua::kTypeNil;
}

// The string argument, or null when it is absent.
const char* optionalString(Lua::lua_State* state, int index)
{
    // A present argument must be a string or a number, which Lua converts to text; anything else
    // raises a Lua error. The pointer belongs to Lua and is good while the value stays on the
    // stack.
    return isAbsent(state, index) ? nullptr : LuaInstance::currentModule().luaL_checklstring(state, index, nullptr);
}

// The pixel forms.
constexpr std::int32_t kColorForm = 0;
constexpr std::int32_t kRgbForm = 1;
constexpr std::int32_t kYcForm = 2;

// Any name other than "rgb" and "yc", misspelt ones included, selects the colour form without an
// error.
std::int32_t formOf(const char* name)
{
    const std::string_view text(name);
    if (text == "rgb")
        return kRgbForm;
    if (text == "yc")
        return kYcForm;
    return kColorForm;
}

// A read or write target as the compute passes bind it: the texture (its own
// unordered-access view) and its size; no texture when the target has no
// image, an empty one, or one that is not in the working format (bound as an
// image in another format, its writes would be lost).
struct PixelTarget {
    Media::Direct3DService* service = nullptr;
    // Null marks a target that cannot be used; callers test this field before touching the others.
    Media::UnorderedAccessView* view = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Target 0 is the object image and any other value the frame buffer of the current render object;
// objPixelOption stores only 0 and 1. Each check that fails returns the default record with its
// null view, which makes the calling pixel function do nothing.
PixelTarget pixelTargetOf(ScriptPluginInstance& run, std::int32_t target)
{
    PixelTarget found;
    if (target == 0) {
        Media::ResourceBuffer* image = run.objectImage.get();
        if (!image || image->isEmpty() || image->getFormat() != image->service->pixelFormat)
            return found;
        found = {image->service, image->createUnorderedAccessView(), image->getWidth(), image->getHeight()};
    } else {
        Media::RenderBuffer* frame = run.getRenderVideoTarget().frameBuffer;
        // The null tests have to come first, since the size and format are read through the same
        // pointer.
        if (!frame || !frame->texture || frame->getWidth() == 0 || frame->getHeight() == 0 ||
            frame->getFormat() != frame->service->pixelFormat)
            return found;
        found = {frame->service, frame->createUnorderedAccessView(), frame->getWidth(), frame->getHeight()};
    }
    return found;
}

// Pushes the size of the target's image; nothing when it has none.
int pushTargetSize(Lua::lua_State* state, ScriptPluginInstance& run, std::int32_t target)
{
    // Looser than pixelTargetOf: the pixel format is not checked here, so a size can be reported
    // for an image that the write functions then skip. An existing image with no extent reports
    // its zero size.
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (target == 0) {
        if (!run.objectImage)
            return 0;
        width = run.objectImage->getWidth();
        height = run.objectImage->getHeight();
    } else {
        const Media::RenderBuffer* frame = run.getRenderVideoTarget().frameBuffer;
        if (!frame)
            return 0;
        width = frame->getWidth();
        height = frame->getHeight();
    }
    LuaInstance::currentModule().lua_pushinteger(state, static_cast<Lua::lua_Integer>(width));
    LuaInstance::currentModule().lua_pushinteger(state, static_cast<Lua::lua_Integer>(height));
    return 2;
}

// One dispatch of a single-pixel compute shader on the 32-byte record, the
// destination at u0 and, for the two-image copy, the source at u1.
void dispatchPixel(Media::ComputeShader& shader, const void* record, const PixelTarget& destination,
                   Media::UnorderedAccessView* source)
{
    Media::Direct3DService& service = *destination.service;
    // Held from the constant update to the unbinding, so no other holder of the lock can change
    // the shared constant buffer or the bindings in between.
    Media::Direct3DService::Lock lock(*service.device);
    auto& list = Resource::ResourceService::Get().shaderList;
    auto& context = *service.context;
    list.pixelConstantBuffer.update(record);
    context.setConstantBuffer(Platform::GpuShaderStage::Compute, 0, list.pixelConstantBuffer.buffer.get());
    // Clears both image slots on every way out, also when an exception is thrown. It is declared
    // after the lock and therefore destroyed before it, so the unbinding still happens under the
    // lock.
    struct Unbind {
        Platform::GpuContext& context;
        ~Unbind()
        {
            context.setImage(0, nullptr);
            context.setImage(1, nullptr);
        }
    } unbind{context};
    context.setImage(0, destination.view);
    if (source)
        context.setImage(1, source);
    // The dispatch makes its image writes visible to what follows.
    shader.dispatch(1, 1, 1);
}

// The constant records of the pixel shaders (HLSL "constant0").
struct PutPixelRecord {
    // Already multiplied by alpha when objPutPixel fills it. The members add up to 16 + 8 + 4 + 4
    // = 32 bytes.
    float color[4];
    std::int32_t position[2];
    std::int32_t blend;
    std::int32_t reserved;
};
// Both records go through the one pixelConstantBuffer as an untyped pointer, so a change of size
// would not be noticed there; this check catches it when compiling.
static_assert(sizeof(PutPixelRecord) == 32);

struct CopyPixelRecord {
    std::int32_t destination[2];
    // Two positions of 8 bytes, the blend of 4 and the padding of 12 give the same 32 bytes as the
    // other record.
    std::int32_t source[2];
    std::int32_t blend;
    std::int32_t reserved[3];
};
static_assert(sizeof(CopyPixelRecord) == 32);

// 255/4096, exact in binary.
constexpr double kYcTo8Bit = 0.062255859375;

} // namespace

// Changes nothing in any image; it only records how later calls on this run behave. An unknown
// option raises an error, while unknown values for "type", "get" and "put" fall back to the colour
// form and the object image.
int objPixelOption(Lua::lua_State* state)
{
    const LuaModule& lua = LuaInstance::currentModule();
    LuaInstance& run = LuaInstance::current();
    const std::string_view option = lua.luaL_checklstring(state, 1, nullptr);
    if (option == "type") {
        run.pixelForm = formOf(lua.luaL_checklstring(state, 2, nullptr));
    } else if (option == "get" || option == "put") {
        const std::string_view value = lua.luaL_checklstring(state, 2, nullptr);
        const std::int32_t target = value == "framebuffer" || value == "frm" ? 1 : 0;
        if (option == "get") {
            run.pixelReadTarget = target;
            // The read copy goes with the read target, so it is reset along with it. Changing the
            // write target needs no such step.
            resetPixelReadBuffer(run);
        } else {
            run.pixelWriteTarget = target;
        }
    } else if (option == "blend") {
        // Leaving the value out stores -1, but an explicit nil counts as an argument and raises an
        // error in luaL_checkinteger. The stored number goes to the shaders unchanged.
        run.pixelBlendMode = lua.lua_gettop(state) < 2 ? -1 : toCoordinate(lua.luaL_checkinteger(state, 2));
    } else {
        return lua.luaL_error(state, "unsupported");
    }
    return 0;
}

// Called without arguments it returns the read target's width and height. Otherwise it returns
// four integers for the rgb and yc forms, or a packed colour and an alpha from 0 to 1 for the
// colour form. With no copy to read from there are no results, which a script sees as nil.
int objGetPixel(Lua::lua_State* state)
{
    const LuaModule& lua = LuaInstance::currentModule();
    LuaInstance& run = LuaInstance::current();
    if (lua.lua_gettop(state) == 0)
        return pushTargetSize(state, run, run.pixelReadTarget);
    const Lua::lua_Integer x = lua.luaL_checkinteger(state, 1);
    const Lua::lua_Integer y = isAbsent(state, 2) ? 0 : lua.luaL_checkinteger(state, 2);
    // A form given here counts for this call only; the run's own setting is left as it is.
    const std::int32_t form = isAbsent(state, 3) ? run.pixelForm : formOf(lua.luaL_checklstring(state, 3, nullptr));

    const Media::ImageBuffer* copy = preparePixelReadCopy(run);
    if (!copy)
        return 0;
    // Positions outside the image read the nearest edge pixel: in an image 100 wide, x = -3 reads
    // column 0 and x = 100 reads column 99.
    const auto column = static_cast<std::uint32_t>(std::clamp<Lua::lua_Integer>(x, 0, copy->width - 1));
    const auto row = static_cast<std::uint32_t>(std::clamp<Lua::lua_Integer>(y, 0, copy->height - 1));
    // Four bytes per pixel, stored as blue, green, red, alpha.
    const std::uint8_t* pixel = copy->getRow(row) + static_cast<std::size_t>(column) * 4;
    const std::uint8_t b = pixel[0];
    const std::uint8_t g = pixel[1];
    const std::uint8_t r = pixel[2];
    const std::uint8_t a = pixel[3];
    switch (form) {
    case kRgbForm:
        lua.lua_pushinteger(state, r);
        lua.lua_pushinteger(state, g);
        lua.lua_pushinteger(state, b);
        lua.lua_pushinteger(state, a);
        return 4;
    case kYcForm: {
        // Single precision throughout, halves rounded away from zero.
        const float k = 4096.0f / 255.0f;
        // Scales 0 to 255 up to 0 to 4096. White gives luma 4096 and 0 for both differences,
        // because each of their rows of factors adds up to 0. Pure red gives 1225, -692 and 2048.
        const float rk = static_cast<float>(r) * k;
        const float gk = static_cast<float>(g) * k;
        const float bk = static_cast<float>(b) * k;
        const float luma = 0.299f * rk + 0.587f * gk + 0.114f * bk;
        const float blue = -0.169f * rk - 0.331f * gk + 0.5f * bk;
        const float red = 0.5f * rk - 0.419f * gk - 0.081f * bk;
        lua.lua_pushinteger(state, std::lround(luma));
        lua.lua_pushinteger(state, std::lround(blue));
        lua.lua_pushinteger(state, std::lround(red));
        lua.lua_pushinteger(state, std::lround(static_cast<float>(a) * k));
        return 4;
    }
    default:
        // Red takes the high byte: r = 255, g = 128, b = 0 gives 16711680 + 32768 + 0 = 16744448.
        lua.lua_pushinteger(state, static_cast<Lua::lua_Integer>(r) * 65536 + g * 256 + b);
        lua.lua_pushnumber(state, static_cast<float>(a) / 255.0f);
        return 2;
    }
}

// Called without arguments it returns the write target's size. Otherwise the arguments after x and
// y depend on the run's form: a packed colour and a fractional alpha, or four integers. Unlike
// objGetPixel, it takes no form argument and requires y.
int objPutPixel(Lua::lua_State* state)
{
    const LuaModule& lua = LuaInstance::currentModule();
    LuaInstance& run = LuaInstance::current();
    if (lua.lua_gettop(state) == 0)
        return pushTargetSize(state, run, run.pixelWriteTarget);
    const std::int32_t x = toCoordinate(lua.luaL_checkinteger(state, 1));
    const std::int32_t y = toCoordinate(lua.luaL_checkinteger(state, 2));
    // Straight colour; no channel is clamped.
    float color[4];
    if (run.pixelForm == kColorForm) {
        const Media::ColorF packed =
            Media::ColorHelper::fromPackedRgb(static_cast<std::uint32_t>(lua.luaL_checkinteger(state, 3)));
        color[0] = packed.r;
        color[1] = packed.g;
        color[2] = packed.b;
        color[3] = static_cast<float>(lua.luaL_checknumber(state, 4));
    } else if (run.pixelForm == kRgbForm) {
        // Arguments 3 to 6 are red, green, blue and alpha, with 255 standing for 1.0.
        for (int i = 0; i < 4; ++i)
            color[i] = static_cast<float>(lua.luaL_checkinteger(state, 3 + i)) / 255.0f;
    } else {
        const auto luma = static_cast<double>(lua.luaL_checkinteger(state, 3));
        const auto blue = static_cast<double>(lua.luaL_checkinteger(state, 4));
        const auto red = static_cast<double>(lua.luaL_checkinteger(state, 5));
        const auto alpha = static_cast<float>(lua.luaL_checkinteger(state, 6));
        // Alpha in single precision, the colour in double, each rounded to
        // an 8-bit value (halves away from zero) before the division.
        const long a8 = std::lround(alpha * (255.0f / 4096.0f));
        // Reverses the conversion in objGetPixel. Its values for pure red, 1225, -692 and 2048,
        // give about -0.08 for blue, 0.05 for green and 255.02 for red, which round back to 0, 0
        // and 255.
        const long b8 = std::lround((luma + 1.772 * blue) * kYcTo8Bit);
        const long g8 = std::lround((luma - 0.344 * blue - 0.714 * red) * kYcTo8Bit);
        const long r8 = std::lround((luma + 1.402 * red) * kYcTo8Bit);
        color[0] = static_cast<float>(r8) / 255.0f;
        color[1] = static_cast<float>(g8) / 255.0f;
        color[2] = static_cast<float>(b8) / 255.0f;
        color[3] = static_cast<float>(a8) / 255.0f;
    }

    // Looked up after the arguments are read, so a wrong argument raises an error even when there
    // is no image to write to.
    const PixelTarget target = pixelTargetOf(run, run.pixelWriteTarget);
    if (!target.view)
        return 0;
    // The target holds premultiplied colour, so each channel is multiplied by alpha here: red 1.0
    // with alpha 0.5 is sent as 0.5.
    PutPixelRecord record{
        {color[0] * color[3], color[1] * color[3], color[2] * color[3], color[3]}, {x, y}, run.pixelBlendMode, 0};
    dispatchPixel(Resource::ResourceService::Get().shaderList.putPixelShader, &record, target, nullptr);
    return 0;
}

// Copies one pixel on the GPU from the read target to the write target, without going through the
// read copy that objGetPixel uses. The destination position comes first in the argument list, then
// the source position.
int objCopyPixel(Lua::lua_State* state)
{
    const LuaModule& lua = LuaInstance::currentModule();
    LuaInstance& run = LuaInstance::current();
    CopyPixelRecord record{};
    record.destination[0] = toCoordinate(lua.luaL_checkinteger(state, 1));
    record.destination[1] = toCoordinate(lua.luaL_checkinteger(state, 2));
    record.source[0] = toCoordinate(lua.luaL_checkinteger(state, 3));
    record.source[1] = toCoordinate(lua.luaL_checkinteger(state, 4));
    record.blend = run.pixelBlendMode;

    const PixelTarget destination = pixelTargetOf(run, run.pixelWriteTarget);
    if (!destination.view)
        return 0;
    auto& list = Resource::ResourceService::Get().shaderList;
    // With equal targets a single image is bound and the shader both reads and writes it, so the
    // second lookup is not needed.
    if (run.pixelReadTarget == run.pixelWriteTarget) {
        dispatchPixel(list.copyPixelShader, &record, destination, nullptr);
        return 0;
    }
    const PixelTarget source = pixelTargetOf(run, run.pixelReadTarget);
    if (!source.view)
        return 0;
    // Two different targets can still resolve to one view; the one-image shader then avoids
    // binding that view in both slots.
    if (source.view == destination.view)
        dispatchPixel(list.copyPixelShader, &record, destination, nullptr);
    else
        dispatchPixel(list.copyPixelFromShader, &record, destination, source.view);
    return 0;
}

// Returns the pixel block as a userdata followed by its width and height. A buffer that is not
// found or is empty, or an unknown format name, gives no results instead of an error.
int objGetPixelData(Lua::lua_State* state)
{
    const LuaModule& lua = LuaInstance::currentModule();
    LuaInstance& run = LuaInstance::current();
    const char* name = lua.luaL_checklstring(state, 1, nullptr);
    const char* formatName = optionalString(state, 2);

    const auto handle = findScriptBuffer(run, name);
    if (!handle || handle->getWidth() == 0 || handle->getHeight() == 0)
        return 0;
    const auto format = getScriptPixelFormat(formatName);
    if (!format) {
        System::Log::script(scriptNameOf(run), "invalid format type. name=%s", formatName);
        return 0;
    }
    const std::uint32_t width = handle->getWidth();
    const std::uint32_t height = handle->getHeight();

    // Straight colour in the requested byte order, then one read-back.
    Media::Direct3DService& service = Media::Direct3DService::Get();
    // Held until the function returns, so the conversion and the read-back happen under one lock.
    Media::Direct3DService::Lock lock(*service.device);
    // A temporary target in the requested format: drawing into it turns premultiplied colour into
    // straight colour and sets the byte order in the same pass, so the named buffer itself is not
    // changed.
    Media::RenderBuffer straight(*format);
    straight.sampleCount = 1;
    straight.sampleQuality = 0;
    straight.createTexture2D(width, height);
    Resource::ResourceService::Get().shaderList.unpremultiplyReadShader.drawViewToRender(
        straight, handle->getShaderResourceView(), nullptr);
    // Widened before multiplying, since 32768 by 32768 pixels at 4 bytes is 4294967296, which
    // would wrap to 0 in 32 bits. A 1920 by 1080 buffer needs 8294400 bytes.
    const std::size_t bytes = static_cast<std::size_t>(width) * height * 4;
    // The block is owned by Lua and freed by its garbage collector, so a script may keep it after
    // this call. It is pushed before the sizes and is therefore the first result.
    auto* data = static_cast<std::uint8_t*>(lua.lua_newuserdata(state, bytes));
    straight.copyToRGBA(data);
    lua.lua_pushinteger(state, static_cast<Lua::lua_Integer>(width));
    lua.lua_pushinteger(state, static_cast<Lua::lua_Integer>(height));
    return 3;
}

// The counterpart of objGetPixelData: takes the buffer name, the userdata, width, height and an
// optional format name. All arguments are checked before the buffer is prepared, so a refused call
// leaves the existing content alone.
int objPutPixelData(Lua::lua_State* state)
{
    const LuaModule& lua = LuaInstance::currentModule();
    LuaInstance& run = LuaInstance::current();
    const char* name = lua.luaL_checklstring(state, 1, nullptr);
    if (!lua.lua_isuserdata(state, 2))
        return lua.luaL_error(state, "invalid userdata");
    const auto* data = static_cast<const std::uint8_t*>(lua.lua_touserdata(state, 2));
    const std::uint32_t width = toSide(lua.luaL_checkinteger(state, 3));
    const std::uint32_t height = toSide(lua.luaL_checkinteger(state, 4));
    const char* formatName = optionalString(state, 5);
    // A light userdata may carry a null pointer; such a call ends quietly, without an error.
    if (!data)
        return 0;
    const auto format = getScriptPixelFormat(formatName);
    if (!format) {
        System::Log::script(scriptNameOf(run), "invalid format type. name=%s", formatName);
        return 0;
    }
    // The block is read as width × height pixels of the target's size after
    // the side limit: a shorter userdata (a light one has no length) is
    // refused before anything is made or drawn.
    if (width != 0 && height != 0 && lua.lua_objlen(state, 2) < static_cast<std::size_t>(width) * height * 4)
        return lua.luaL_error(state, "invalid userdata");

    const auto handle = prepareScriptBuffer(run, name, width, height);
    if (!handle)
        return 0;
    const std::uint32_t targetWidth = handle->getWidth();
    const std::uint32_t targetHeight = handle->getHeight();
    // An empty target ends the call here, before an upload buffer is made.
    if (targetWidth == 0 || targetHeight == 0)
        return 0;

    Media::Direct3DService& service = Media::Direct3DService::Get();
    {
        // The lock ends with this block, before the object variables are refreshed below.
        Media::Direct3DService::Lock lock(*service.device);
        // Starts without a size; copyFromRGBA then fills it with the script's bytes in the format
        // they were given in.
        Media::ResourceBuffer upload(0, 0, *format);
        upload.copyFromRGBA(*format, data, targetWidth, targetHeight);
        // Straight bytes to premultiplied working colour, replacing the
        // target's content (no blending).
        auto& premultiply = Resource::ResourceService::Get().shaderList.premultiplyShader;
        // The handle may wrap a resource buffer or a render buffer, and each needs its own draw
        // call, so the concrete type picks the path.
        if (auto* work = dynamic_cast<Media::ShaderResourceBuffer*>(handle.get()))
            premultiply.drawResourceToResourceNoConstant(*work->buffer, upload, nullptr);
        else if (auto* frame = dynamic_cast<Media::ShaderRenderBuffer*>(handle.get()))
            premultiply.drawResourceToRenderNoConstant(*frame->buffer, upload);
    }
    if (std::string_view(name) == "object") {
        // obj.w and obj.h show the new size from here on.
        run.getObjectVariables();
        run.setObjectVariables();
        // The object's image has just been given new content, so the read copy is reset, as it is
        // when the read target changes.
        resetPixelReadBuffer(run);
    }
    return 0;
}

} // namespace Plugin
