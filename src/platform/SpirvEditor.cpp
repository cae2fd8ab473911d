/*
 * Splits a SPIR-V module into a list of instructions, answers questions about its declarations,
 * names and decorations, and writes it back with changes. The constructor indexes what is declared
 * ahead of the first function in definitions_. Additions stay out of the instruction list: they
 * wait in queues of their own until assemble merges each at its place. So definition, type and
 * constantValue see a new declaration at once, while the queries for names, decorations and
 * variables scan the list alone and miss what is queued. Stored positions are indexes into that
 * list, so instructions may be inserted or removed only from the first function on.
 */
#include "platform/SpirvEditor.h"

#include <fmt/format.h>

#include <algorithm>
#include <stdexcept>

namespace Platform::Internal {
namespace {

constexpr std::uint32_t spirvMagic = 0x07230203;

// Relies on the type opcodes being numbered in one run. Each of them has the id it concerns as its
// first operand, which is where index and firstDeclaration's callers expect types to differ from
// constants.
bool isTypeDeclaration(std::uint32_t opcode)
{
    return opcode >= SpvOpTypeVoid && opcode <= SpvOpTypeForwardPointer;
}

// Global variables and undefined values count here too, because they share the constants' operand
// order: result type first, result id second. index depends on that order when it picks the key
// for definitions_.
bool isConstantDeclaration(std::uint32_t opcode)
{
    return (opcode >= SpvOpConstantTrue && opcode <= SpvOpSpecConstantOp) || opcode == SpvOpVariable ||
           opcode == SpvOpUndef;
}

// The run from OpDecorate also takes in member decorations and decoration groups; the three
// further opcodes are numbered outside it and have to be named one by one.
bool isAnnotation(std::uint32_t opcode)
{
    return (opcode >= SpvOpDecorate && opcode <= SpvOpGroupMemberDecorate) || opcode == SpvOpDecorateId ||
           opcode == SpvOpDecorateString || opcode == SpvOpMemberDecorateString;
}

bool isDebugName(std::uint32_t opcode)
{
    return opcode == SpvOpName || opcode == SpvOpMemberName;
}

// The operand words of a literal string: bytes in little-endian words, NUL
// terminated, padded with zeros.
std::vector<std::uint32_t> literalWords(std::string_view text)
{
    // The extra word leaves room for the NUL: "abc" fits in one word with its terminator, while
    // "abcd" takes two, the second being all zero.
    std::vector<std::uint32_t> words(text.size() / 4 + 1, 0);
    // The cast to unsigned char keeps a UTF-8 byte of 0x80 or more from being sign-extended over
    // the higher bytes of the word. "abcd" gives 0x64636261.
    for (std::size_t i = 0; i < text.size(); ++i)
        words[i / 4] |= static_cast<std::uint32_t>(static_cast<unsigned char>(text[i])) << (8 * (i % 4));
    return words;
}

} // namespace

// A literal string operand: bytes in little-endian words up to a NUL byte.
std::string literalString(const std::vector<std::uint32_t>& operands, std::size_t& at)
{
    // Leaves at on the operand after the string, so that a caller can go on reading from there.
    // Without a NUL the text ends with the operands. The word 0x00636261 gives "abc" and moves at
    // by one.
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

SpirvEditor::SpirvEditor(const std::vector<std::uint32_t>& words)
{
    // The header is five words long and starts with the magic number; a module stored in the other
    // byte order fails this test as well.
    if (words.size() < 5 || words[0] != spirvMagic)
        throw std::runtime_error("not a SPIR-V module");
    header_.assign(words.begin(), words.begin() + 5);
    bound_ = header_[3];
    for (std::size_t at = 5; at < words.size();) {
        // The high half of the first word counts the instruction's words, itself included, and the
        // low half is the opcode: 0x0004003B is opcode 59 with three operands.
        std::uint32_t count = words[at] >> 16;
        // A count of zero would keep the loop at the same word for ever, and one past the end
        // would read beyond the vector.
        if (count == 0 || at + count > words.size())
            throw std::runtime_error("truncated SPIR-V instruction");
        auto first = words.begin() + static_cast<std::ptrdiff_t>(at);
        SpirvInstruction instruction{words[at] & 0xFFFF, std::vector<std::uint32_t>(first + 1, first + count)};
        at += count;
        // Indexed before the move below, which empties the instruction; the current size is the
        // position it is about to get.
        index(instruction, instructions_.size());
        instructions_.push_back(std::move(instruction));
    }
    // A module without functions gets the end of the list as its boundary, so the scans up to
    // firstFunction_ cover everything and new globals go last.
    if (firstFunction_ == npos)
        firstFunction_ = instructions_.size();
}

std::vector<std::uint32_t> SpirvEditor::assemble() const
{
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
    // Runs one step past the last instruction, so that additions whose place is the very end are
    // still written.
    for (std::size_t i = 0; i <= instructions_.size(); ++i) {
        if (i == extensionAt)
            emitAll(newExtensions_);
        if (i == nameAt)
            emitAll(newNames_);
        if (i == annotationAt)
            emitAll(newAnnotations_);
        // New globals follow every existing declaration and may refer to any of them. Among
        // themselves they keep the order in which they were added, so a type must be added before
        // whatever uses it.
        if (i == firstFunction_)
            emitAll(newGlobals_);
        if (i == instructions_.size())
            break;
        const auto& instruction = instructions_[i];
        // The old declaration of a retyped variable is dropped here; its replacement is among the
        // new globals.
        if (i < firstFunction_ && instruction.opcode == SpvOpVariable && movedVariables_.count(instruction.operands[1]))
            continue;
        emit(instruction);
    }
    // The copied header still has the bound that was read in. It must be greater than every id in
    // the module, including those handed out since.
    words[3] = bound_;
    return words;
}

const SpirvInstruction* SpirvEditor::definition(std::uint32_t id) const
{
    auto found = definitions_.find(id);
    return found == definitions_.end() ? nullptr : &found->second;
}

const SpirvInstruction& SpirvEditor::type(std::uint32_t id) const
{
    auto* found = definition(id);
    if (!found || !isTypeDeclaration(found->opcode))
        throw std::runtime_error(fmt::format("SPIR-V id {} is not a type", id));
    return *found;
}

// Takes plain OpConstant only; specialization constants and true or false throw. The result is the
// first literal word, which for a 64-bit constant is just the low half.
std::uint32_t SpirvEditor::constantValue(std::uint32_t id) const
{
    auto* found = definition(id);
    if (!found || found->opcode != SpvOpConstant || found->operands.size() < 3)
        throw std::runtime_error(fmt::format("SPIR-V id {} is not a constant", id));
    return found->operands[2];
}

// Gives the first value word of the first match. A decoration that carries no value yields the
// fallback, so hasDecoration is the one to ask about flags such as Block.
std::uint32_t SpirvEditor::decoration(std::uint32_t id, SpvDecoration kind, std::uint32_t fallback) const
{
    for (std::size_t i = 0; i < firstFunction_; ++i) {
        const auto& instruction = instructions_[i];
        if (instruction.opcode == SpvOpDecorate && instruction.operands.size() >= 3 && instruction.operands[0] == id &&
            instruction.operands[1] == static_cast<std::uint32_t>(kind))
            return instruction.operands[2];
    }
    return fallback;
}

bool SpirvEditor::hasDecoration(std::uint32_t id, SpvDecoration kind) const
{
    for (std::size_t i = 0; i < firstFunction_; ++i) {
        const auto& instruction = instructions_[i];
        if (instruction.opcode == SpvOpDecorate && instruction.operands.size() >= 2 && instruction.operands[0] == id &&
            instruction.operands[1] == static_cast<std::uint32_t>(kind))
            return true;
    }
    return false;
}

// Unlike decoration, this returns 0 for a decoration that is present without a value, such as
// RowMajor. hasMemberDecoration needs that to tell it from an absent one.
std::uint32_t SpirvEditor::memberDecoration(std::uint32_t structId, std::uint32_t member, SpvDecoration kind,
                                            std::uint32_t fallback) const
{
    for (std::size_t i = 0; i < firstFunction_; ++i) {
        const auto& instruction = instructions_[i];
        if (instruction.opcode == SpvOpMemberDecorate && instruction.operands.size() >= 3 &&
            instruction.operands[0] == structId && instruction.operands[1] == member &&
            instruction.operands[2] == static_cast<std::uint32_t>(kind))
            return instruction.operands.size() >= 4 ? instruction.operands[3] : 0;
    }
    return fallback;
}

std::string SpirvEditor::name(std::uint32_t id) const
{
    for (std::size_t i = 0; i < firstFunction_; ++i) {
        const auto& instruction = instructions_[i];
        if (instruction.opcode == SpvOpName && instruction.operands.size() >= 2 && instruction.operands[0] == id) {
            std::size_t at = 1;
            return literalString(instruction.operands, at);
        }
    }
    return {};
}

bool SpirvEditor::hasMemberDecoration(std::uint32_t structId, std::uint32_t member, SpvDecoration kind) const
{
    constexpr std::uint32_t absent = 0xFFFFFFFF;
    return memberDecoration(structId, member, kind, absent) != absent;
}

// Overwrites values in place and adds nothing: an id without this decoration stays as it is.
// Copies already queued by copyNamesAndDecorations keep the old value, so a layout has to be
// changed before its types are copied.
void SpirvEditor::setDecorationValue(std::uint32_t id, SpvDecoration kind, std::uint32_t value)
{
    for (std::size_t i = 0; i < firstFunction_; ++i) {
        auto& instruction = instructions_[i];
        if (instruction.opcode == SpvOpDecorate && instruction.operands.size() >= 3 && instruction.operands[0] == id &&
            instruction.operands[1] == static_cast<std::uint32_t>(kind))
            instruction.operands[2] = value;
    }
}

void SpirvEditor::setMemberDecorationValue(std::uint32_t structId, std::uint32_t member, SpvDecoration kind,
                                           std::uint32_t value)
{
    for (std::size_t i = 0; i < firstFunction_; ++i) {
        auto& instruction = instructions_[i];
        if (instruction.opcode == SpvOpMemberDecorate && instruction.operands.size() >= 4 &&
            instruction.operands[0] == structId && instruction.operands[1] == member &&
            instruction.operands[2] == static_cast<std::uint32_t>(kind))
            instruction.operands[3] = value;
    }
}

std::uint32_t SpirvEditor::uintConstant(std::uint32_t value)
{
    // Has to come before the loop, since it may insert into definitions_. Comparing the type as
    // well as the value keeps a signed or float constant with the same bits from being reused.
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

// The operands are given without the result id, which the comparison skips: {32, 0} matches an
// OpTypeInt stored as {id, 32, 0}. Lengths must agree too.
std::uint32_t SpirvEditor::findOrAddType(std::uint32_t opcode, const std::vector<std::uint32_t>& operands)
{
    for (const auto& [id, instruction] : definitions_)
        if (instruction.opcode == opcode &&
            std::equal(operands.begin(), operands.end(), instruction.operands.begin() + 1, instruction.operands.end()))
            return id;
    return addType(opcode, operands);
}

// Adds a new id even when an equal type exists. Arrays and structs need this where the copy is to
// carry its own decorations, because strides and offsets belong to the id.
std::uint32_t SpirvEditor::addType(std::uint32_t opcode, const std::vector<std::uint32_t>& operands)
{
    SpirvInstruction instruction{opcode, {freshId()}};
    instruction.operands.insert(instruction.operands.end(), operands.begin(), operands.end());
    definitions_[instruction.operands[0]] = instruction;
    newGlobals_.push_back(instruction);
    return instruction.operands[0];
}

std::uint32_t SpirvEditor::floatType()
{
    for (const auto& [id, instruction] : definitions_)
        if (instruction.opcode == SpvOpTypeFloat && instruction.operands[1] == 32)
            return id;
    return addType(SpvOpTypeFloat, {32});
}

// Member names and member decorations have the struct's id as their first operand too, so one
// comparison covers the type and its members. Only what the parsed list holds is copied, with its
// current values.
void SpirvEditor::copyNamesAndDecorations(std::uint32_t from, std::uint32_t to)
{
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

// The variable keeps its id, so its uses stay valid, but its declaration moves to the new globals:
// the pointer type may itself be new, and SPIR-V wants it declared before the variable.
void SpirvEditor::retypeVariable(std::uint32_t variable, std::uint32_t pointerType)
{
    auto* old = definition(variable);
    if (!old || old->opcode != SpvOpVariable)
        throw std::runtime_error("not a global variable");
    // Copied first, because old points to the very entry that is replaced below.
    SpirvInstruction instruction = *old;
    instruction.operands[0] = pointerType;
    definitions_[variable] = instruction;
    newGlobals_.push_back(instruction);
    movedVariables_.insert(variable);
}

std::string SpirvEditor::memberName(std::uint32_t structId, std::uint32_t member) const
{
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

std::string SpirvEditor::decorationString(std::uint32_t id, SpvDecoration kind) const
{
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

// Does not look for an existing decoration of the same kind; setDecorationValue is the way to
// change one.
void SpirvEditor::addDecoration(std::uint32_t id, SpvDecoration kind, std::vector<std::uint32_t> values)
{
    SpirvInstruction instruction{SpvOpDecorate, {id, static_cast<std::uint32_t>(kind)}};
    instruction.operands.insert(instruction.operands.end(), values.begin(), values.end());
    newAnnotations_.push_back(std::move(instruction));
}

void SpirvEditor::addDecorationString(std::uint32_t id, SpvDecoration kind, std::string_view text)
{
    SpirvInstruction instruction{SpvOpDecorateString, {id, static_cast<std::uint32_t>(kind)}};
    auto words = literalWords(text);
    instruction.operands.insert(instruction.operands.end(), words.begin(), words.end());
    newAnnotations_.push_back(std::move(instruction));
}

std::uint32_t SpirvEditor::addGlobalVariable(std::uint32_t pointerType, SpvStorageClass storage)
{
    SpirvInstruction variable{SpvOpVariable, {pointerType, freshId(), static_cast<std::uint32_t>(storage)}};
    definitions_[variable.operands[1]] = variable;
    newGlobals_.push_back(variable);
    return variable.operands[1];
}

// The queued extensions are searched as well, so that asking twice before assembling adds the name
// once.
void SpirvEditor::ensureExtension(std::string_view name)
{
    auto present = [&](const SpirvInstruction& instruction) {
        std::size_t at = 0;
        return instruction.opcode == SpvOpExtension && literalString(instruction.operands, at) == name;
    };
    if (std::any_of(instructions_.begin(), instructions_.end(), present) ||
        std::any_of(newExtensions_.begin(), newExtensions_.end(), present))
        return;
    newExtensions_.push_back({SpvOpExtension, literalWords(name)});
}

// Pairs each variable's id with the type its pointer leads to. A retyped variable is still listed
// with its earlier type, as retypeVariable leaves the parsed list alone.
std::vector<std::pair<std::uint32_t, std::uint32_t>> SpirvEditor::variables(SpvStorageClass storage) const
{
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

void SpirvEditor::index(const SpirvInstruction& instruction, std::size_t at)
{
    // Once a function has begun, nothing more is recorded: local variables and undefined values
    // inside bodies stay out of definitions_.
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

// Fallback place for names or annotations when the module has none; without any declaration it is
// the start of the functions.
std::size_t SpirvEditor::firstDeclaration() const
{
    for (std::size_t i = 0; i < instructions_.size(); ++i)
        if (isTypeDeclaration(instructions_[i].opcode) || isConstantDeclaration(instructions_[i].opcode))
            return i;
    return firstFunction_;
}

} // namespace Platform::Internal
