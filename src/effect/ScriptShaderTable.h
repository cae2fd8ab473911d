#pragma once

// The pixel and compute shaders a script carries in its text, compiled at
// run time and kept with the script's definition (ScriptDefinition), so
// every effect of the script shares them.
//
// A shader block is a comment block whose first line begins with
// "--[[pixelshader" or "--[[computeshader". "@name" right after the word
// names the block; without it the name starts after "--[[", so
// "--[[pixelshader:" is named "pixelshader". The name ends at the first ":"
// or control character (blanks around it dropped); one ":" after it is
// skipped, and the body runs from there to the first "]]". The block's name
// is also its entry function.

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Media {
class ComputeShader;
class PixelShader;
class ShaderBase;
} // namespace Media

namespace Effect {

class ScriptShaderTable {
public:
    ScriptShaderTable();
    ~ScriptShaderTable();
    ScriptShaderTable(const ScriptShaderTable&) = delete;
    ScriptShaderTable& operator=(const ScriptShaderTable&) = delete;

    // Compiles the blocks of text one after the other into the table, each
    // as a pixel or compute shader whose source name is
    // "<folder>/<scriptName>.<block name>" (UTF-8): an #include resolves
    // against the script's folder only. The scan ends, with nothing more
    // compiled, at a block without "]]", at an empty body, and at the first
    // exception (above all a failed compile), which it lets pass; what was
    // compiled before stays. Of two blocks with one name the first is kept.
    void compileBlocks(std::string_view text, const std::string& folder, const std::string& scriptName);

    // The shader of that name and kind; null for a missing name or the
    // other kind.
    Media::PixelShader* findPixelShader(const std::string& name) const;
    Media::ComputeShader* findComputeShader(const std::string& name) const;

private:
    std::unordered_map<std::string, std::unique_ptr<Media::ShaderBase>> shaders_;
};

} // namespace Effect
