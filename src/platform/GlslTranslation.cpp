/*
 * Prepares a compiled SPIR-V module for OpenGL and turns it into GLSL text plus a list of resource
 * bindings. The two format functions edit the module through SpirvEditor, sharing
 * retypeStorageImages and differing in the callback that picks the format. The bit mask returned
 * by setStorageImageFormats is what declareWorkingFormatImages needs to redeclare those same
 * images later. translateToGlsl reads the finished words without changing them, so format edits
 * must come first. Inside it the order matters: combined samplers are built, then names and
 * bindings are set, and the final compile writes them into the text.
 */
#include "platform/GlslTranslation.h"

#include "platform/SpirvEditor.h"

#include <spirv_cross/spirv_cross_c.h>

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

namespace Platform::Internal {
namespace {

// With no default label, compilers that check enum switches can report a format added without a
// case. The return after the switch serves only values outside the listed ones.
SpvImageFormat spirvImageFormat(GpuFormat format)
{
    switch (format) {
    case GpuFormat::Rgba16F:
        return SpvImageFormatRgba16f;
    case GpuFormat::Rgba8:
        return SpvImageFormatRgba8;
    case GpuFormat::R32F:
        return SpvImageFormatR32f;
    case GpuFormat::Rgba32F:
        return SpvImageFormatRgba32f;
    case GpuFormat::Rgba16:
        return SpvImageFormatRgba16;
    case GpuFormat::Rgba16Snorm:
        return SpvImageFormatRgba16Snorm;
    // The 8-bit formats all have RGBA8 storage.
    case GpuFormat::Bgra8:
    case GpuFormat::Bgrx8:
    case GpuFormat::Alpha8:
    case GpuFormat::Yuy2:
        return SpvImageFormatRgba8;
    }
    return SpvImageFormatRgba16f;
}

// A format missing from the list, Unknown included, is treated as a float format by both callers
// and so may be replaced.
bool isIntegerImageFormat(std::uint32_t format)
{
    switch (format) {
    case SpvImageFormatRgba32i:
    case SpvImageFormatRgba16i:
    case SpvImageFormatRgba8i:
    case SpvImageFormatR32i:
    case SpvImageFormatRg32i:
    case SpvImageFormatRg16i:
    case SpvImageFormatRg8i:
    case SpvImageFormatR16i:
    case SpvImageFormatR8i:
    case SpvImageFormatRgba32ui:
    case SpvImageFormatRgba16ui:
    case SpvImageFormatRgba8ui:
    case SpvImageFormatR32ui:
    case SpvImageFormatRgb10a2ui:
    case SpvImageFormatRg32ui:
    case SpvImageFormatRg16ui:
    case SpvImageFormatRg8ui:
    case SpvImageFormatR16ui:
    case SpvImageFormatR8ui:
        return true;
    default:
        return false;
    }
}

// Gives each storage image the format choose(register, current format)
// returns for it, retyping the variable and its loads.
template <typename Choose>
void retypeStorageImages(SpirvEditor& editor, Choose choose)
{
    std::map<std::uint32_t, std::uint32_t> retyped; // variable → new image type
    for (auto [variable, pointee] : editor.variables(SpvStorageClassUniformConstant)) {
        // A sampled operand of 2 means access without a sampler, so sampled textures (1) and
        // variables that are not images, such as samplers, are skipped.
        const SpirvInstruction image = editor.type(pointee);
        // OpTypeImage: result, sampled type, dim, depth, arrayed, ms, sampled, format
        if (image.opcode != SpvOpTypeImage || image.operands[6] != 2)
            continue;
        const std::uint32_t current = image.operands[7];
        const int imageRegister = static_cast<int>(editor.decoration(variable, SpvDecorationBinding, 0));
        const std::uint32_t wanted = choose(imageRegister, current);
        if (wanted == current)
            continue;
        // Dropping the result id moves every operand down by one: the format is index 7 in the
        // instruction but index 6 here.
        std::vector<std::uint32_t> operands(image.operands.begin() + 1, image.operands.end());
        operands[6] = wanted;
        // SPIR-V forbids declaring the same image type twice, so an existing one is reused. The
        // variable itself needs a pointer to that type.
        std::uint32_t newImage = editor.findOrAddType(SpvOpTypeImage, operands);
        editor.retypeVariable(variable,
                              editor.findOrAddType(SpvOpTypePointer, {SpvStorageClassUniformConstant, newImage}));
        retyped[variable] = newImage;
    }
    // Loads occur in function bodies, so the second pass starts there. The start is asked for
    // after the new types are added: types precede functions, and adding them can shift it.
    auto& instructions = editor.instructions();
    for (std::size_t i = editor.firstFunction(); i < instructions.size(); ++i) {
        auto& instruction = instructions[i];
        if (instruction.opcode != SpvOpLoad)
            continue;
        // The operands of OpLoad are result type, result id and pointer. The result type must
        // equal the type pointed to, so it has to follow the retyped variable.
        if (auto found = retyped.find(instruction.operands[2]); found != retyped.end())
            instruction.operands[0] = found->second;
    }
}

// Owns the SPIRV-Cross context, which in turn owns the compiler, options and strings obtained from
// it; every return path frees them through the destructor. The error callback writes into errors,
// which outlives the context because members are destroyed after the destructor's body.
struct CrossContext {
    spvc_context context = nullptr;
    std::string errors;
    ~CrossContext()
    {
        if (context)
            spvc_context_destroy(context);
    }
};

// A std::string must not be built from a null pointer.
std::string nameOf(const spvc_reflected_resource& resource)
{
    return resource.name ? resource.name : "";
}

// Joins the two, so "hlsl_cb" and 3 give "hlsl_cb3".
std::string resourceName(const char* prefix, int number)
{
    return fmt::format("{}{}", prefix, number);
}

} // namespace

std::uint32_t setStorageImageFormats(SpirvEditor& editor, const HlslCompileOptions& options)
{
    std::uint32_t workingFormatImages = 0;
    retypeStorageImages(editor, [&](int imageRegister, std::uint32_t current) {
        // Integer images (RWTexture2D<uint>, <int4>...) keep the integer
        // format the front end gave them, which GL needs for an integer
        // image and its atomics: every format the options name is a float one.
        if (isIntegerImageFormat(current))
            return current;
        // A format named for the register wins over the working format. Such an image stays out of
        // the mask, so a later change of working format leaves it alone.
        for (auto [registerNumber, format] : options.imageFormatsByRegister)
            if (registerNumber == imageRegister)
                return static_cast<std::uint32_t>(spirvImageFormat(format));
        // Only rgba32f gives way to the working format; an image declared r32f, say, keeps its
        // format.
        if (current != SpvImageFormatRgba32f)
            return current;
        // Register 5 sets bit 5, adding 32 to the mask. The range test keeps the shift within the
        // 32 bits.
        if (imageRegister >= 0 && imageRegister < 32)
            workingFormatImages |= 1u << imageRegister;
        return static_cast<std::uint32_t>(spirvImageFormat(options.imageFormat));
    });
    return workingFormatImages;
}

bool declareWorkingFormatImages(SpirvEditor& editor, std::uint32_t workingFormatImages, GpuFormat format)
{
    const auto wanted = static_cast<std::uint32_t>(spirvImageFormat(format));
    bool changed = false;
    retypeStorageImages(editor, [&](int imageRegister, std::uint32_t current) {
        // The range is tested before the shift, which C++ leaves undefined for negative counts and
        // for 32 or more.
        if (imageRegister < 0 || imageRegister >= 32 || !(workingFormatImages & (1u << imageRegister)) ||
            isIntegerImageFormat(current))
            return current;
        // Stays false when each chosen image already had the format; retypeStorageImages then
        // edits nothing, and the caller can keep what it built from the module.
        changed = changed || current != wanted;
        return wanted;
    });
    return changed;
}

// Every failure after the context exists leaves through fail(). By then result.bindings may
// already have entries, while result.glsl is assigned only at the very end.
bool translateToGlsl(const std::vector<std::uint32_t>& spirv, GpuShaderStage stage, HlslCompileResult& result)
{
    CrossContext cross;
    if (spvc_context_create(&cross.context) != SPVC_SUCCESS) {
        result.messages += "ERROR: spvc_context_create() failed.\n";
        return false;
    }
    // The callback is a plain C function pointer and cannot capture, so it receives the error
    // string through the user data pointer.
    spvc_context_set_error_callback(
        cross.context,
        [](void* userData, const char* error) {
            auto& errors = *static_cast<std::string*>(userData);
            errors += fmt::format("ERROR: SPIRV-Cross: {}\n", error);
        },
        &cross.errors);
    // Prefers the library's own text and names the failed call only when the callback reported
    // nothing.
    auto fail = [&](const char* call) {
        result.messages += cross.errors.empty() ? fmt::format("ERROR: {}() failed.\n", call) : cross.errors;
        return false;
    };

    spvc_parsed_ir ir = nullptr;
    spvc_compiler compiler = nullptr;
    if (spvc_context_parse_spirv(cross.context, spirv.data(), spirv.size(), &ir) != SPVC_SUCCESS)
        return fail("spvc_context_parse_spirv");
    // The compiler takes over the parsed module, so ir is not used after this call.
    if (spvc_context_create_compiler(cross.context, SPVC_BACKEND_GLSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP,
                                     &compiler) != SPVC_SUCCESS)
        return fail("spvc_context_create_compiler");

    spvc_compiler_options options = nullptr;
    if (spvc_compiler_create_compiler_options(compiler, &options) != SPVC_SUCCESS)
        return fail("spvc_compiler_create_compiler_options");
    // Without Vulkan semantics GLSL has no separate textures and samplers, which is why they are
    // combined below.
    spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, 450);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_VULKAN_SEMANTICS, SPVC_FALSE);
    if (spvc_compiler_install_compiler_options(compiler, options) != SPVC_SUCCESS)
        return fail("spvc_compiler_install_compiler_options");

    // Texture.Load and friends read without a sampler; GLSL needs one in the
    // combined sampler, so a dummy stands in.
    spvc_variable_id dummySampler = 0;
    // The dummy must exist before the combining call, which pairs it with textures fetched without
    // a sampler.
    if (spvc_compiler_build_dummy_sampler_for_combined_images(compiler, &dummySampler) != SPVC_SUCCESS ||
        spvc_compiler_build_combined_image_samplers(compiler) != SPVC_SUCCESS)
        return fail("spvc_compiler_build_combined_image_samplers");

    const spvc_combined_image_sampler* combined = nullptr;
    size_t combinedCount = 0;
    if (spvc_compiler_get_combined_image_samplers(compiler, &combined, &combinedCount) != SPVC_SUCCESS)
        return fail("spvc_compiler_get_combined_image_samplers");
    // Each combined sampler sits on its texture's unit (t register). A texture
    // read through a second sampler needs a unit of its own above the texture
    // registers: a unit of the register range may hold another register's
    // texture, left bound by an earlier pass for a later one.
    int nextExtraUnit = textureRegisterCount;
    // Extra units must also clear the highest register in use: if textureRegisterCount were 16 and
    // a texture sat on t20, they would start at 21.
    for (size_t i = 0; i < combinedCount; ++i)
        nextExtraUnit = std::max(
            nextExtraUnit,
            static_cast<int>(spvc_compiler_get_decoration(compiler, combined[i].image_id, SpvDecorationBinding)) + 1);
    std::set<int> usedUnits;
    for (size_t i = 0; i < combinedCount; ++i) {
        int textureRegister =
            static_cast<int>(spvc_compiler_get_decoration(compiler, combined[i].image_id, SpvDecorationBinding));
        bool hasSampler = combined[i].sampler_id != dummySampler;
        // -1 records that the texture is fetched without a sampler.
        int samplerRegister =
            hasSampler
                ? static_cast<int>(spvc_compiler_get_decoration(compiler, combined[i].sampler_id, SpvDecorationBinding))
                : -1;
        // The insert succeeds only for a register not seen yet. For t0 read through s0 and then
        // s1, the first pair takes unit 0 and the second takes nextExtraUnit; both report texture
        // register 0, so the same texture can be bound to both units.
        int unit = usedUnits.insert(textureRegister).second ? textureRegister : nextExtraUnit++;
        // t2 with s1 becomes hlsl_t2_s1, and t2 without a sampler hlsl_t2, so pairs sharing a
        // texture keep distinct names.
        std::string name = hasSampler ? fmt::format("hlsl_t{}_s{}", textureRegister, samplerRegister)
                                      : resourceName("hlsl_t", textureRegister);
        spvc_compiler_set_decoration(compiler, combined[i].combined_id, SpvDecorationBinding,
                                     static_cast<unsigned>(unit));
        spvc_compiler_set_name(compiler, combined[i].combined_id, name.c_str());
        // The byte size is 0 here, as for images and storage buffers; constant buffers alone
        // report one.
        result.bindings.push_back({HlslResourceBinding::Kind::Texture, textureRegister, samplerRegister, unit, 0, name,
                                   spvc_compiler_get_name(compiler, combined[i].image_id)});
    }

    spvc_resources resources = nullptr;
    if (spvc_compiler_create_shader_resources(compiler, &resources) != SPVC_SUCCESS)
        return fail("spvc_compiler_create_shader_resources");
    // Copies the array, which belongs to the library, into a vector; a type with no resources
    // gives an empty one.
    auto list = [&](spvc_resource_type type) {
        const spvc_reflected_resource* items = nullptr;
        size_t count = 0;
        spvc_resources_get_resource_list_for_type(resources, type, &items, &count);
        return std::vector<spvc_reflected_resource>(items, items + count);
    };

    // Constant buffers become "uniform vec4 hlsl_cb<b>[n]" holding the bytes in
    // HLSL packing.
    for (const auto& buffer : list(SPVC_RESOURCE_TYPE_UNIFORM_BUFFER)) {
        int bufferRegister = static_cast<int>(spvc_compiler_get_decoration(compiler, buffer.id, SpvDecorationBinding));
        std::string name = resourceName("hlsl_cb", bufferRegister);
        size_t size = 0;
        spvc_compiler_get_declared_struct_size(compiler, spvc_compiler_get_type_handle(compiler, buffer.base_type_id),
                                               &size);
        // The HLSL name must be read and copied before the renaming below, or the binding would
        // report the generated name twice.
        std::string hlslName = spvc_compiler_get_name(compiler, buffer.base_type_id);
        spvc_compiler_set_name(compiler, buffer.base_type_id, name.c_str());
        spvc_compiler_set_name(compiler, buffer.id, name.c_str());
        if (spvc_compiler_flatten_buffer_block(compiler, buffer.id) != SPVC_SUCCESS)
            return fail("spvc_compiler_flatten_buffer_block");
        // The size is rounded up to whole vec4s of 16 bytes: 20 declared bytes give (20 + 15) / 16
        // * 16 = 32, an array of two.
        result.bindings.push_back({HlslResourceBinding::Kind::ConstantBuffer, bufferRegister, -1, bufferRegister,
                                   (size + 15) / 16 * 16, name, hlslName});
    }
    for (const auto& image : list(SPVC_RESOURCE_TYPE_STORAGE_IMAGE)) {
        int imageRegister = static_cast<int>(spvc_compiler_get_decoration(compiler, image.id, SpvDecorationBinding));
        // The front end's automatic locations mean nothing for an image
        // uniform and could meet another uniform's location.
        spvc_compiler_unset_decoration(compiler, image.id, SpvDecorationLocation);
        // GL numbers image units apart from texture units, so u0 and t0 can both use 0.
        result.bindings.push_back(
            {HlslResourceBinding::Kind::Image, imageRegister, -1, imageRegister, 0, nameOf(image), nameOf(image)});
    }
    // Structured buffers share GL's one storage-buffer namespace: a read-only
    // one (t register) is moved above the read-write ones (u register).
    for (const auto& buffer : list(SPVC_RESOURCE_TYPE_STORAGE_BUFFER)) {
        int bufferRegister = static_cast<int>(spvc_compiler_get_decoration(compiler, buffer.id, SpvDecorationBinding));
        const SpvDecoration* decorations = nullptr;
        size_t decorationCount = 0;
        // NonWritable may sit on the block's members instead of the variable; this call takes both
        // into account.
        spvc_compiler_get_buffer_block_decorations(compiler, buffer.id, &decorations, &decorationCount);
        bool readOnly = std::find(decorations, decorations + decorationCount, SpvDecorationNonWritable) !=
                        decorations + decorationCount;
        // u3 keeps binding 3 while t3 moves to readOnlyStorageBufferBase + 3, so both can be bound
        // at once. The reported binding holds the register as well as the moved number.
        int binding = readOnly ? bufferRegister + readOnlyStorageBufferBase : bufferRegister;
        spvc_compiler_set_decoration(compiler, buffer.id, SpvDecorationBinding, static_cast<unsigned>(binding));
        result.bindings.push_back(
            {readOnly ? HlslResourceBinding::Kind::ReadOnlyStorageBuffer : HlslResourceBinding::Kind::StorageBuffer,
             bufferRegister, -1, binding, 0, nameOf(buffer), nameOf(buffer)});
    }

    if (stage == GpuShaderStage::Pixel) {
        // The device's upper-left clip origin already puts row 0 at the top:
        // gl_FragCoord must not be flipped a second time.
        spvc_compiler_unset_execution_mode(compiler, SpvExecutionModeOriginUpperLeft);
        // A second output (SV_Target1) beside SV_Target0 is the second source
        // of dual-source blending: location 0, index 1.
        auto outputs = list(SPVC_RESOURCE_TYPE_STAGE_OUTPUT);
        // A highest location of 0 is a single output and needs no change. Outputs 0 to 2 give 2
        // and remain separate render targets; exactly 1 selects dual-source blending.
        unsigned highest = 0;
        for (const auto& output : outputs)
            highest = std::max(highest, spvc_compiler_get_decoration(compiler, output.id, SpvDecorationLocation));
        if (highest == 1)
            for (const auto& output : outputs)
                if (spvc_compiler_get_decoration(compiler, output.id, SpvDecorationLocation) == 1) {
                    // Both outputs now have location 0, and the index alone tells them apart.
                    spvc_compiler_set_decoration(compiler, output.id, SpvDecorationLocation, 0);
                    spvc_compiler_set_decoration(compiler, output.id, SpvDecorationIndex, 1);
                }
    }

    const char* source = nullptr;
    if (spvc_compiler_compile(compiler, &source) != SPVC_SUCCESS || !source)
        return fail("spvc_compiler_compile");
    // The text belongs to the context, so it is copied before cross is destroyed.
    result.glsl = source;
    return true;
}

} // namespace Platform::Internal
