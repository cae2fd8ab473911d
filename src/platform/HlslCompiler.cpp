/*
 * Compiles HLSL to SPIR-V and GLSL through glslang, and packs both into one block of bytes that
 * can be unpacked, reflected and adapted later. Compilation runs in a fixed order: parse, link,
 * emit SPIR-V, mend remainders, optimise, edit the module, translate to GLSL, then pack.
 * Working-format images found during the edits travel in the packed header, so that the GLSL can
 * later be regenerated for another format from the stored SPIR-V. Compile failures come back as
 * text in the result, whereas the unpacking, reflection and retyping functions throw. The
 * functions share no state except glslang's one-time process initialisation.
 */
#include "platform/HlslCompiler.h"

#include "platform/GlslTranslation.h"
#include "platform/SpirvConstantBuffers.h"
#include "platform/SpirvEditor.h"
#include "platform/SpirvInputSignature.h"

// SpvTools.h declares the optimizer entry points only when glslang was built
// with SPIRV-Tools, which the system package is.
#define ENABLE_OPT 1
// The system glslang is built with its HLSL front end.
#define ENABLE_HLSL 1
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <glslang/SPIRV/SpvTools.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <stdexcept>

namespace Platform {

using namespace Internal;

namespace {

// ---------------------------------------------------------------------------
// Front end (glslang)

void initializeGlslangOnce()
{
    // Compiles may start on several threads at once: call_once lets one of them initialise glslang
    // and holds the others until it has finished.
    static std::once_flag once;
    std::call_once(once, [] { glslang::InitializeProcess(); });
}

EShLanguage glslangStage(GpuShaderStage stage)
{
    switch (stage) {
    case GpuShaderStage::Vertex:
        return EShLangVertex;
    case GpuShaderStage::Pixel:
        return EShLangFragment;
    case GpuShaderStage::Compute:
        return EShLangCompute;
    }
    // Reached only by a value outside the three enumerators, since each case above returns.
    return EShLangFragment;
}

// Resolves #include "name" against the including file's folder, then the
// include folders of the options; #include <name> against the folders only.
class FileIncluder : public glslang::TShader::Includer {
public:
    // Both vectors are held by reference and must outlive the includer; compile passes the
    // options' folders and the result's own list, which is filled as files are opened.
    FileIncluder(const std::vector<std::string>& directories, std::vector<std::string>& included)
        : directories_(directories), included_(included)
    {
    }

    IncludeResult* includeLocal(const char* headerName, const char* includerName, size_t depth) override
    {
        // With includer "fx/blur.hlsl" and header "common.hlsl", "fx/common.hlsl" is tried first.
        // A source name without a folder has an empty parent path and goes straight to the include
        // folders. Headers that were themselves included carry the path they were opened by, so
        // their own includes resolve beside them.
        if (includerName && *includerName) {
            auto folder = std::filesystem::path(includerName).parent_path();
            if (!folder.empty())
                if (auto* result = open(folder / headerName))
                    return result;
        }
        return includeSystem(headerName, includerName, depth);
    }

    IncludeResult* includeSystem(const char* headerName, const char*, size_t) override
    {
        // The order of the folders matters: the first one that holds the header wins.
        for (const auto& directory : directories_)
            if (auto* result = open(std::filesystem::path(directory) / headerName))
                return result;
        // A null result tells glslang that the header was not found, which it reports as a parse
        // error.
        return nullptr;
    }

    void releaseInclude(IncludeResult* result) override
    {
        // A null result, the answer for a header not found, is accepted here. The cast must name
        // the type that open allocates, because userData has lost it.
        if (result) {
            delete static_cast<std::string*>(result->userData);
            delete result;
        }
    }

private:
    IncludeResult* open(const std::filesystem::path& path)
    {
        std::ifstream file(path, std::ios::binary);
        if (!file)
            return nullptr;
        // IncludeResult only points at the text, so the string lives on the heap and rides along
        // as userData until releaseInclude deletes it.
        auto* text = new std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        // Recorded per successful opening, so a header included twice is listed twice.
        included_.push_back(path.generic_string());
        return new IncludeResult(path.generic_string(), text->data(), text->size(), text);
    }

    const std::vector<std::string>& directories_;
    std::vector<std::string>& included_;
};

void appendMessages(std::string& messages, std::string_view text)
{
    // Keep the log's own lines, drop blank ones.
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        // A last line without a newline ends at the end of the text; start then passes the size
        // and the loop stops.
        if (end == std::string_view::npos)
            end = text.size();
        auto line = text.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.remove_suffix(1);
        if (!line.empty()) {
            messages.append(line);
            messages.push_back('\n');
        }
        start = end + 1;
    }
}

bool containsWarning(std::string_view log)
{
    return log.find("WARNING:") != std::string_view::npos;
}

// HLSL's integer % and fmod truncate toward zero (the result has the sign of
// the dividend); the front end emits the flooring OpSMod/OpFMod, which GLSL
// turns into mod(), giving -9 % 4 = 3. The truncating OpSRem/OpFRem have the
// same operands. Done before the optimizer, so that constant folding already
// uses the HLSL meaning.
void useTruncatingRemainders(std::vector<std::uint32_t>& words)
{
    // The five words of the SPIR-V module header are skipped. Each instruction then begins with a
    // word holding its length in words in the high half and its opcode in the low half.
    for (std::size_t at = 5; at < words.size();) {
        std::uint32_t count = words[at] >> 16;
        std::uint32_t opcode = words[at] & 0xFFFF;
        // A length of 0 would keep the loop on the same word forever.
        if (count == 0)
            break;
        // Only the opcode half changes; length and operands stay, so nothing in the module moves.
        // With OpSRem, -9 % 4 gives -1.
        if (opcode == SpvOpSMod)
            words[at] = count << 16 | SpvOpSRem;
        else if (opcode == SpvOpFMod)
            words[at] = count << 16 | SpvOpFRem;
        at += count;
    }
}

// Names of the constant buffers whose members the HLSL places itself with
// packoffset; their offsets stay as written.
std::set<std::string> packoffsetBlocks(const glslang::TIntermediate& intermediate)
{
    // A set, because a block is inserted once for every member with an offset; one such member is
    // enough to exempt the whole block.
    std::set<std::string> names;
    auto* root = intermediate.getTreeRoot() ? intermediate.getTreeRoot()->getAsAggregate() : nullptr;
    if (!root)
        return names;
    for (auto* node : root->getSequence()) {
        auto* objects = node->getAsAggregate();
        // The linker-objects aggregate under the root lists the shader's global symbols, so the
        // function bodies need no walk.
        if (!objects || objects->getOp() != glslang::EOpLinkerObjects)
            continue;
        for (auto* object : objects->getSequence()) {
            auto* symbol = object->getAsSymbolNode();
            if (!symbol || symbol->getType().getBasicType() != glslang::EbtBlock || !symbol->getType().getStruct())
                continue;
            for (const auto& member : *symbol->getType().getStruct())
                if (member.type->getQualifier().hasOffset())
                    names.insert(symbol->getType().getTypeName().c_str());
        }
    }
    return names;
}

// Layout of the packed code: five header words (magic, stage, SPIR-V words,
// GLSL bytes, the working-format images), the SPIR-V, then the GLSL with a
// terminating NUL, padded to whole words.
constexpr std::uint32_t codeMagic = 0x32435356; // "VSC2"
// Must match the words packCode fills and unpackCode reads; the SPIR-V starts right after them.
constexpr std::size_t codeHeaderWords = 5;

} // namespace

// Returns early on a parse, link or translation failure with the messages gathered so far;
// succeeded is set to true only after the code has been packed.
HlslCompileResult HlslCompiler::compile(std::string_view source, std::string_view entryPoint, GpuShaderStage stage,
                                        const HlslCompileOptions& options)
{
    HlslCompileResult result;
    try {
        initializeGlslangOnce();
        const EShLanguage language = glslangStage(stage);
        const auto messages = static_cast<EShMessages>(EShMsgSpvRules | EShMsgReadHlsl | EShMsgHlslLegalization);

        glslang::TShader shader(language);
        // The view need not end in a NUL, so its length is passed along. The shader keeps pointers
        // to text, length and name, which therefore must live until parsing is done.
        const char* text = source.data();
        const int length = static_cast<int>(source.size());
        const char* name = options.sourceName.c_str();
        shader.setStringsWithLengthsAndNames(&text, &length, &name, 1);
        // setEntryPoint takes a C string, and a view gives no terminating NUL; the copy supplies
        // one.
        const std::string entry(entryPoint);
        shader.setEntryPoint(entry.c_str());
        shader.setEnvInput(glslang::EShSourceHlsl, language, glslang::EShClientOpenGL, 450);
        shader.setEnvClient(glslang::EShClientOpenGL, glslang::EShTargetOpenGL_450);
        shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
        // Keeps the HLSL semantics in the SPIR-V for reflection of inputs.
        shader.setEnvTargetHlslFunctionality1();
        // Registers map to bindings of their own GL namespace with the same
        // number: t → texture unit, s → sampler, b → constant buffer, u → image unit.
        shader.setHlslIoMapping(true);
        shader.setAutoMapBindings(true);
        shader.setAutoMapLocations(true);

        FileIncluder includer(options.includeDirectories, result.includedFiles);
        bool parsed = shader.parse(GetDefaultResources(), 100, false, messages, includer);
        // The log is copied before the outcome is tested, so a failed parse still returns its
        // errors.
        appendMessages(result.messages, shader.getInfoLog());
        result.hasWarnings = containsWarning(shader.getInfoLog());
        if (!parsed)
            return result;

        glslang::TProgram program;
        program.addShader(&shader);
        // mapIO assigns the automatic bindings and locations, and runs only when linking
        // succeeded.
        bool linked = program.link(messages) && program.mapIO();
        appendMessages(result.messages, program.getInfoLog());
        result.hasWarnings = result.hasWarnings || containsWarning(program.getInfoLog());
        // The front end only warns about a missing entry point; D3D fails.
        if (!program.getIntermediate(language) || program.getIntermediate(language)->getNumEntryPoints() == 0) {
            result.messages += fmt::format("ERROR: {}: entry point '{}' not found\n", options.sourceName, entry);
            return result;
        }
        // Tested after the entry point, so that a missing one is named even when linking failed
        // too.
        if (!linked) {
            // A generic error is added only when the logs hold none, so a failed link always
            // leaves an ERROR line.
            if (result.messages.find("ERROR") == std::string::npos)
                result.messages += fmt::format("ERROR: {}: linking failed\n", options.sourceName);
            return result;
        }

        // SPIR-V without the optimizer first, so that the remainders are
        // mended before constant folding; then the same legalisation and
        // optimisation passes the optimizer would have run.
        glslang::TIntermediate& intermediate = *program.getIntermediate(language);
        spv::SpvBuildLogger logger;
        glslang::SpvOptions spvOptions;
        spvOptions.disableOptimizer = true;
        glslang::GlslangToSpv(intermediate, result.spirv, &logger, &spvOptions);
        // Read before the optimiser runs, as it can remove inputs the shader does not use;
        // restoreInputSignature gets this list afterwards.
        const auto declaredInputs = signatureInputs(SpirvEditor(result.spirv));
        useTruncatingRemainders(result.spirv);
        spvOptions.disableOptimizer = false;
        glslang::SpirvToolsTransform(intermediate, result.spirv, &logger, &spvOptions);
        appendMessages(result.messages, logger.getAllMessages());

        const auto placedBlocks = packoffsetBlocks(intermediate);
        {
            // The edits work on one parsed module, after optimisation, and go back into
            // result.spirv together through assemble.
            SpirvEditor editor(result.spirv);
            result.workingFormatImages = setStorageImageFormats(editor, options);
            bindGlobalsAtRegister0(editor);
            layOutConstantBuffers(editor, placedBlocks);
            makeConstantBuffersFlattenable(editor);
            if (stage != GpuShaderStage::Compute)
                restoreInputSignature(editor, declaredInputs, stage);
            result.spirv = editor.assemble();
        }

        if (!translateToGlsl(result.spirv, stage, result))
            return result;
        // Reflected from the edited module, so the inputs describe the same SPIR-V that is packed.
        result.inputs = reflect(result.spirv).inputs;
        result.code = packCode(stage, result.spirv, result.glsl, result.workingFormatImages);
        result.succeeded = true;
    } catch (const std::exception& error) {
        // Exceptions from any step above become an ERROR line after the messages already
        // collected, so the caller has one way to learn of a failure.
        result.messages += fmt::format("ERROR: {}: {}\n", options.sourceName, error.what());
        result.succeeded = false;
    }
    return result;
}

HlslReflection HlslCompiler::reflect(std::span<const std::uint32_t> spirv)
{
    try {
        SpirvEditor editor(std::vector<std::uint32_t>(spirv.begin(), spirv.end()));
        std::size_t entry = entryPointIndex(editor);
        // entryPointIndex answers with the instruction count when there is no entry point, so this
        // must be tested before the index is used.
        if (entry == editor.instructions().size())
            throw std::invalid_argument("the SPIR-V module has no entry point");
        HlslReflection reflection;
        // The first operand of OpEntryPoint is its execution model.
        reflection.stage = stageOfExecutionModel(editor.instructions()[entry].operands[0]);
        for (const auto& input : signatureInputs(editor))
            reflection.inputs.push_back(stageInputOf(input));
        reflection.constantBuffers = constantBuffersOf(editor);
        return reflection;
    } catch (const std::invalid_argument&) {
        // Passed on unchanged so that its message is not wrapped again; other exceptions become
        // the same type below, leaving callers one type to catch.
        throw;
    } catch (const std::exception& error) {
        throw std::invalid_argument(fmt::format("unreadable SPIR-V: {}", error.what()));
    }
}

std::vector<std::uint8_t> HlslCompiler::packCode(GpuShaderStage stage, std::span<const std::uint32_t> spirv,
                                                 std::string_view glsl, std::uint32_t workingFormatImages)
{
    // 7 bytes take 2 words, the last byte being the NUL; 8 bytes take 3, as the NUL needs a word
    // of its own.
    const std::size_t glslWords = glsl.size() / 4 + 1; // room for the NUL
    // Filled with zeros, which supplies the NUL and the padding after the GLSL.
    std::vector<std::uint32_t> words(codeHeaderWords + spirv.size() + glslWords, 0);
    words[0] = codeMagic;
    words[1] = static_cast<std::uint32_t>(stage);
    words[2] = static_cast<std::uint32_t>(spirv.size());
    words[3] = static_cast<std::uint32_t>(glsl.size());
    words[4] = workingFormatImages;
    std::copy(spirv.begin(), spirv.end(), words.begin() + codeHeaderWords);
    std::vector<std::uint8_t> bytes(words.size() * 4);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    std::memcpy(bytes.data() + (codeHeaderWords + spirv.size()) * 4, glsl.data(), glsl.size());
    return bytes;
}

HlslShaderCode HlslCompiler::unpackCode(const void* code, std::size_t size)
{
    if (!code || size < codeHeaderWords * 4 || size % 4 != 0)
        throw std::invalid_argument("not compiled shader code");
    std::uint32_t header[codeHeaderWords];
    // Copied out rather than read through a cast pointer, since the caller's bytes need not be
    // aligned for 32-bit words.
    std::memcpy(header, code, sizeof header);
    const std::size_t words = size / 4;
    // The order of the tests matters: the SPIR-V length is bounded first, so the last subtraction
    // cannot wrap. With 40 bytes there are 10 words, 5 after the header; 3 words of SPIR-V leave
    // 2, so 7 bytes of GLSL pass (7 / 4 + 1 = 2) and 8 are refused.
    if (header[0] != codeMagic || header[1] > static_cast<std::uint32_t>(GpuShaderStage::Compute) ||
        header[2] > words - codeHeaderWords || header[3] / 4 + 1 > words - codeHeaderWords - header[2])
        throw std::invalid_argument("not compiled shader code");
    const auto* bytes = static_cast<const char*>(code);
    HlslShaderCode result;
    result.stage = static_cast<GpuShaderStage>(header[1]);
    result.workingFormatImages = header[4];
    result.spirv.resize(header[2]);
    std::memcpy(result.spirv.data(), bytes + codeHeaderWords * 4, result.spirv.size() * 4);
    const char* glsl = bytes + (codeHeaderWords + header[2]) * 4;
    // The length test above leaves room for the NUL, so this index lies inside the block.
    if (glsl[header[3]] != '\0')
        throw std::invalid_argument("not compiled shader code");
    result.glsl.assign(glsl, header[3]);
    return result;
}

std::string HlslCompiler::glslForWorkingFormat(const HlslShaderCode& code, GpuFormat workingFormat)
{
    // Without working-format images the stored GLSL fits every format, and the SPIR-V need not be
    // parsed.
    if (code.workingFormatImages == 0)
        return code.glsl;
    SpirvEditor editor(code.spirv);
    if (!declareWorkingFormatImages(editor, code.workingFormatImages, workingFormat))
        return code.glsl;
    // The same translation the code's own GLSL came from, on the retyped module.
    HlslCompileResult translated;
    // Unlike compile, a failed translation throws here, with the translator's messages as the
    // text.
    if (!translateToGlsl(editor.assemble(), code.stage, translated))
        throw std::runtime_error(translated.messages);
    return translated.glsl;
}

std::optional<std::string> HlslCompiler::glslWithFixedConstants(std::string_view glsl, int bufferRegister,
                                                                std::span<const std::byte> bytes)
{
    // The declaration begins its line, after any layout qualifier.
    const std::string declaration = fmt::format("uniform vec4 hlsl_cb{}[", bufferRegister);
    // The opening bracket belongs to the search text, so register 1 does not match hlsl_cb10.
    std::size_t at = glsl.find(declaration);
    std::size_t lineStart = 0;
    for (; at != std::string_view::npos; at = glsl.find(declaration, at + 1)) {
        const std::size_t newline = glsl.rfind('\n', at);
        lineStart = newline == std::string_view::npos ? 0 : newline + 1;
        // Only an empty prefix or a layout qualifier marks the declaration; a match after other
        // text on its line is passed over and the search goes on.
        const std::string_view before = glsl.substr(lineStart, at - lineStart);
        if (before.empty() || (before.starts_with("layout(") && before.ends_with(") ")))
            break;
    }
    if (at == std::string_view::npos)
        return std::nullopt;
    const std::size_t countStart = at + declaration.size();
    const std::size_t countEnd = glsl.find("];", countStart);
    if (countEnd == std::string_view::npos)
        return std::nullopt;
    const std::string_view count = glsl.substr(countStart, countEnd - countStart);
    // Only one to four decimal digits are accepted, so stoul can neither fail nor overflow.
    if (count.empty() || count.size() > 4 || count.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    const std::size_t vectors = std::stoul(std::string(count));

    // Each value by its bits: exact for every float, and for the integers a
    // shader reads from the same words.
    std::string values;
    for (std::size_t index = 0; index < vectors * 4; ++index) {
        std::uint32_t word = 0;
        // Words not wholly inside bytes stay 0: with 6 bytes the first word is read and the rest
        // of the array is zero.
        if ((index + 1) * sizeof word <= bytes.size())
            std::memcpy(&word, bytes.data() + index * sizeof word, sizeof word);
        // Every fourth word opens a new uvec4 and the one before it closes the last. A first
        // vector of (1, 0, 0, 0) begins uintBitsToFloat(uvec4(0x3F800000u, 0x00000000u.
        values += fmt::format("{}0x{:08X}u{}",
                              index % 4 != 0 ? ", "
                              : index == 0   ? "uintBitsToFloat(uvec4("
                                             : ", uintBitsToFloat(uvec4(",
                              word, index % 4 == 3 ? "))" : "");
    }
    // Cutting at the start of the line drops the layout qualifier too, which GLSL does not allow
    // on a const array.
    std::string result(glsl.substr(0, lineStart));
    result += fmt::format("const vec4 hlsl_cb{}[{}] = vec4[{}]({});", bufferRegister, count, count, values);
    // Skips the two characters of "];", as the new text brings its own semicolon; the line break
    // stays, so later lines keep their numbers.
    result += glsl.substr(countEnd + 2);
    return result;
}

} // namespace Platform
