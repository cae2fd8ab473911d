#pragma once

// SPIR-V editing for the HLSL compiler (inside the platform layer only). The
// module is kept as a list of instructions; edits add names, decorations and
// global declarations, move global variables behind the types they now use,
// and rewrite function bodies.

#include <spirv_cross/spirv.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Platform::Internal {

struct SpirvInstruction {
    std::uint32_t opcode = 0;
    std::vector<std::uint32_t> operands; // the words after the first
};

// A literal string operand: bytes in little-endian words up to a NUL byte.
std::string literalString(const std::vector<std::uint32_t>& operands, std::size_t& at);

class SpirvEditor {
public:
    explicit SpirvEditor(const std::vector<std::uint32_t>& words);
    std::vector<std::uint32_t> assemble() const;
    std::uint32_t freshId() { return bound_++; }

    const SpirvInstruction* definition(std::uint32_t id) const;
    const SpirvInstruction& type(std::uint32_t id) const;
    std::uint32_t constantValue(std::uint32_t id) const;
    std::uint32_t decoration(std::uint32_t id, SpvDecoration kind, std::uint32_t fallback) const;
    bool hasDecoration(std::uint32_t id, SpvDecoration kind) const;

    // The value of a member decoration (Offset, MatrixStride); fallback when absent.
    std::uint32_t memberDecoration(std::uint32_t structId, std::uint32_t member, SpvDecoration kind,
                                   std::uint32_t fallback) const;

    std::string name(std::uint32_t id) const;
    bool hasMemberDecoration(std::uint32_t structId, std::uint32_t member, SpvDecoration kind) const;

    // Changes the value of an existing decoration of an id or of a member.
    void setDecorationValue(std::uint32_t id, SpvDecoration kind, std::uint32_t value);
    void setMemberDecorationValue(std::uint32_t structId, std::uint32_t member, SpvDecoration kind,
                                  std::uint32_t value);

    // A 32-bit unsigned integer constant, for access-chain indices.
    std::uint32_t uintConstant(std::uint32_t value);

    // A type with the given operands (after the result id), reusing an equal
    // declaration where there is one. Not for structs and arrays, whose
    // decorations make equal-looking declarations differ.
    std::uint32_t findOrAddType(std::uint32_t opcode, const std::vector<std::uint32_t>& operands);
    std::uint32_t addType(std::uint32_t opcode, const std::vector<std::uint32_t>& operands);
    std::uint32_t floatType();

    // Copies the names and decorations (of the type and its members) of one
    // id to another.
    void copyNamesAndDecorations(std::uint32_t from, std::uint32_t to);

    // Redeclares a global variable with another pointer type, behind the new
    // declarations so that the type is known where the variable is.
    void retypeVariable(std::uint32_t variable, std::uint32_t pointerType);

    std::size_t firstFunction() const { return firstFunction_; }
    std::vector<SpirvInstruction>& instructions() { return instructions_; }
    const std::vector<SpirvInstruction>& instructions() const { return instructions_; }

    // The name of a struct member (OpMemberName); empty when there is none.
    std::string memberName(std::uint32_t structId, std::uint32_t member) const;

    // The string of an OpDecorateString decoration of the id; empty when absent.
    std::string decorationString(std::uint32_t id, SpvDecoration kind) const;

    void addDecoration(std::uint32_t id, SpvDecoration kind, std::vector<std::uint32_t> values = {});
    void addDecorationString(std::uint32_t id, SpvDecoration kind, std::string_view text);

    // A new global variable of the pointer type in the storage class.
    std::uint32_t addGlobalVariable(std::uint32_t pointerType, SpvStorageClass storage);

    // Declares the extension unless the module already does.
    void ensureExtension(std::string_view name);

    // Global variables of a storage class, with their pointee types.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> variables(SpvStorageClass storage) const;

private:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    void index(const SpirvInstruction& instruction, std::size_t at);
    std::size_t firstDeclaration() const;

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

} // namespace Platform::Internal
