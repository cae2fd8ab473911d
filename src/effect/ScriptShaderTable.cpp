/*
 * Finds the shader blocks written as comments inside a script, compiles them and keeps the results
 * by block name for later lookup. The scan goes down the text line by line, reads a block's name
 * and body, compiles, stores and resumes on the line after the block. Exceptions from compiling
 * are not caught here, so blocks stored before a failing one remain and the rest are not reached.
 * Lookups return pointers to shaders the table owns.
 */
#include "effect/ScriptShaderTable.h"

#include "media/ComputeShader.h"
#include "media/PixelShader.h"
#include "system/Exception.h"

#include <utility>

namespace Effect {

namespace {

constexpr std::string_view kPixelWord = "--[[pixelshader";
constexpr std::string_view kComputeWord = "--[[computeshader";

bool isShaderNameControl(char c)
{
    // The cast lets the bytes of a UTF-8 name pass where char is signed; they would otherwise be
    // negative and end the name.
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
}

bool isShaderNameBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The position after the line break that ends the line holding at, or the
// end of the text. Lines end at CR, LF or CR LF.
std::size_t lineAfterShaderText(std::string_view text, std::size_t at)
{
    while (at < text.size() && text[at] != '\r' && text[at] != '\n')
        ++at;
    if (at < text.size() && text[at] == '\r')
        ++at;
    if (at < text.size() && text[at] == '\n')
        ++at;
    return at;
}

} // namespace

ScriptShaderTable::ScriptShaderTable() = default;

ScriptShaderTable::~ScriptShaderTable() = default;

void ScriptShaderTable::compileBlocks(std::string_view text, const std::string& folder, const std::string& scriptName)
{
    // Script images are work textures and frames: every image register is
    // typed in the working format, and includes stay in the script's folder.
    Media::ShaderCompileOptions choice;
    choice.workingFolderIncludes = false;
    choice.imagesInWorkingFormat = true;

    std::size_t line = 0;
    while (line < text.size()) {
        const std::string_view rest = text.substr(line);
        const bool pixel = rest.starts_with(kPixelWord);
        if (!pixel && !rest.starts_with(kComputeWord)) {
            line = lineAfterShaderText(text, line);
            continue;
        }
        const std::size_t wordEnd = line + (pixel ? kPixelWord : kComputeWord).size();
        std::size_t at = wordEnd < text.size() && text[wordEnd] == '@' ? wordEnd + 1 : line + 4;
        while (at < text.size() && isShaderNameBlank(text[at]))
            ++at;
        const std::size_t nameStart = at;
        while (at < text.size() && text[at] != ':' && !isShaderNameControl(text[at]))
            ++at;
        std::size_t nameEnd = at;
        while (nameEnd > nameStart && isShaderNameBlank(text[nameEnd - 1]))
            --nameEnd;
        const std::string name(text.substr(nameStart, nameEnd - nameStart));
        if (at < text.size() && text[at] == ':')
            ++at;
        // The first "]]" closes the block, so a body cannot contain one, for example in nested
        // indexing. An unclosed or empty block ends the whole scan.
        const std::size_t close = text.find("]]", at);
        if (close == std::string_view::npos || close == at)
            return;
        const std::string body(text.substr(at, close - at));

        // Checked only once a full block is found, so a script without shaders needs no device.
        if (!Media::Direct3DService::current())
            throw System::makeException("Effect::ScriptShaderTable::compileBlocks", "no GPU device.", nullptr);
        const std::string sourceName = folder + "/" + scriptName + "." + name;
        std::unique_ptr<Media::ShaderBase> shader;
        if (pixel) {
            auto made = std::make_unique<Media::PixelShader>();
            made->compile(sourceName.c_str(), body.c_str(), name.c_str(), choice);
            shader = std::move(made);
        } else {
            auto made = std::make_unique<Media::ComputeShader>();
            made->compile(sourceName.c_str(), body.c_str(), name.c_str(), choice);
            shader = std::move(made);
        }
        // The first block of a name keeps it.
        shaders_.try_emplace(name, std::move(shader));
        line = lineAfterShaderText(text, close);
    }
}

Media::PixelShader* ScriptShaderTable::findPixelShader(const std::string& name) const
{
    const auto found = shaders_.find(name);
    // Both kinds share one map: if a compute block takes a name first, a pixel block of that name
    // is not kept and the cast gives null here.
    return found == shaders_.end() ? nullptr : dynamic_cast<Media::PixelShader*>(found->second.get());
}

Media::ComputeShader* ScriptShaderTable::findComputeShader(const std::string& name) const
{
    const auto found = shaders_.find(name);
    return found == shaders_.end() ? nullptr : dynamic_cast<Media::ComputeShader*>(found->second.get());
}

} // namespace Effect
