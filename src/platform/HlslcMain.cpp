// vomira2-hlslc: compiles one built-in HLSL shader at build time into a C++
// source that defines Shader::Code::<name>, a Shader::BuiltInShader holding the
// shader's compiled code (HlslCompiler::packCode: its SPIR-V, which carries the
// input signature and constant buffers, the GLSL the device runs, and which
// images are in the working format, so that they can be made for another).
//
// An --image-format fixes the format of one image; float4 images without one
// are in the working format.
//
//   vomira2-hlslc --name <name> --stage vertex|pixel|compute --entry <function>
//                 [-I <folder>]... [--image-format <u register>=rgba16f|rgba8|r32f|rgba32f]...
//                 [--depfile <file>] --output <file.cpp> <input.hlsl>
//
// Any error or warning fails the build: the built-in shaders compile clean.

#include "platform/HlslCompiler.h"

#include <fmt/format.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Platform::GpuFormat;
using Platform::GpuShaderStage;

struct Arguments {
    std::string name;
    std::optional<GpuShaderStage> stage;
    std::string entry;
    std::string input;
    std::string output;
    std::string depfile;
    Platform::HlslCompileOptions options;
};

std::optional<GpuShaderStage> parseStage(std::string_view text)
{
    if (text == "vertex")
        return GpuShaderStage::Vertex;
    if (text == "pixel")
        return GpuShaderStage::Pixel;
    if (text == "compute")
        return GpuShaderStage::Compute;
    return std::nullopt;
}

std::optional<GpuFormat> parseFormat(std::string_view text)
{
    if (text == "rgba16f")
        return GpuFormat::Rgba16F;
    if (text == "rgba8")
        return GpuFormat::Rgba8;
    if (text == "r32f")
        return GpuFormat::R32F;
    if (text == "rgba32f")
        return GpuFormat::Rgba32F;
    return std::nullopt;
}

const char* stageName(GpuShaderStage stage)
{
    switch (stage) {
    case GpuShaderStage::Vertex:
        return "Vertex";
    case GpuShaderStage::Pixel:
        return "Pixel";
    case GpuShaderStage::Compute:
        return "Compute";
    }
    return "Pixel";
}

bool parseArguments(int argc, char** argv, Arguments& arguments)
{
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc)
                return std::nullopt;
            return std::string(argv[++i]);
        };
        if (argument == "--name") {
            auto v = value();
            if (!v)
                return false;
            arguments.name = *v;
        } else if (argument == "--stage") {
            auto v = value();
            if (!v || !(arguments.stage = parseStage(*v)))
                return false;
        } else if (argument == "--entry") {
            auto v = value();
            if (!v)
                return false;
            arguments.entry = *v;
        } else if (argument == "-I") {
            auto v = value();
            if (!v)
                return false;
            arguments.options.includeDirectories.push_back(*v);
        } else if (argument == "--image-format") {
            auto v = value();
            if (!v)
                return false;
            auto equals = v->find('=');
            int imageRegister = -1;
            if (equals == std::string::npos)
                return false;
            auto [end, error] = std::from_chars(v->data(), v->data() + equals, imageRegister);
            auto format = parseFormat(std::string_view(*v).substr(equals + 1));
            if (error != std::errc() || end != v->data() + equals || !format)
                return false;
            arguments.options.imageFormatsByRegister.emplace_back(imageRegister, *format);
        } else if (argument == "--output") {
            auto v = value();
            if (!v)
                return false;
            arguments.output = *v;
        } else if (argument == "--depfile") {
            auto v = value();
            if (!v)
                return false;
            arguments.depfile = *v;
        } else if (!argument.empty() && argument[0] != '-' && arguments.input.empty()) {
            arguments.input = argument;
        } else {
            return false;
        }
    }
    return !arguments.name.empty() && arguments.stage && !arguments.entry.empty() && !arguments.input.empty() &&
           !arguments.output.empty();
}

bool writeFile(const std::string& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    return static_cast<bool>(file);
}

// A make-style rule, for Ninja to rebuild the shader when an include changes.
std::string escapeDepfilePath(const std::string& path)
{
    std::string out;
    for (char c : path) {
        if (c == ' ' || c == '#' || c == '\\')
            out += '\\';
        if (c == '$')
            out += '$';
        out += c;
    }
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    Arguments arguments;
    if (!parseArguments(argc, argv, arguments)) {
        std::fputs(
            "usage: vomira2-hlslc --name <name> --stage vertex|pixel|compute --entry <function>\n"
            "                     [-I <folder>]... [--image-format <register>=rgba16f|rgba8|r32f|rgba32f]...\n"
            "                     [--depfile <file>] --output <file.cpp> <input.hlsl>\n",
            stderr);
        return 2;
    }

    std::ifstream file(arguments.input, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "vomira2-hlslc: cannot read %s\n", arguments.input.c_str());
        return 1;
    }
    std::string source{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    arguments.options.sourceName = arguments.input;

    auto result = Platform::HlslCompiler::compile(source, arguments.entry, *arguments.stage, arguments.options);
    if (!result.messages.empty())
        std::fputs(result.messages.c_str(), stderr);
    if (!result.succeeded || result.hasWarnings) {
        std::fprintf(stderr, "vomira2-hlslc: %s: %s\n", arguments.input.c_str(),
                     result.succeeded ? "warnings are errors for built-in shaders" : "compilation failed");
        return 1;
    }

    // The code as 32-bit words (packCode makes whole words), eight per line.
    const auto& bytes = result.code;
    std::string words;
    for (std::size_t at = 0; at < bytes.size(); at += 4) {
        std::uint32_t word = 0;
        std::memcpy(&word, bytes.data() + at, 4);
        words += fmt::format("{}0x{:08x},", at % 32 == 0 ? (at == 0 ? "    " : "\n    ") : " ", word);
    }

    // The words array is named after the shader so that generated sources
    // compiled together in one unit do not clash.
    auto fileName = std::filesystem::path(arguments.input).filename().string();
    std::string code = fmt::format(
        "// Generated by vomira2-hlslc from {file}; do not edit.\n"
        "#include \"shader/BuiltInShader.h\"\n"
        "\n"
        "namespace Shader::Code {{\n"
        "namespace {{\n"
        "\n"
        "const std::uint32_t {name}Words[] = {{\n"
        "{words}\n"
        "}};\n"
        "\n"
        "}}  // namespace\n"
        "\n"
        "extern const BuiltInShader {name};\n"
        "const BuiltInShader {name}{{\"{name}\", Platform::GpuShaderStage::{stage},\n"
        "    {name}Words, sizeof {name}Words}};\n"
        "\n"
        "}}  // namespace Shader::Code\n",
        fmt::arg("file", fileName), fmt::arg("name", arguments.name), fmt::arg("stage", stageName(*arguments.stage)),
        fmt::arg("words", words));
    if (!writeFile(arguments.output, code)) {
        std::fprintf(stderr, "vomira2-hlslc: cannot write %s\n", arguments.output.c_str());
        return 1;
    }

    if (!arguments.depfile.empty()) {
        std::string rule = escapeDepfilePath(arguments.output) + ":";
        rule += " " + escapeDepfilePath(std::filesystem::absolute(arguments.input).string());
        for (const auto& included : result.includedFiles)
            rule += " " + escapeDepfilePath(std::filesystem::absolute(included).string());
        if (!writeFile(arguments.depfile, rule + "\n")) {
            std::fprintf(stderr, "vomira2-hlslc: cannot write %s\n", arguments.depfile.c_str());
            return 1;
        }
    }
    return 0;
}
