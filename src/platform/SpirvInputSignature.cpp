/*
 * Reads the Input variables of the first entry point's interface into SignatureInput records, and
 * later merges such a list back into a module that may have lost some of them.
 * restoreInputSignature calls signatureInputs itself to learn what the edited module still has,
 * then matches the two lists by semantic and by location or built-in kind. The ids in the declared
 * list are never used in the edited module. stageInputOf turns a record into the HlslStageInput
 * form, splitting the semantic into name and index.
 */
#include "platform/SpirvInputSignature.h"

#include "platform/SpirvEditor.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string_view>

namespace Platform::Internal {
namespace {

constexpr std::string_view semanticExtension = "SPV_GOOGLE_hlsl_functionality1";

// Where the interface ids of an OpEntryPoint start (after the name).
std::size_t interfaceStart(const SpirvInstruction& entryPoint)
{
    // Operand 0 is the execution model and operand 1 the function id, so the name starts at 2.
    // literalString moves `at` past it: "main" and its NUL fill two words, so the interface starts
    // at 4.
    std::size_t at = 2;
    literalString(entryPoint.operands, at);
    return at;
}

// Gives float3 as Float with 3 components and a plain int as SInt with 1. A matrix, array, struct
// or other width ends as Other with 0 components, which keeps it from being declared again.
void describeValueType(const SpirvEditor& editor, std::uint32_t typeId, ScalarKind& kind, int& components)
{
    SpirvInstruction type = editor.type(typeId);
    components = 1;
    // Type operands begin with the result id, so a vector has its component type at 1 and its
    // count at 2.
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

// The reverse of describeValueType. Other has no type to build, so callers must sort it out first.
std::uint32_t valueType(SpirvEditor& editor, ScalarKind kind, int components)
{
    std::uint32_t scalar = 0;
    switch (kind) {
    case ScalarKind::Float:
        scalar = editor.floatType();
        break;
    case ScalarKind::SInt:
        scalar = editor.findOrAddType(SpvOpTypeInt, {32, 1});
        break;
    case ScalarKind::UInt:
        scalar = editor.findOrAddType(SpvOpTypeInt, {32, 0});
        break;
    case ScalarKind::Bool:
        scalar = editor.findOrAddType(SpvOpTypeBool, {});
        break;
    case ScalarKind::Other:
        throw std::logic_error("no value type for this input");
    }
    // SPIR-V has no one-component vectors, so a single component stays a scalar.
    if (components == 1)
        return scalar;
    return editor.findOrAddType(SpvOpTypeVector, {scalar, static_cast<std::uint32_t>(components)});
}

} // namespace

std::size_t entryPointIndex(const SpirvEditor& editor)
{
    const auto& instructions = editor.instructions();
    // Entry points are declared ahead of all functions, so the search can stop at the first one.
    for (std::size_t i = 0; i < editor.firstFunction(); ++i)
        if (instructions[i].opcode == SpvOpEntryPoint)
            return i;
    return instructions.size();
}

std::vector<SignatureInput> signatureInputs(const SpirvEditor& editor)
{
    std::vector<SignatureInput> inputs;
    std::size_t entry = entryPointIndex(editor);
    if (entry == editor.instructions().size())
        return inputs;
    const auto& entryPoint = editor.instructions()[entry];
    for (std::size_t k = interfaceStart(entryPoint); k < entryPoint.operands.size(); ++k) {
        std::uint32_t id = entryPoint.operands[k];
        // The interface may also list outputs and other globals. OpVariable holds its pointer type
        // at operand 0 and its storage class at 2.
        const auto* variable = editor.definition(id);
        if (!variable || variable->opcode != SpvOpVariable || variable->operands[2] != SpvStorageClassInput)
            continue;
        SignatureInput input;
        input.variable = id;
        input.semantic = editor.decorationString(id, SpvDecorationHlslSemanticGOOGLE);
        // HLSL semantics ignore case, so one spelling lets them be compared as plain strings.
        std::transform(input.semantic.begin(), input.semantic.end(), input.semantic.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        // A built-in keeps location -1; an input without a Location decoration reads as 0.
        input.builtIn = editor.hasDecoration(id, SpvDecorationBuiltIn);
        if (input.builtIn)
            input.builtInKind = editor.decoration(id, SpvDecorationBuiltIn, 0);
        else
            input.location = static_cast<int>(editor.decoration(id, SpvDecorationLocation, 0));
        for (SpvDecoration kind :
             {SpvDecorationFlat, SpvDecorationNoPerspective, SpvDecorationCentroid, SpvDecorationSample})
            if (editor.hasDecoration(id, kind))
                input.interpolation.push_back(static_cast<std::uint32_t>(kind));
        // The variable's type is a pointer, whose operand 2 is the pointee type.
        describeValueType(editor, editor.type(variable->operands[0]).operands[2], input.kind, input.components);
        inputs.push_back(std::move(input));
    }
    return inputs;
}

void restoreInputSignature(SpirvEditor& editor, const std::vector<SignatureInput>& declared, GpuShaderStage stage)
{
    std::size_t entry = entryPointIndex(editor);
    if (declared.empty() || entry == editor.instructions().size())
        return;
    // Taken before anything is added, so it lists only the inputs that survived.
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
        // Comes after the search on purpose: an input of kind Other that survived still gets its
        // declared place, and only a lost one is dropped.
        if (input.kind == ScalarKind::Other)
            continue;
        std::uint32_t pointer = editor.findOrAddType(
            SpvOpTypePointer, {SpvStorageClassInput, valueType(editor, input.kind, input.components)});
        std::uint32_t variable = editor.addGlobalVariable(pointer, SpvStorageClassInput);
        if (input.builtIn)
            editor.addDecoration(variable, SpvDecorationBuiltIn, {input.builtInKind});
        else
            editor.addDecoration(variable, SpvDecorationLocation, {static_cast<std::uint32_t>(input.location)});
        // Remembers whether Flat was among the recorded decorations, so that the integer rule
        // below doesn't add it twice.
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
    // Surviving inputs with no declared counterpart go last. They must stay listed, because SPIR-V
    // requires the interface to name the Input variables that the entry point uses.
    for (std::size_t i = 0; i < kept.size(); ++i)
        if (!matched[i])
            inputs.push_back(kept[i].variable);

    // `entry` was found before the additions, so it stays right only while they leave the
    // positions in instructions() unchanged.
    auto& entryPoint = editor.instructions()[entry];
    std::size_t start = interfaceStart(entryPoint);
    // Saved before the resize cuts them off; they keep their relative order behind the inputs.
    // With A, B, C declared and an interface of C, A and output O, the result is A, new B, C, O.
    std::vector<std::uint32_t> others;
    for (std::size_t k = start; k < entryPoint.operands.size(); ++k) {
        const auto* variable = editor.definition(entryPoint.operands[k]);
        if (!variable || variable->opcode != SpvOpVariable || variable->operands[2] != SpvStorageClassInput)
            others.push_back(entryPoint.operands[k]);
    }
    entryPoint.operands.resize(start);
    entryPoint.operands.insert(entryPoint.operands.end(), inputs.begin(), inputs.end());
    entryPoint.operands.insert(entryPoint.operands.end(), others.begin(), others.end());
    // The semantic decoration belongs to this extension, so the module must declare it once such a
    // decoration has been added.
    if (addedSemantic)
        editor.ensureExtension(semanticExtension);
}

HlslStageInput stageInputOf(const SignatureInput& input)
{
    HlslStageInput result;
    result.semantic = input.semantic;
    // Walks back over trailing digits: "TEXCOORD12" stops at 8, giving the name "TEXCOORD" and
    // index 12.
    std::size_t digits = input.semantic.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(input.semantic[digits - 1])))
        --digits;
    result.semanticName = input.semantic.substr(0, digits);
    // Nine digits are at most 999999999, which fits 32 bits. With no digits or more than nine,
    // semanticIndex keeps its default.
    if (digits < input.semantic.size() && input.semantic.size() - digits <= 9)
        result.semanticIndex = static_cast<unsigned>(std::stoul(input.semantic.substr(digits)));
    result.location = input.builtIn ? -1 : input.location;
    result.components = input.components;
    // One low bit per component: 3 gives (1 << 3) - 1 = 7, and an input of kind Other gives 0.
    result.mask = input.components > 0 ? (1u << input.components) - 1 : 0;
    switch (input.kind) {
    case ScalarKind::Float:
        result.componentType = HlslComponentType::Float32;
        break;
    case ScalarKind::SInt:
        result.componentType = HlslComponentType::SInt32;
        break;
    // Bool has no component type of its own here and is reported as UInt32.
    case ScalarKind::UInt:
    case ScalarKind::Bool:
        result.componentType = HlslComponentType::UInt32;
        break;
    case ScalarKind::Other:
        result.componentType = HlslComponentType::Unknown;
        break;
    }
    // rfind with position 0 tests the prefix only. An "SV_" semantic counts as a system value even
    // when it was given a location.
    result.systemValue = input.builtIn || result.semantic.rfind("SV_", 0) == 0;
    return result;
}

GpuShaderStage stageOfExecutionModel(std::uint32_t model)
{
    switch (model) {
    case SpvExecutionModelVertex:
        return GpuShaderStage::Vertex;
    case SpvExecutionModelGLCompute:
        return GpuShaderStage::Compute;
    // The fragment model and every model not named above count as Pixel.
    default:
        return GpuShaderStage::Pixel;
    }
}

} // namespace Platform::Internal
