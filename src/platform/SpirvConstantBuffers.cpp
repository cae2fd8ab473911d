#include "platform/SpirvConstantBuffers.h"

#include "platform/SpirvEditor.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <stdexcept>

namespace Platform::Internal {
namespace {

std::uint32_t roundUp16(std::uint32_t bytes)
{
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
        : editor_(editor), placedBlocks_(placedBlocks)
    {
    }

    void run()
    {
        for (auto [variable, block] : editor_.variables(SpvStorageClassUniform)) {
            if (editor_.type(block).opcode != SpvOpTypeStruct || !editor_.hasDecoration(block, SpvDecorationBlock))
                continue;
            if (!placedBlocks_.count(editor_.name(block)))
                apply(block);
        }
    }

private:
    std::vector<std::uint32_t> offsets(std::uint32_t structId) const
    {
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

    bool startsOnNewRow(std::uint32_t typeId) const
    {
        auto opcode = editor_.type(typeId).opcode;
        return opcode == SpvOpTypeStruct || opcode == SpvOpTypeArray || opcode == SpvOpTypeMatrix;
    }

public:
    // Bytes a value of the type occupies in a constant buffer: the last row
    // of an array, struct or matrix counts only as far as it is used.
    std::uint32_t sizeOf(std::uint32_t typeId, bool rowMajor) const
    {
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
    void apply(std::uint32_t structId)
    {
        if (!done_.insert(structId).second)
            return;
        auto memberOffsets = offsets(structId);
        const auto declaration = editor_.type(structId);
        for (std::uint32_t k = 0; k < memberOffsets.size(); ++k) {
            editor_.setMemberDecorationValue(structId, k, SpvDecorationOffset, memberOffsets[k]);
            applyToType(declaration.operands[k + 1], editor_.hasMemberDecoration(structId, k, SpvDecorationRowMajor));
        }
    }

    void applyToType(std::uint32_t typeId, bool rowMajor)
    {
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

    void run()
    {
        for (auto [variable, block] : editor_.variables(SpvStorageClassUniform)) {
            if (editor_.type(block).opcode != SpvOpTypeStruct || !editor_.hasDecoration(block, SpvDecorationBlock))
                continue; // a structured buffer (BufferBlock), not a constant buffer
            std::uint32_t floatBlock = floatVersion(block);
            if (floatBlock != block)
                editor_.retypeVariable(variable,
                                       editor_.findOrAddType(SpvOpTypePointer, {SpvStorageClassUniform, floatBlock}));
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
                continue; // uses of the copy go to the original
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
    std::uint32_t floatVersion(std::uint32_t id)
    {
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

    std::uint32_t elementType(std::uint32_t id, std::uint32_t indexId) const
    {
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

    bool isComposite(std::uint32_t typeId) const
    {
        auto opcode = editor_.type(typeId).opcode;
        return opcode == SpvOpTypeArray || opcode == SpvOpTypeStruct;
    }

    // Instructions that may take a pointer into a constant buffer other than
    // access chains and loads; none of them is expected after legalisation.
    static bool usesIdOperands(std::uint32_t opcode)
    {
        return opcode == SpvOpStore || opcode == SpvOpCopyMemory || opcode == SpvOpFunctionCall ||
               opcode == SpvOpPtrAccessChain || opcode == SpvOpInBoundsPtrAccessChain || opcode == SpvOpPhi ||
               opcode == SpvOpSelect || opcode == SpvOpArrayLength;
    }

    SpirvInstruction accessChain(const Pointer& pointer, std::uint32_t result)
    {
        std::uint32_t pointerType = editor_.findOrAddType(SpvOpTypePointer, {SpvStorageClassUniform, pointer.newType});
        SpirvInstruction chain{SpvOpAccessChain, {pointerType, result, pointer.base}};
        chain.operands.insert(chain.operands.end(), pointer.indices.begin(), pointer.indices.end());
        return chain;
    }

    // Emits the load of the pointer's value as result (of the declared type):
    // arrays and structs element by element, integers through a bitcast of
    // the stored float bits.
    void load(const Pointer& pointer, std::uint32_t result, std::vector<SpirvInstruction>& out)
    {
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
        std::vector<std::pair<std::uint32_t, std::uint32_t>> parts; // (declared, stored) per element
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

} // namespace

void layOutConstantBuffers(SpirvEditor& editor, const std::set<std::string>& placedBlocks)
{
    D3DConstantBufferLayout(editor, placedBlocks).run();
}

void makeConstantBuffersFlattenable(SpirvEditor& editor)
{
    FlattenableConstantBuffers(editor).run();
}

void bindGlobalsAtRegister0(SpirvEditor& editor)
{
    std::uint32_t globals = 0;
    for (auto [variable, block] : editor.variables(SpvStorageClassUniform)) {
        if (editor.type(block).opcode != SpvOpTypeStruct || !editor.hasDecoration(block, SpvDecorationBlock))
            continue;
        if (editor.name(block) == "$Global")
            globals = variable;
        else if (editor.decoration(variable, SpvDecorationBinding, 0) == 0)
            return;
    }
    if (globals != 0)
        editor.setDecorationValue(globals, SpvDecorationBinding, 0);
}

std::vector<HlslConstantBuffer> constantBuffersOf(SpirvEditor& editor)
{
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
            member.size =
                layout.sizeOf(declaration.operands[k + 1], editor.hasMemberDecoration(block, k, SpvDecorationRowMajor));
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

} // namespace Platform::Internal
