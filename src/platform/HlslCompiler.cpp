#include "platform/HlslCompiler.h"

// SpvTools.h declares the optimizer entry points only when glslang was built
// with SPIRV-Tools, which the system package is.
#define ENABLE_OPT 1
// The system glslang is built with its HLSL front end.
#define ENABLE_HLSL 1
#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <glslang/SPIRV/SpvTools.h>
#include <spirv_cross/spirv_cross_c.h>

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>

namespace Platform {
namespace {

// ---------------------------------------------------------------------------
// Front end (glslang)

void initializeGlslangOnce() {
    static std::once_flag once;
    std::call_once(once, [] { glslang::InitializeProcess(); });
}

EShLanguage glslangStage(GpuShaderStage stage) {
    switch (stage) {
    case GpuShaderStage::Vertex: return EShLangVertex;
    case GpuShaderStage::Pixel: return EShLangFragment;
    case GpuShaderStage::Compute: return EShLangCompute;
    }
    return EShLangFragment;
}

// Resolves #include "name" against the including file's folder, then the
// include folders of the options; #include <name> against the folders only.
class FileIncluder : public glslang::TShader::Includer {
public:
    FileIncluder(const std::vector<std::string>& directories, std::vector<std::string>& included)
        : directories_(directories), included_(included) {}

    IncludeResult* includeLocal(const char* headerName, const char* includerName,
                                size_t depth) override {
        if (includerName && *includerName) {
            auto folder = std::filesystem::path(includerName).parent_path();
            if (!folder.empty())
                if (auto* result = open(folder / headerName))
                    return result;
        }
        return includeSystem(headerName, includerName, depth);
    }

    IncludeResult* includeSystem(const char* headerName, const char*, size_t) override {
        for (const auto& directory : directories_)
            if (auto* result = open(std::filesystem::path(directory) / headerName))
                return result;
        return nullptr;
    }

    void releaseInclude(IncludeResult* result) override {
        if (result) {
            delete static_cast<std::string*>(result->userData);
            delete result;
        }
    }

private:
    IncludeResult* open(const std::filesystem::path& path) {
        std::ifstream file(path, std::ios::binary);
        if (!file)
            return nullptr;
        auto* text = new std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        included_.push_back(path.generic_string());
        return new IncludeResult(path.generic_string(), text->data(), text->size(), text);
    }

    const std::vector<std::string>& directories_;
    std::vector<std::string>& included_;
};

void appendMessages(std::string& messages, std::string_view text) {
    // Keep the log's own lines, drop blank ones.
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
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

bool containsWarning(std::string_view log) {
    return log.find("WARNING:") != std::string_view::npos;
}

// ---------------------------------------------------------------------------
// SPIR-V editing. The module is kept as a list of instructions; edits add
// names, decorations and global declarations, move global variables behind
// the types they now use, and rewrite function bodies.

constexpr std::uint32_t spirvMagic = 0x07230203;

struct SpirvInstruction {
    std::uint32_t opcode = 0;
    std::vector<std::uint32_t> operands;  // the words after the first
};

bool isTypeDeclaration(std::uint32_t opcode) {
    return opcode >= SpvOpTypeVoid && opcode <= SpvOpTypeForwardPointer;
}

bool isConstantDeclaration(std::uint32_t opcode) {
    return (opcode >= SpvOpConstantTrue && opcode <= SpvOpSpecConstantOp) || opcode == SpvOpVariable ||
           opcode == SpvOpUndef;
}

bool isAnnotation(std::uint32_t opcode) {
    return (opcode >= SpvOpDecorate && opcode <= SpvOpGroupMemberDecorate) || opcode == SpvOpDecorateId ||
           opcode == SpvOpDecorateString || opcode == SpvOpMemberDecorateString;
}

bool isDebugName(std::uint32_t opcode) {
    return opcode == SpvOpName || opcode == SpvOpMemberName;
}

// A literal string operand: bytes in little-endian words up to a NUL byte.
std::string literalString(const std::vector<std::uint32_t>& operands, std::size_t& at) {
    std::string text;
    for (; at < operands.size(); ++at) {
        for (int shift = 0; shift < 32; shift += 8) {
            char c = static_cast<char>((operands[at] >> shift) & 0xFF);
            if (c == '\0') {
                ++at;
                return text;
            }
            text += c;
        }
    }
    return text;
}

// The operand words of a literal string: bytes in little-endian words, NUL
// terminated, padded with zeros.
std::vector<std::uint32_t> literalWords(std::string_view text) {
    std::vector<std::uint32_t> words(text.size() / 4 + 1, 0);
    for (std::size_t i = 0; i < text.size(); ++i)
        words[i / 4] |= static_cast<std::uint32_t>(static_cast<unsigned char>(text[i])) << (8 * (i % 4));
    return words;
}

class SpirvEditor {
public:
    explicit SpirvEditor(const std::vector<std::uint32_t>& words) {
        if (words.size() < 5 || words[0] != spirvMagic)
            throw std::runtime_error("not a SPIR-V module");
        header_.assign(words.begin(), words.begin() + 5);
        bound_ = header_[3];
        for (std::size_t at = 5; at < words.size();) {
            std::uint32_t count = words[at] >> 16;
            if (count == 0 || at + count > words.size())
                throw std::runtime_error("truncated SPIR-V instruction");
            auto first = words.begin() + static_cast<std::ptrdiff_t>(at);
            SpirvInstruction instruction{words[at] & 0xFFFF, std::vector<std::uint32_t>(first + 1, first + count)};
            at += count;
            index(instruction, instructions_.size());
            instructions_.push_back(std::move(instruction));
        }
        if (firstFunction_ == npos)
            firstFunction_ = instructions_.size();
    }

    std::vector<std::uint32_t> assemble() const {
        std::vector<std::uint32_t> words = header_;
        auto emit = [&words](const SpirvInstruction& instruction) {
            words.push_back(static_cast<std::uint32_t>(instruction.operands.size() + 1) << 16 | instruction.opcode);
            words.insert(words.end(), instruction.operands.begin(), instruction.operands.end());
        };
        auto emitAll = [&](const std::vector<SpirvInstruction>& list) {
            for (const auto& instruction : list)
                emit(instruction);
        };
        // Names and decorations go to the end of their sections; with no such
        // section yet they go before the first type.
        std::size_t nameAt = lastDebugName_ != npos ? lastDebugName_ + 1 : firstDeclaration();
        std::size_t annotationAt = lastAnnotation_ != npos ? lastAnnotation_ + 1 : firstDeclaration();
        // Extensions follow the capabilities.
        std::size_t extensionAt = 0;
        while (extensionAt < instructions_.size() && instructions_[extensionAt].opcode == SpvOpCapability)
            ++extensionAt;
        for (std::size_t i = 0; i <= instructions_.size(); ++i) {
            if (i == extensionAt)
                emitAll(newExtensions_);
            if (i == nameAt)
                emitAll(newNames_);
            if (i == annotationAt)
                emitAll(newAnnotations_);
            if (i == firstFunction_)
                emitAll(newGlobals_);
            if (i == instructions_.size())
                break;
            const auto& instruction = instructions_[i];
            if (i < firstFunction_ && instruction.opcode == SpvOpVariable &&
                movedVariables_.count(instruction.operands[1]))
                continue;
            emit(instruction);
        }
        words[3] = bound_;
        return words;
    }

    std::uint32_t freshId() { return bound_++; }

    const SpirvInstruction* definition(std::uint32_t id) const {
        auto found = definitions_.find(id);
        return found == definitions_.end() ? nullptr : &found->second;
    }

    const SpirvInstruction& type(std::uint32_t id) const {
        auto* found = definition(id);
        if (!found || !isTypeDeclaration(found->opcode))
            throw std::runtime_error(fmt::format("SPIR-V id {} is not a type", id));
        return *found;
    }

    std::uint32_t constantValue(std::uint32_t id) const {
        auto* found = definition(id);
        if (!found || found->opcode != SpvOpConstant || found->operands.size() < 3)
            throw std::runtime_error(fmt::format("SPIR-V id {} is not a constant", id));
        return found->operands[2];
    }

    std::uint32_t decoration(std::uint32_t id, SpvDecoration kind, std::uint32_t fallback) const {
        for (std::size_t i = 0; i < firstFunction_; ++i) {
            const auto& instruction = instructions_[i];
            if (instruction.opcode == SpvOpDecorate && instruction.operands.size() >= 3 &&
                instruction.operands[0] == id && instruction.operands[1] == static_cast<std::uint32_t>(kind))
                return instruction.operands[2];
        }
        return fallback;
    }

    bool hasDecoration(std::uint32_t id, SpvDecoration kind) const {
        for (std::size_t i = 0; i < firstFunction_; ++i) {
            const auto& instruction = instructions_[i];
            if (instruction.opcode == SpvOpDecorate && instruction.operands.size() >= 2 &&
                instruction.operands[0] == id && instruction.operands[1] == static_cast<std::uint32_t>(kind))
                return true;
        }
        return false;
    }

    // The value of a member decoration (Offset, MatrixStride); fallback when absent.
    std::uint32_t memberDecoration(std::uint32_t structId, std::uint32_t member, SpvDecoration kind,
                                   std::uint32_t fallback) const {
        for (std::size_t i = 0; i < firstFunction_; ++i) {
            const auto& instruction = instructions_[i];
            if (instruction.opcode == SpvOpMemberDecorate && instruction.operands.size() >= 3 &&
                instruction.operands[0] == structId && instruction.operands[1] == member &&
                instruction.operands[2] == static_cast<std::uint32_t>(kind))
                return instruction.operands.size() >= 4 ? instruction.operands[3] : 0;
        }
        return fallback;
    }

    std::string name(std::uint32_t id) const {
        for (std::size_t i = 0; i < firstFunction_; ++i) {
            const auto& instruction = instructions_[i];
            if (instruction.opcode == SpvOpName && instruction.operands.size() >= 2 && instruction.operands[0] == id) {
                std::size_t at = 1;
                return literalString(instruction.operands, at);
            }
        }
        return {};
    }

    bool hasMemberDecoration(std::uint32_t structId, std::uint32_t member, SpvDecoration kind) const {
        constexpr std::uint32_t absent = 0xFFFFFFFF;
        return memberDecoration(structId, member, kind, absent) != absent;
    }

    // Changes the value of an existing decoration of an id or of a member.
    void setDecorationValue(std::uint32_t id, SpvDecoration kind, std::uint32_t value) {
        for (std::size_t i = 0; i < firstFunction_; ++i) {
            auto& instruction = instructions_[i];
            if (instruction.opcode == SpvOpDecorate && instruction.operands.size() >= 3 &&
                instruction.operands[0] == id && instruction.operands[1] == static_cast<std::uint32_t>(kind))
                instruction.operands[2] = value;
        }
    }

    void setMemberDecorationValue(std::uint32_t structId, std::uint32_t member, SpvDecoration kind,
                                  std::uint32_t value) {
        for (std::size_t i = 0; i < firstFunction_; ++i) {
            auto& instruction = instructions_[i];
            if (instruction.opcode == SpvOpMemberDecorate && instruction.operands.size() >= 4 &&
                instruction.operands[0] == structId && instruction.operands[1] == member &&
                instruction.operands[2] == static_cast<std::uint32_t>(kind))
                instruction.operands[3] = value;
        }
    }

    // A 32-bit unsigned integer constant, for access-chain indices.
    std::uint32_t uintConstant(std::uint32_t value) {
        std::uint32_t uintType = findOrAddType(SpvOpTypeInt, {32, 0});
        for (const auto& [id, instruction] : definitions_)
            if (instruction.opcode == SpvOpConstant && instruction.operands[0] == uintType &&
                instruction.operands[2] == value)
                return id;
        SpirvInstruction constant{SpvOpConstant, {uintType, freshId(), value}};
        definitions_[constant.operands[1]] = constant;
        newGlobals_.push_back(constant);
        return constant.operands[1];
    }

    // A type with the given operands (after the result id), reusing an equal
    // declaration where there is one. Not for structs and arrays, whose
    // decorations make equal-looking declarations differ.
    std::uint32_t findOrAddType(std::uint32_t opcode, const std::vector<std::uint32_t>& operands) {
        for (const auto& [id, instruction] : definitions_)
            if (instruction.opcode == opcode &&
                std::equal(operands.begin(), operands.end(), instruction.operands.begin() + 1,
                           instruction.operands.end()))
                return id;
        return addType(opcode, operands);
    }

    std::uint32_t addType(std::uint32_t opcode, const std::vector<std::uint32_t>& operands) {
        SpirvInstruction instruction{opcode, {freshId()}};
        instruction.operands.insert(instruction.operands.end(), operands.begin(), operands.end());
        definitions_[instruction.operands[0]] = instruction;
        newGlobals_.push_back(instruction);
        return instruction.operands[0];
    }

    std::uint32_t floatType() {
        for (const auto& [id, instruction] : definitions_)
            if (instruction.opcode == SpvOpTypeFloat && instruction.operands[1] == 32)
                return id;
        return addType(SpvOpTypeFloat, {32});
    }

    // Copies the names and decorations (of the type and its members) of one
    // id to another.
    void copyNamesAndDecorations(std::uint32_t from, std::uint32_t to) {
        for (std::size_t i = 0; i < firstFunction_; ++i) {
            const auto& instruction = instructions_[i];
            if (instruction.operands.empty() || instruction.operands[0] != from)
                continue;
            if (isDebugName(instruction.opcode) || isAnnotation(instruction.opcode)) {
                auto copy = instruction;
                copy.operands[0] = to;
                (isDebugName(copy.opcode) ? newNames_ : newAnnotations_).push_back(std::move(copy));
            }
        }
    }

    // Redeclares a global variable with another pointer type, behind the new
    // declarations so that the type is known where the variable is.
    void retypeVariable(std::uint32_t variable, std::uint32_t pointerType) {
        auto* old = definition(variable);
        if (!old || old->opcode != SpvOpVariable)
            throw std::runtime_error("not a global variable");
        SpirvInstruction instruction = *old;
        instruction.operands[0] = pointerType;
        definitions_[variable] = instruction;
        newGlobals_.push_back(instruction);
        movedVariables_.insert(variable);
    }

    std::size_t firstFunction() const { return firstFunction_; }
    std::vector<SpirvInstruction>& instructions() { return instructions_; }
    const std::vector<SpirvInstruction>& instructions() const { return instructions_; }

    // The name of a struct member (OpMemberName); empty when there is none.
    std::string memberName(std::uint32_t structId, std::uint32_t member) const {
        for (std::size_t i = 0; i < firstFunction_; ++i) {
            const auto& instruction = instructions_[i];
            if (instruction.opcode == SpvOpMemberName && instruction.operands.size() >= 3 &&
                instruction.operands[0] == structId && instruction.operands[1] == member) {
                std::size_t at = 2;
                return literalString(instruction.operands, at);
            }
        }
        return {};
    }

    // The string of an OpDecorateString decoration of the id; empty when absent.
    std::string decorationString(std::uint32_t id, SpvDecoration kind) const {
        for (std::size_t i = 0; i < firstFunction_; ++i) {
            const auto& instruction = instructions_[i];
            if (instruction.opcode == SpvOpDecorateString && instruction.operands.size() >= 3 &&
                instruction.operands[0] == id && instruction.operands[1] == static_cast<std::uint32_t>(kind)) {
                std::size_t at = 2;
                return literalString(instruction.operands, at);
            }
        }
        return {};
    }

    void addDecoration(std::uint32_t id, SpvDecoration kind, std::vector<std::uint32_t> values = {}) {
        SpirvInstruction instruction{SpvOpDecorate, {id, static_cast<std::uint32_t>(kind)}};
        instruction.operands.insert(instruction.operands.end(), values.begin(), values.end());
        newAnnotations_.push_back(std::move(instruction));
    }

    void addDecorationString(std::uint32_t id, SpvDecoration kind, std::string_view text) {
        SpirvInstruction instruction{SpvOpDecorateString, {id, static_cast<std::uint32_t>(kind)}};
        auto words = literalWords(text);
        instruction.operands.insert(instruction.operands.end(), words.begin(), words.end());
        newAnnotations_.push_back(std::move(instruction));
    }

    // A new global variable of the pointer type in the storage class.
    std::uint32_t addGlobalVariable(std::uint32_t pointerType, SpvStorageClass storage) {
        SpirvInstruction variable{SpvOpVariable, {pointerType, freshId(), static_cast<std::uint32_t>(storage)}};
        definitions_[variable.operands[1]] = variable;
        newGlobals_.push_back(variable);
        return variable.operands[1];
    }

    // Declares the extension unless the module already does.
    void ensureExtension(std::string_view name) {
        auto present = [&](const SpirvInstruction& instruction) {
            std::size_t at = 0;
            return instruction.opcode == SpvOpExtension && literalString(instruction.operands, at) == name;
        };
        if (std::any_of(instructions_.begin(), instructions_.end(), present) ||
            std::any_of(newExtensions_.begin(), newExtensions_.end(), present))
            return;
        newExtensions_.push_back({SpvOpExtension, literalWords(name)});
    }

    // Global variables of a storage class, with their pointee types.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> variables(SpvStorageClass storage) const {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> found;
        for (std::size_t i = 0; i < firstFunction_; ++i) {
            const auto& instruction = instructions_[i];
            if (instruction.opcode != SpvOpVariable || instruction.operands[2] != static_cast<std::uint32_t>(storage))
                continue;
            const auto& pointer = type(instruction.operands[0]);
            found.emplace_back(instruction.operands[1], pointer.operands[2]);
        }
        return found;
    }

private:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    void index(const SpirvInstruction& instruction, std::size_t at) {
        if (firstFunction_ != npos)
            return;
        if (instruction.opcode == SpvOpFunction) {
            firstFunction_ = at;
            return;
        }
        if (isDebugName(instruction.opcode))
            lastDebugName_ = at;
        else if (isAnnotation(instruction.opcode))
            lastAnnotation_ = at;
        else if (isTypeDeclaration(instruction.opcode) && !instruction.operands.empty())
            definitions_[instruction.operands[0]] = instruction;
        else if (isConstantDeclaration(instruction.opcode) && instruction.operands.size() >= 2)
            definitions_[instruction.operands[1]] = instruction;
    }

    std::size_t firstDeclaration() const {
        for (std::size_t i = 0; i < instructions_.size(); ++i)
            if (isTypeDeclaration(instructions_[i].opcode) || isConstantDeclaration(instructions_[i].opcode))
                return i;
        return firstFunction_;
    }

    std::vector<std::uint32_t> header_;
    std::vector<SpirvInstruction> instructions_;
    std::map<std::uint32_t, SpirvInstruction> definitions_;
    std::vector<SpirvInstruction> newExtensions_;
    std::vector<SpirvInstruction> newNames_;
    std::vector<SpirvInstruction> newAnnotations_;
    std::vector<SpirvInstruction> newGlobals_;
    std::set<std::uint32_t> movedVariables_;
    std::size_t firstFunction_ = npos;
    std::size_t lastDebugName_ = npos;
    std::size_t lastAnnotation_ = npos;
    std::uint32_t bound_ = 0;
};

// HLSL's integer % and fmod truncate toward zero (the result has the sign of
// the dividend); the front end emits the flooring OpSMod/OpFMod, which GLSL
// turns into mod(), giving -9 % 4 = 3. The truncating OpSRem/OpFRem have the
// same operands. Done before the optimizer, so that constant folding already
// uses the HLSL meaning.
void useTruncatingRemainders(std::vector<std::uint32_t>& words) {
    for (std::size_t at = 5; at < words.size();) {
        std::uint32_t count = words[at] >> 16;
        std::uint32_t opcode = words[at] & 0xFFFF;
        if (count == 0)
            break;
        if (opcode == SpvOpSMod)
            words[at] = count << 16 | SpvOpSRem;
        else if (opcode == SpvOpFMod)
            words[at] = count << 16 | SpvOpFRem;
        at += count;
    }
}

std::uint32_t roundUp16(std::uint32_t bytes) {
    return (bytes + 15) / 16 * 16;
}

// The front end lays constant buffers out by HLSL's rule that a vector never
// straddles a 16-byte row, but rounds the size of arrays, structs and
// matrices up to whole rows (and more), as GLSL's std140 does. D3D does not:
// such a member starts on a new row, yet what follows it packs into the
// unused end of its last row (float a[2]; float b; puts b at byte 20, not 32).
// The offsets are laid out again by D3D's rule, except in buffers whose
// members are placed by packoffset.
class D3DConstantBufferLayout {
public:
    D3DConstantBufferLayout(SpirvEditor& editor, const std::set<std::string>& placedBlocks)
        : editor_(editor), placedBlocks_(placedBlocks) {}

    void run() {
        for (auto [variable, block] : editor_.variables(SpvStorageClassUniform)) {
            if (editor_.type(block).opcode != SpvOpTypeStruct || !editor_.hasDecoration(block, SpvDecorationBlock))
                continue;
            if (!placedBlocks_.count(editor_.name(block)))
                apply(block);
        }
    }

private:
    std::vector<std::uint32_t> offsets(std::uint32_t structId) const {
        std::vector<std::uint32_t> result;
        const auto declaration = editor_.type(structId);
        std::uint32_t cursor = 0;
        for (std::uint32_t k = 0; k + 1 < declaration.operands.size(); ++k) {
            std::uint32_t memberType = declaration.operands[k + 1];
            bool rowMajor = editor_.hasMemberDecoration(structId, k, SpvDecorationRowMajor);
            std::uint32_t size = sizeOf(memberType, rowMajor);
            std::uint32_t offset = cursor;
            if (startsOnNewRow(memberType) || offset % 16 + size > 16)
                offset = roundUp16(cursor);
            result.push_back(offset);
            cursor = offset + size;
        }
        return result;
    }

    bool startsOnNewRow(std::uint32_t typeId) const {
        auto opcode = editor_.type(typeId).opcode;
        return opcode == SpvOpTypeStruct || opcode == SpvOpTypeArray || opcode == SpvOpTypeMatrix;
    }

public:
    // Bytes a value of the type occupies in a constant buffer: the last row
    // of an array, struct or matrix counts only as far as it is used.
    std::uint32_t sizeOf(std::uint32_t typeId, bool rowMajor) const {
        const auto declaration = editor_.type(typeId);
        switch (declaration.opcode) {
        case SpvOpTypeBool:
            return 4;
        case SpvOpTypeInt:
        case SpvOpTypeFloat:
            return declaration.operands[1] / 8;
        case SpvOpTypeVector:
            return sizeOf(declaration.operands[1], rowMajor) * declaration.operands[2];
        case SpvOpTypeMatrix: {
            // Each stored vector (a column, or a row when row-major) takes a row.
            std::uint32_t columns = declaration.operands[2];
            std::uint32_t rows = editor_.type(declaration.operands[1]).operands[2];
            std::uint32_t stored = rowMajor ? rows : columns;
            std::uint32_t perVector = rowMajor ? columns : rows;
            return 16 * (stored - 1) + 4 * perVector;
        }
        case SpvOpTypeArray: {
            std::uint32_t length = editor_.constantValue(declaration.operands[2]);
            std::uint32_t element = sizeOf(declaration.operands[1], rowMajor);
            return length == 0 ? 0 : roundUp16(element) * (length - 1) + element;
        }
        case SpvOpTypeStruct: {
            auto memberOffsets = offsets(typeId);
            if (memberOffsets.empty())
                return 0;
            auto last = static_cast<std::uint32_t>(memberOffsets.size() - 1);
            bool rowMajor = editor_.hasMemberDecoration(typeId, last, SpvDecorationRowMajor);
            return memberOffsets.back() + sizeOf(declaration.operands.back(), rowMajor);
        }
        default:
            throw std::runtime_error("unsupported type in a constant buffer");
        }
    }

private:
    void apply(std::uint32_t structId) {
        if (!done_.insert(structId).second)
            return;
        auto memberOffsets = offsets(structId);
        const auto declaration = editor_.type(structId);
        for (std::uint32_t k = 0; k < memberOffsets.size(); ++k) {
            editor_.setMemberDecorationValue(structId, k, SpvDecorationOffset, memberOffsets[k]);
            applyToType(declaration.operands[k + 1], editor_.hasMemberDecoration(structId, k, SpvDecorationRowMajor));
        }
    }

    void applyToType(std::uint32_t typeId, bool rowMajor) {
        const auto declaration = editor_.type(typeId);
        if (declaration.opcode == SpvOpTypeStruct) {
            apply(typeId);
        } else if (declaration.opcode == SpvOpTypeArray) {
            applyToType(declaration.operands[1], rowMajor);
            editor_.setDecorationValue(typeId, SpvDecorationArrayStride,
                                       roundUp16(sizeOf(declaration.operands[1], rowMajor)));
        }
    }

    SpirvEditor& editor_;
    const std::set<std::string>& placedBlocks_;
    std::set<std::uint32_t> done_;
};

// Names of the constant buffers whose members the HLSL places itself with
// packoffset; their offsets stay as written.
std::set<std::string> packoffsetBlocks(const glslang::TIntermediate& intermediate) {
    std::set<std::string> names;
    auto* root = intermediate.getTreeRoot() ? intermediate.getTreeRoot()->getAsAggregate() : nullptr;
    if (!root)
        return names;
    for (auto* node : root->getSequence()) {
        auto* objects = node->getAsAggregate();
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

// SPIRV-Cross flattens a constant buffer into a vec4 array only when all its
// members share one base type, and it cannot load a whole array (or struct)
// from the flattened array. So constant buffers that hold int or uint members
// are given float members of the same layout, every load from such a member
// is followed by a bitcast back to the declared type (the GLSL reads the
// integer bits unchanged), and loads of arrays and structs are split into
// loads of their scalars, vectors and matrices.
class FlattenableConstantBuffers {
public:
    explicit FlattenableConstantBuffers(SpirvEditor& editor) : editor_(editor) {}

    void run() {
        for (auto [variable, block] : editor_.variables(SpvStorageClassUniform)) {
            if (editor_.type(block).opcode != SpvOpTypeStruct || !editor_.hasDecoration(block, SpvDecorationBlock))
                continue;  // a structured buffer (BufferBlock), not a constant buffer
            std::uint32_t floatBlock = floatVersion(block);
            if (floatBlock != block)
                editor_.retypeVariable(
                    variable, editor_.findOrAddType(SpvOpTypePointer, {SpvStorageClassUniform, floatBlock}));
            pointers_[variable] = {variable, {}, block, floatBlock};
        }
        if (pointers_.empty())
            return;

        auto& instructions = editor_.instructions();
        std::vector<SpirvInstruction> body;
        for (std::size_t i = editor_.firstFunction(); i < instructions.size(); ++i) {
            auto instruction = instructions[i];
            auto& w = instruction.operands;
            switch (instruction.opcode) {
            case SpvOpAccessChain:
            case SpvOpInBoundsAccessChain: {
                auto base = pointers_.find(w[2]);
                if (base == pointers_.end())
                    break;
                Pointer pointer = base->second;
                for (std::size_t k = 3; k < w.size(); ++k) {
                    pointer.indices.push_back(w[k]);
                    pointer.oldType = elementType(pointer.oldType, w[k]);
                    pointer.newType = elementType(pointer.newType, w[k]);
                }
                // A pointer to an array or struct stays unwritten: the flattened
                // buffer has no such expression. Its uses name the members.
                if (!isComposite(pointer.oldType)) {
                    body.push_back(accessChain(pointer, w[1]));
                    pointer = {w[1], {}, pointer.oldType, pointer.newType};
                }
                pointers_[w[1]] = std::move(pointer);
                continue;
            }
            case SpvOpCopyObject: {
                auto source = pointers_.find(w[2]);
                if (source == pointers_.end())
                    break;
                pointers_[w[1]] = source->second;
                continue;  // uses of the copy go to the original
            }
            case SpvOpLoad: {
                auto source = pointers_.find(w[2]);
                if (source == pointers_.end())
                    break;
                load(source->second, w[1], body);
                continue;
            }
            default:
                if (usesIdOperands(instruction.opcode))
                    for (std::uint32_t operand : w)
                        if (pointers_.count(operand))
                            throw std::runtime_error("unsupported use of a constant buffer");
                break;
            }
            body.push_back(std::move(instruction));
        }
        instructions.resize(editor_.firstFunction());
        instructions.insert(instructions.end(), std::make_move_iterator(body.begin()),
                            std::make_move_iterator(body.end()));
    }

private:
    // The same type with 32-bit int and uint replaced by float; the type
    // itself when it holds no integers.
    std::uint32_t floatVersion(std::uint32_t id) {
        if (auto found = floatVersions_.find(id); found != floatVersions_.end())
            return found->second;
        const SpirvInstruction declaration = editor_.type(id);
        std::uint32_t result = id;
        switch (declaration.opcode) {
        case SpvOpTypeInt:
            if (declaration.operands[1] != 32)
                throw std::runtime_error("constant buffers hold only 32-bit integers");
            result = editor_.floatType();
            break;
        case SpvOpTypeFloat:
            if (declaration.operands[1] != 32)
                throw std::runtime_error("constant buffers hold only 32-bit floats");
            break;
        case SpvOpTypeMatrix:
            break;
        case SpvOpTypeVector: {
            std::uint32_t component = floatVersion(declaration.operands[1]);
            if (component != declaration.operands[1])
                result = editor_.findOrAddType(SpvOpTypeVector, {component, declaration.operands[2]});
            break;
        }
        case SpvOpTypeArray: {
            std::uint32_t element = floatVersion(declaration.operands[1]);
            if (element != declaration.operands[1]) {
                result = editor_.addType(SpvOpTypeArray, {element, declaration.operands[2]});
                editor_.copyNamesAndDecorations(id, result);
            }
            break;
        }
        case SpvOpTypeStruct: {
            std::vector<std::uint32_t> members;
            bool changed = false;
            for (std::size_t k = 1; k < declaration.operands.size(); ++k) {
                members.push_back(floatVersion(declaration.operands[k]));
                changed |= members.back() != declaration.operands[k];
            }
            if (changed) {
                result = editor_.addType(SpvOpTypeStruct, members);
                editor_.copyNamesAndDecorations(id, result);
            }
            break;
        }
        default:
            throw std::runtime_error("unsupported type in a constant buffer");
        }
        floatVersions_[id] = result;
        return result;
    }

    std::uint32_t elementType(std::uint32_t id, std::uint32_t indexId) const {
        const auto& declaration = editor_.type(id);
        switch (declaration.opcode) {
        case SpvOpTypeStruct:
            return declaration.operands.at(1 + editor_.constantValue(indexId));
        case SpvOpTypeArray:
        case SpvOpTypeRuntimeArray:
        case SpvOpTypeVector:
        case SpvOpTypeMatrix:
            return declaration.operands[1];
        default:
            throw std::runtime_error("unsupported access into a constant buffer");
        }
    }

    // A pointer into a constant buffer: the emitted pointer base plus indices
    // not yet emitted, with the declared and the stored (float) pointee type.
    struct Pointer {
        std::uint32_t base = 0;
        std::vector<std::uint32_t> indices;
        std::uint32_t oldType = 0;
        std::uint32_t newType = 0;
    };

    bool isComposite(std::uint32_t typeId) const {
        auto opcode = editor_.type(typeId).opcode;
        return opcode == SpvOpTypeArray || opcode == SpvOpTypeStruct;
    }

    // Instructions that may take a pointer into a constant buffer other than
    // access chains and loads; none of them is expected after legalisation.
    static bool usesIdOperands(std::uint32_t opcode) {
        return opcode == SpvOpStore || opcode == SpvOpCopyMemory || opcode == SpvOpFunctionCall ||
               opcode == SpvOpPtrAccessChain || opcode == SpvOpInBoundsPtrAccessChain || opcode == SpvOpPhi ||
               opcode == SpvOpSelect || opcode == SpvOpArrayLength;
    }

    SpirvInstruction accessChain(const Pointer& pointer, std::uint32_t result) {
        std::uint32_t pointerType = editor_.findOrAddType(SpvOpTypePointer, {SpvStorageClassUniform, pointer.newType});
        SpirvInstruction chain{SpvOpAccessChain, {pointerType, result, pointer.base}};
        chain.operands.insert(chain.operands.end(), pointer.indices.begin(), pointer.indices.end());
        return chain;
    }

    // Emits the load of the pointer's value as result (of the declared type):
    // arrays and structs element by element, integers through a bitcast of
    // the stored float bits.
    void load(const Pointer& pointer, std::uint32_t result, std::vector<SpirvInstruction>& out) {
        const SpirvInstruction declared = editor_.type(pointer.oldType);
        const SpirvInstruction stored = editor_.type(pointer.newType);
        if (!isComposite(pointer.oldType)) {
            std::uint32_t address = pointer.base;
            if (!pointer.indices.empty()) {
                address = editor_.freshId();
                out.push_back(accessChain(pointer, address));
            }
            if (pointer.oldType == pointer.newType) {
                out.push_back({SpvOpLoad, {pointer.oldType, result, address}});
            } else {
                std::uint32_t loaded = editor_.freshId();
                out.push_back({SpvOpLoad, {pointer.newType, loaded, address}});
                out.push_back({SpvOpBitcast, {pointer.oldType, result, loaded}});
            }
            return;
        }
        std::vector<std::pair<std::uint32_t, std::uint32_t>> parts;  // (declared, stored) per element
        if (declared.opcode == SpvOpTypeArray) {
            std::uint32_t length = editor_.constantValue(declared.operands[2]);
            parts.assign(length, {declared.operands[1], stored.operands[1]});
        } else {
            for (std::size_t k = 1; k < declared.operands.size(); ++k)
                parts.emplace_back(declared.operands[k], stored.operands[k]);
        }
        std::vector<std::uint32_t> construct{pointer.oldType, result};
        for (std::uint32_t k = 0; k < parts.size(); ++k) {
            Pointer element = pointer;
            element.indices.push_back(editor_.uintConstant(k));
            element.oldType = parts[k].first;
            element.newType = parts[k].second;
            std::uint32_t value = editor_.freshId();
            load(element, value, out);
            construct.push_back(value);
        }
        out.push_back({SpvOpCompositeConstruct, std::move(construct)});
    }

    SpirvEditor& editor_;
    std::map<std::uint32_t, std::uint32_t> floatVersions_;
    std::map<std::uint32_t, Pointer> pointers_;
};

// ---------------------------------------------------------------------------
// Input signature. D3D keeps every declared input in the signature, used or
// not, and the quad drawers and input layouts are chosen from it. The
// optimizer removes inputs the shader never reads, so the inputs are read
// before it runs and declared again in the final module.

enum class ScalarKind {
    Float,
    SInt,
    UInt,
    Bool,
    Other,  // matrices, arrays, structs, other widths: not declared again
};

struct SignatureInput {
    std::uint32_t variable = 0;
    std::string semantic;  // the HLSL semantic as the front end recorded it (upper case)
    bool builtIn = false;
    std::uint32_t builtInKind = 0;
    int location = -1;
    std::vector<std::uint32_t> interpolation;  // Flat, NoPerspective, Centroid, Sample
    ScalarKind kind = ScalarKind::Other;
    int components = 0;
};

constexpr std::string_view semanticExtension = "SPV_GOOGLE_hlsl_functionality1";

// The first entry point's instruction index; npos-like size when there is none.
std::size_t entryPointIndex(const SpirvEditor& editor) {
    const auto& instructions = editor.instructions();
    for (std::size_t i = 0; i < editor.firstFunction(); ++i)
        if (instructions[i].opcode == SpvOpEntryPoint)
            return i;
    return instructions.size();
}

// Where the interface ids of an OpEntryPoint start (after the name).
std::size_t interfaceStart(const SpirvInstruction& entryPoint) {
    std::size_t at = 2;
    literalString(entryPoint.operands, at);
    return at;
}

void describeValueType(const SpirvEditor& editor, std::uint32_t typeId, ScalarKind& kind, int& components) {
    SpirvInstruction type = editor.type(typeId);
    components = 1;
    if (type.opcode == SpvOpTypeVector) {
        components = static_cast<int>(type.operands[2]);
        type = editor.type(type.operands[1]);
    }
    kind = ScalarKind::Other;
    if (type.opcode == SpvOpTypeFloat && type.operands[1] == 32)
        kind = ScalarKind::Float;
    else if (type.opcode == SpvOpTypeInt && type.operands[1] == 32)
        kind = type.operands[2] ? ScalarKind::SInt : ScalarKind::UInt;
    else if (type.opcode == SpvOpTypeBool)
        kind = ScalarKind::Bool;
    if (kind == ScalarKind::Other || components < 1 || components > 4) {
        kind = ScalarKind::Other;
        components = 0;
    }
}

// The Input variables of the first entry point, in the order of its
// interface (the order of declaration).
std::vector<SignatureInput> signatureInputs(const SpirvEditor& editor) {
    std::vector<SignatureInput> inputs;
    std::size_t entry = entryPointIndex(editor);
    if (entry == editor.instructions().size())
        return inputs;
    const auto& entryPoint = editor.instructions()[entry];
    for (std::size_t k = interfaceStart(entryPoint); k < entryPoint.operands.size(); ++k) {
        std::uint32_t id = entryPoint.operands[k];
        const auto* variable = editor.definition(id);
        if (!variable || variable->opcode != SpvOpVariable || variable->operands[2] != SpvStorageClassInput)
            continue;
        SignatureInput input;
        input.variable = id;
        input.semantic = editor.decorationString(id, SpvDecorationHlslSemanticGOOGLE);
        std::transform(input.semantic.begin(), input.semantic.end(), input.semantic.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        input.builtIn = editor.hasDecoration(id, SpvDecorationBuiltIn);
        if (input.builtIn)
            input.builtInKind = editor.decoration(id, SpvDecorationBuiltIn, 0);
        else
            input.location = static_cast<int>(editor.decoration(id, SpvDecorationLocation, 0));
        for (SpvDecoration kind :
             {SpvDecorationFlat, SpvDecorationNoPerspective, SpvDecorationCentroid, SpvDecorationSample})
            if (editor.hasDecoration(id, kind))
                input.interpolation.push_back(static_cast<std::uint32_t>(kind));
        describeValueType(editor, editor.type(variable->operands[0]).operands[2], input.kind, input.components);
        inputs.push_back(std::move(input));
    }
    return inputs;
}

std::uint32_t valueType(SpirvEditor& editor, ScalarKind kind, int components) {
    std::uint32_t scalar = 0;
    switch (kind) {
    case ScalarKind::Float: scalar = editor.floatType(); break;
    case ScalarKind::SInt: scalar = editor.findOrAddType(SpvOpTypeInt, {32, 1}); break;
    case ScalarKind::UInt: scalar = editor.findOrAddType(SpvOpTypeInt, {32, 0}); break;
    case ScalarKind::Bool: scalar = editor.findOrAddType(SpvOpTypeBool, {}); break;
    case ScalarKind::Other: throw std::logic_error("no value type for this input");
    }
    if (components == 1)
        return scalar;
    return editor.findOrAddType(SpvOpTypeVector, {scalar, static_cast<std::uint32_t>(components)});
}

// Declares again the inputs of `declared` (read before optimising) that the
// final module lacks, and puts the entry point's inputs back in their
// declared order. Unused inputs cost nothing in the GLSL.
void restoreInputSignature(SpirvEditor& editor, const std::vector<SignatureInput>& declared, GpuShaderStage stage) {
    std::size_t entry = entryPointIndex(editor);
    if (declared.empty() || entry == editor.instructions().size())
        return;
    auto kept = signatureInputs(editor);
    std::vector<bool> matched(kept.size(), false);
    std::vector<std::uint32_t> inputs;
    bool addedSemantic = false;
    for (const auto& input : declared) {
        auto same = [&](const SignatureInput& other) {
            return other.semantic == input.semantic && other.builtIn == input.builtIn &&
                   (input.builtIn ? other.builtInKind == input.builtInKind : other.location == input.location);
        };
        auto found = std::find_if(kept.begin(), kept.end(), same);
        if (found != kept.end()) {
            matched[static_cast<std::size_t>(found - kept.begin())] = true;
            inputs.push_back(found->variable);
            continue;
        }
        if (input.kind == ScalarKind::Other)
            continue;
        std::uint32_t pointer =
            editor.findOrAddType(SpvOpTypePointer, {SpvStorageClassInput, valueType(editor, input.kind, input.components)});
        std::uint32_t variable = editor.addGlobalVariable(pointer, SpvStorageClassInput);
        if (input.builtIn)
            editor.addDecoration(variable, SpvDecorationBuiltIn, {input.builtInKind});
        else
            editor.addDecoration(variable, SpvDecorationLocation, {static_cast<std::uint32_t>(input.location)});
        bool flat = false;
        for (std::uint32_t kind : input.interpolation) {
            editor.addDecoration(variable, static_cast<SpvDecoration>(kind));
            flat = flat || kind == SpvDecorationFlat;
        }
        // GLSL takes integer pixel-shader inputs only without interpolation.
        if (stage == GpuShaderStage::Pixel && !input.builtIn && !flat &&
            (input.kind == ScalarKind::SInt || input.kind == ScalarKind::UInt))
            editor.addDecoration(variable, SpvDecorationFlat);
        if (!input.semantic.empty()) {
            editor.addDecorationString(variable, SpvDecorationHlslSemanticGOOGLE, input.semantic);
            addedSemantic = true;
        }
        inputs.push_back(variable);
    }
    for (std::size_t i = 0; i < kept.size(); ++i)
        if (!matched[i])
            inputs.push_back(kept[i].variable);

    auto& entryPoint = editor.instructions()[entry];
    std::size_t start = interfaceStart(entryPoint);
    std::vector<std::uint32_t> others;
    for (std::size_t k = start; k < entryPoint.operands.size(); ++k) {
        const auto* variable = editor.definition(entryPoint.operands[k]);
        if (!variable || variable->opcode != SpvOpVariable || variable->operands[2] != SpvStorageClassInput)
            others.push_back(entryPoint.operands[k]);
    }
    entryPoint.operands.resize(start);
    entryPoint.operands.insert(entryPoint.operands.end(), inputs.begin(), inputs.end());
    entryPoint.operands.insert(entryPoint.operands.end(), others.begin(), others.end());
    if (addedSemantic)
        editor.ensureExtension(semanticExtension);
}

HlslStageInput stageInputOf(const SignatureInput& input) {
    HlslStageInput result;
    result.semantic = input.semantic;
    std::size_t digits = input.semantic.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(input.semantic[digits - 1])))
        --digits;
    result.semanticName = input.semantic.substr(0, digits);
    if (digits < input.semantic.size() && input.semantic.size() - digits <= 9)
        result.semanticIndex = static_cast<unsigned>(std::stoul(input.semantic.substr(digits)));
    result.location = input.builtIn ? -1 : input.location;
    result.components = input.components;
    result.mask = input.components > 0 ? (1u << input.components) - 1 : 0;
    switch (input.kind) {
    case ScalarKind::Float: result.componentType = HlslComponentType::Float32; break;
    case ScalarKind::SInt: result.componentType = HlslComponentType::SInt32; break;
    case ScalarKind::UInt:
    case ScalarKind::Bool: result.componentType = HlslComponentType::UInt32; break;
    case ScalarKind::Other: result.componentType = HlslComponentType::Unknown; break;
    }
    result.systemValue = input.builtIn || result.semantic.rfind("SV_", 0) == 0;
    return result;
}

GpuShaderStage stageOfExecutionModel(std::uint32_t model) {
    switch (model) {
    case SpvExecutionModelVertex: return GpuShaderStage::Vertex;
    case SpvExecutionModelGLCompute: return GpuShaderStage::Compute;
    default: return GpuShaderStage::Pixel;
    }
}

std::vector<HlslConstantBuffer> constantBuffersOf(SpirvEditor& editor) {
    std::vector<HlslConstantBuffer> buffers;
    const std::set<std::string> noPlacedBlocks;
    D3DConstantBufferLayout layout(editor, noPlacedBlocks);
    for (auto [variable, block] : editor.variables(SpvStorageClassUniform)) {
        const SpirvInstruction declaration = editor.type(block);
        if (declaration.opcode != SpvOpTypeStruct || !editor.hasDecoration(block, SpvDecorationBlock))
            continue;
        HlslConstantBuffer buffer;
        buffer.name = editor.name(block);
        buffer.bufferRegister = static_cast<int>(editor.decoration(variable, SpvDecorationBinding, 0));
        std::uint32_t end = 0;
        for (std::uint32_t k = 0; k + 1 < declaration.operands.size(); ++k) {
            HlslConstantVariable member;
            member.name = editor.memberName(block, k);
            member.offset = editor.memberDecoration(block, k, SpvDecorationOffset, 0);
            member.size = layout.sizeOf(declaration.operands[k + 1],
                                        editor.hasMemberDecoration(block, k, SpvDecorationRowMajor));
            end = std::max(end, member.offset + member.size);
            buffer.variables.push_back(std::move(member));
        }
        buffer.size = roundUp16(end);
        buffers.push_back(std::move(buffer));
    }
    std::sort(buffers.begin(), buffers.end(), [](const HlslConstantBuffer& a, const HlslConstantBuffer& b) {
        return a.bufferRegister < b.bufferRegister;
    });
    return buffers;
}

// Layout of the packed code: five header words (magic, stage, SPIR-V words,
// GLSL bytes, the working-format images), the SPIR-V, then the GLSL with a
// terminating NUL, padded to whole words.
constexpr std::uint32_t codeMagic = 0x32435356;  // "VSC2"
constexpr std::size_t codeHeaderWords = 5;

SpvImageFormat spirvImageFormat(GpuFormat format) {
    switch (format) {
    case GpuFormat::Rgba16F: return SpvImageFormatRgba16f;
    case GpuFormat::Rgba8: return SpvImageFormatRgba8;
    case GpuFormat::R32F: return SpvImageFormatR32f;
    case GpuFormat::Rgba32F: return SpvImageFormatRgba32f;
    case GpuFormat::Rgba16: return SpvImageFormatRgba16;
    case GpuFormat::Rgba16Snorm: return SpvImageFormatRgba16Snorm;
    // The 8-bit formats all have RGBA8 storage.
    case GpuFormat::Bgra8:
    case GpuFormat::Bgrx8:
    case GpuFormat::Alpha8:
    case GpuFormat::Yuy2: return SpvImageFormatRgba8;
    }
    return SpvImageFormatRgba16f;
}

// Gives each storage image the format choose(register, current format)
// returns for it, retyping the variable and its loads.
template <typename Choose>
void retypeStorageImages(SpirvEditor& editor, Choose choose) {
    std::map<std::uint32_t, std::uint32_t> retyped;  // variable → new image type
    for (auto [variable, pointee] : editor.variables(SpvStorageClassUniformConstant)) {
        const SpirvInstruction image = editor.type(pointee);
        // OpTypeImage: result, sampled type, dim, depth, arrayed, ms, sampled, format
        if (image.opcode != SpvOpTypeImage || image.operands[6] != 2)
            continue;
        const std::uint32_t current = image.operands[7];
        const int imageRegister = static_cast<int>(editor.decoration(variable, SpvDecorationBinding, 0));
        const std::uint32_t wanted = choose(imageRegister, current);
        if (wanted == current)
            continue;
        std::vector<std::uint32_t> operands(image.operands.begin() + 1, image.operands.end());
        operands[6] = wanted;
        std::uint32_t newImage = editor.findOrAddType(SpvOpTypeImage, operands);
        editor.retypeVariable(variable,
                              editor.findOrAddType(SpvOpTypePointer, {SpvStorageClassUniformConstant, newImage}));
        retyped[variable] = newImage;
    }
    auto& instructions = editor.instructions();
    for (std::size_t i = editor.firstFunction(); i < instructions.size(); ++i) {
        auto& instruction = instructions[i];
        if (instruction.opcode != SpvOpLoad)
            continue;
        if (auto found = retyped.find(instruction.operands[2]); found != retyped.end())
            instruction.operands[0] = found->second;
    }
}

// The front end types RWTexture2D<float4> as rgba32f. Each storage image is
// declared in the format of the texture it will be bound to (GL leaves image
// accesses undefined when the two differ): the one named for its register,
// else for float4 images the working format. Returns the registers of the
// images in the working format, one bit each.
std::uint32_t setStorageImageFormats(SpirvEditor& editor, const HlslCompileOptions& options) {
    std::uint32_t workingFormatImages = 0;
    retypeStorageImages(editor, [&](int imageRegister, std::uint32_t current) {
        for (auto [registerNumber, format] : options.imageFormatsByRegister)
            if (registerNumber == imageRegister)
                return static_cast<std::uint32_t>(spirvImageFormat(format));
        if (current != SpvImageFormatRgba32f)
            return current;
        if (imageRegister >= 0 && imageRegister < 32)
            workingFormatImages |= 1u << imageRegister;
        return static_cast<std::uint32_t>(spirvImageFormat(options.imageFormat));
    });
    return workingFormatImages;
}

// ---------------------------------------------------------------------------
// Back end (SPIRV-Cross)

struct CrossContext {
    spvc_context context = nullptr;
    std::string errors;
    ~CrossContext() {
        if (context)
            spvc_context_destroy(context);
    }
};

std::string nameOf(const spvc_reflected_resource& resource) {
    return resource.name ? resource.name : "";
}

std::string resourceName(const char* prefix, int number) {
    return fmt::format("{}{}", prefix, number);
}

bool translateToGlsl(const std::vector<std::uint32_t>& spirv, GpuShaderStage stage, HlslCompileResult& result) {
    CrossContext cross;
    if (spvc_context_create(&cross.context) != SPVC_SUCCESS) {
        result.messages += "ERROR: spvc_context_create() failed.\n";
        return false;
    }
    spvc_context_set_error_callback(
        cross.context,
        [](void* userData, const char* error) {
            auto& errors = *static_cast<std::string*>(userData);
            errors += fmt::format("ERROR: SPIRV-Cross: {}\n", error);
        },
        &cross.errors);
    auto fail = [&](const char* call) {
        result.messages += cross.errors.empty() ? fmt::format("ERROR: {}() failed.\n", call) : cross.errors;
        return false;
    };

    spvc_parsed_ir ir = nullptr;
    spvc_compiler compiler = nullptr;
    if (spvc_context_parse_spirv(cross.context, spirv.data(), spirv.size(), &ir) != SPVC_SUCCESS)
        return fail("spvc_context_parse_spirv");
    if (spvc_context_create_compiler(cross.context, SPVC_BACKEND_GLSL, ir, SPVC_CAPTURE_MODE_TAKE_OWNERSHIP,
                                     &compiler) != SPVC_SUCCESS)
        return fail("spvc_context_create_compiler");

    spvc_compiler_options options = nullptr;
    if (spvc_compiler_create_compiler_options(compiler, &options) != SPVC_SUCCESS)
        return fail("spvc_compiler_create_compiler_options");
    spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, 450);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_VULKAN_SEMANTICS, SPVC_FALSE);
    if (spvc_compiler_install_compiler_options(compiler, options) != SPVC_SUCCESS)
        return fail("spvc_compiler_install_compiler_options");

    // Texture.Load and friends read without a sampler; GLSL needs one in the
    // combined sampler, so a dummy stands in.
    spvc_variable_id dummySampler = 0;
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
    for (size_t i = 0; i < combinedCount; ++i)
        nextExtraUnit = std::max(
            nextExtraUnit, static_cast<int>(spvc_compiler_get_decoration(compiler, combined[i].image_id,
                                                                         SpvDecorationBinding)) + 1);
    std::set<int> usedUnits;
    for (size_t i = 0; i < combinedCount; ++i) {
        int textureRegister =
            static_cast<int>(spvc_compiler_get_decoration(compiler, combined[i].image_id, SpvDecorationBinding));
        bool hasSampler = combined[i].sampler_id != dummySampler;
        int samplerRegister =
            hasSampler ? static_cast<int>(spvc_compiler_get_decoration(compiler, combined[i].sampler_id,
                                                                       SpvDecorationBinding))
                       : -1;
        int unit = usedUnits.insert(textureRegister).second ? textureRegister : nextExtraUnit++;
        std::string name = hasSampler ? fmt::format("hlsl_t{}_s{}", textureRegister, samplerRegister)
                                      : resourceName("hlsl_t", textureRegister);
        spvc_compiler_set_decoration(compiler, combined[i].combined_id, SpvDecorationBinding,
                                     static_cast<unsigned>(unit));
        spvc_compiler_set_name(compiler, combined[i].combined_id, name.c_str());
        result.bindings.push_back({HlslResourceBinding::Kind::Texture, textureRegister, samplerRegister, unit, 0, name,
                                   spvc_compiler_get_name(compiler, combined[i].image_id)});
    }

    spvc_resources resources = nullptr;
    if (spvc_compiler_create_shader_resources(compiler, &resources) != SPVC_SUCCESS)
        return fail("spvc_compiler_create_shader_resources");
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
        std::string hlslName = spvc_compiler_get_name(compiler, buffer.base_type_id);
        spvc_compiler_set_name(compiler, buffer.base_type_id, name.c_str());
        spvc_compiler_set_name(compiler, buffer.id, name.c_str());
        if (spvc_compiler_flatten_buffer_block(compiler, buffer.id) != SPVC_SUCCESS)
            return fail("spvc_compiler_flatten_buffer_block");
        result.bindings.push_back({HlslResourceBinding::Kind::ConstantBuffer, bufferRegister, -1, bufferRegister,
                                   (size + 15) / 16 * 16, name, hlslName});
    }
    for (const auto& image : list(SPVC_RESOURCE_TYPE_STORAGE_IMAGE)) {
        int imageRegister = static_cast<int>(spvc_compiler_get_decoration(compiler, image.id, SpvDecorationBinding));
        // The front end's automatic locations mean nothing for an image
        // uniform and could meet another uniform's location.
        spvc_compiler_unset_decoration(compiler, image.id, SpvDecorationLocation);
        result.bindings.push_back(
            {HlslResourceBinding::Kind::Image, imageRegister, -1, imageRegister, 0, nameOf(image), nameOf(image)});
    }
    // Structured buffers share GL's one storage-buffer namespace: a read-only
    // one (t register) is moved above the read-write ones (u register).
    for (const auto& buffer : list(SPVC_RESOURCE_TYPE_STORAGE_BUFFER)) {
        int bufferRegister = static_cast<int>(spvc_compiler_get_decoration(compiler, buffer.id, SpvDecorationBinding));
        const SpvDecoration* decorations = nullptr;
        size_t decorationCount = 0;
        spvc_compiler_get_buffer_block_decorations(compiler, buffer.id, &decorations, &decorationCount);
        bool readOnly = std::find(decorations, decorations + decorationCount, SpvDecorationNonWritable) !=
                        decorations + decorationCount;
        int binding = readOnly ? bufferRegister + readOnlyStorageBufferBase : bufferRegister;
        spvc_compiler_set_decoration(compiler, buffer.id, SpvDecorationBinding, static_cast<unsigned>(binding));
        result.bindings.push_back({readOnly ? HlslResourceBinding::Kind::ReadOnlyStorageBuffer
                                            : HlslResourceBinding::Kind::StorageBuffer,
                                   bufferRegister, -1, binding, 0, nameOf(buffer), nameOf(buffer)});
    }

    if (stage == GpuShaderStage::Pixel) {
        // The device's upper-left clip origin already puts row 0 at the top:
        // gl_FragCoord must not be flipped a second time.
        spvc_compiler_unset_execution_mode(compiler, SpvExecutionModeOriginUpperLeft);
        // A second output (SV_Target1) beside SV_Target0 is the second source
        // of dual-source blending: location 0, index 1.
        auto outputs = list(SPVC_RESOURCE_TYPE_STAGE_OUTPUT);
        unsigned highest = 0;
        for (const auto& output : outputs)
            highest = std::max(highest, spvc_compiler_get_decoration(compiler, output.id, SpvDecorationLocation));
        if (highest == 1)
            for (const auto& output : outputs)
                if (spvc_compiler_get_decoration(compiler, output.id, SpvDecorationLocation) == 1) {
                    spvc_compiler_set_decoration(compiler, output.id, SpvDecorationLocation, 0);
                    spvc_compiler_set_decoration(compiler, output.id, SpvDecorationIndex, 1);
                }
    }

    const char* source = nullptr;
    if (spvc_compiler_compile(compiler, &source) != SPVC_SUCCESS || !source)
        return fail("spvc_compiler_compile");
    result.glsl = source;
    return true;
}

}  // namespace

HlslCompileResult HlslCompiler::compile(std::string_view source, std::string_view entryPoint, GpuShaderStage stage,
                                        const HlslCompileOptions& options) {
    HlslCompileResult result;
    try {
        initializeGlslangOnce();
        const EShLanguage language = glslangStage(stage);
        const auto messages = static_cast<EShMessages>(EShMsgSpvRules | EShMsgReadHlsl | EShMsgHlslLegalization);

        glslang::TShader shader(language);
        const char* text = source.data();
        const int length = static_cast<int>(source.size());
        const char* name = options.sourceName.c_str();
        shader.setStringsWithLengthsAndNames(&text, &length, &name, 1);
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
        appendMessages(result.messages, shader.getInfoLog());
        result.hasWarnings = containsWarning(shader.getInfoLog());
        if (!parsed)
            return result;

        glslang::TProgram program;
        program.addShader(&shader);
        bool linked = program.link(messages) && program.mapIO();
        appendMessages(result.messages, program.getInfoLog());
        result.hasWarnings = result.hasWarnings || containsWarning(program.getInfoLog());
        // The front end only warns about a missing entry point; D3D fails.
        if (!program.getIntermediate(language) || program.getIntermediate(language)->getNumEntryPoints() == 0) {
            result.messages += fmt::format("ERROR: {}: entry point '{}' not found\n", options.sourceName, entry);
            return result;
        }
        if (!linked) {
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
        const auto declaredInputs = signatureInputs(SpirvEditor(result.spirv));
        useTruncatingRemainders(result.spirv);
        spvOptions.disableOptimizer = false;
        glslang::SpirvToolsTransform(intermediate, result.spirv, &logger, &spvOptions);
        appendMessages(result.messages, logger.getAllMessages());

        const auto placedBlocks = packoffsetBlocks(intermediate);
        {
            SpirvEditor editor(result.spirv);
            result.workingFormatImages = setStorageImageFormats(editor, options);
            D3DConstantBufferLayout(editor, placedBlocks).run();
            FlattenableConstantBuffers(editor).run();
            if (stage != GpuShaderStage::Compute)
                restoreInputSignature(editor, declaredInputs, stage);
            result.spirv = editor.assemble();
        }

        if (!translateToGlsl(result.spirv, stage, result))
            return result;
        result.inputs = reflect(result.spirv).inputs;
        result.code = packCode(stage, result.spirv, result.glsl, result.workingFormatImages);
        result.succeeded = true;
    } catch (const std::exception& error) {
        result.messages += fmt::format("ERROR: {}: {}\n", options.sourceName, error.what());
        result.succeeded = false;
    }
    return result;
}

HlslReflection HlslCompiler::reflect(std::span<const std::uint32_t> spirv) {
    try {
        SpirvEditor editor(std::vector<std::uint32_t>(spirv.begin(), spirv.end()));
        std::size_t entry = entryPointIndex(editor);
        if (entry == editor.instructions().size())
            throw std::invalid_argument("the SPIR-V module has no entry point");
        HlslReflection reflection;
        reflection.stage = stageOfExecutionModel(editor.instructions()[entry].operands[0]);
        for (const auto& input : signatureInputs(editor))
            reflection.inputs.push_back(stageInputOf(input));
        reflection.constantBuffers = constantBuffersOf(editor);
        return reflection;
    } catch (const std::invalid_argument&) {
        throw;
    } catch (const std::exception& error) {
        throw std::invalid_argument(fmt::format("unreadable SPIR-V: {}", error.what()));
    }
}

std::vector<std::uint8_t> HlslCompiler::packCode(GpuShaderStage stage, std::span<const std::uint32_t> spirv,
                                                 std::string_view glsl, std::uint32_t workingFormatImages) {
    const std::size_t glslWords = glsl.size() / 4 + 1;  // room for the NUL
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

HlslShaderCode HlslCompiler::unpackCode(const void* code, std::size_t size) {
    if (!code || size < codeHeaderWords * 4 || size % 4 != 0)
        throw std::invalid_argument("not compiled shader code");
    std::uint32_t header[codeHeaderWords];
    std::memcpy(header, code, sizeof header);
    const std::size_t words = size / 4;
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
    if (glsl[header[3]] != '\0')
        throw std::invalid_argument("not compiled shader code");
    result.glsl.assign(glsl, header[3]);
    return result;
}

std::string HlslCompiler::glslForWorkingFormat(const HlslShaderCode& code, GpuFormat workingFormat) {
    if (code.workingFormatImages == 0)
        return code.glsl;
    const auto wanted = static_cast<std::uint32_t>(spirvImageFormat(workingFormat));
    SpirvEditor editor(code.spirv);
    bool changed = false;
    retypeStorageImages(editor, [&](int imageRegister, std::uint32_t current) {
        if (imageRegister < 0 || imageRegister >= 32 || !(code.workingFormatImages & (1u << imageRegister)))
            return current;
        changed = changed || current != wanted;
        return wanted;
    });
    if (!changed)
        return code.glsl;
    // The same translation the code's own GLSL came from, on the retyped module.
    HlslCompileResult translated;
    if (!translateToGlsl(editor.assemble(), code.stage, translated))
        throw std::runtime_error(translated.messages);
    return translated.glsl;
}

}  // namespace Platform
