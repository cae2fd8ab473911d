#include "media/ModelLoaderObj.h"

#include "media/ModelBuffer.h"
#include "plugin/io/InputService.h"
#include "resource/ShaderStateResource.h"
#include "shader/SamplerStateList.h"
#include "system/Exception.h"
#include "system/File.h"
#include "system/FileName.h"
#include "system/Log.h"
#include "system/NumberText.h"
#include "system/StringHelper.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <system_error>

namespace Media {

namespace {

constexpr const char* loadPlace = "Media::ModelLoaderObj::loadFromFile";

// Characters the standard conversions skip in front of a number.
bool isConversionSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isControlOrSpace(char c)
{
    return static_cast<unsigned char>(c) <= 32;
}

// The standard string-to-int conversion in base 10, without the locale.
std::int32_t toInt(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && isConversionSpace(text[i]))
        ++i;
    if (i < text.size() && text[i] == '+')
        ++i;
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    std::int32_t value = 0;
    std::from_chars_result result{first, std::errc::invalid_argument};
    // A '+' was taken already; a second sign is no number.
    if (first != last && !(i > 0 && text[i - 1] == '+' && *first == '-'))
        result = std::from_chars(first, last, value, 10);
    if (result.ec == std::errc::invalid_argument)
        throw std::invalid_argument("invalid stoi argument");
    if (result.ec == std::errc::result_out_of_range)
        throw std::out_of_range("stoi argument out of range");
    return value;
}

// A one-based index read from a face reference, made zero-based. The lowest
// int stays the lowest (rather than wrapping): it fails as an index anyway.
std::int32_t toZeroBasedIndex(std::string_view field)
{
    std::int32_t value = toInt(field);
    return value == std::numeric_limits<std::int32_t>::min() ? value : value - 1;
}

// Tokens separated by runs of spaces; a token ends at the first character of
// code 32 or less, and the list ends at the first empty token (so a tab
// between two tokens ends the list).
std::vector<std::string_view> splitTokens(std::string_view text)
{
    std::vector<std::string_view> tokens;
    std::size_t i = 0;
    for (;;) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        const std::size_t start = i;
        while (i < text.size() && !isControlOrSpace(text[i]))
            ++i;
        if (i == start)
            return tokens;
        tokens.push_back(text.substr(start, i - start));
    }
}

// Calls lineAction(keyword, argument) for every line of the file's text.
// Leading spaces and tabs are skipped; the keyword runs to the first
// character of code 32 or less, one space behind it is skipped, and the rest
// of the line is the argument.
template <class LineAction>
void forEachLine(const std::string& text, LineAction&& lineAction)
{
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string_view line(text.data() + start, end - start);
        start = end + 1;
        std::size_t i = 0;
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        std::size_t k = i;
        while (k < line.size() && !isControlOrSpace(line[k]))
            ++k;
        std::string_view keyword = line.substr(i, k - i);
        if (k < line.size() && line[k] == ' ')
            ++k;
        if (!keyword.empty())
            lineAction(keyword, line.substr(k));
    }
}

// The largest model file read: a model of millions of faces, while its text
// and the lists parsed from it stay a bounded part of the memory.
constexpr std::uint64_t kMaxModelFileBytes = 512ull << 20;
// The largest material library read: names, colours and texture names of
// materials take far less.
constexpr std::uint64_t kMaxMaterialFileBytes = 16ull << 20;

// The whole file as text, CR LF read as LF; false when it cannot be opened,
// as for a file that is missing, not a regular file or beyond maxBytes.
bool readTextFile(const std::wstring& path, std::uint64_t maxBytes, std::string& text)
{
    if (System::File::readWhole(path, maxBytes, text) != System::File::ReadResult::Read)
        return false;
    // In place: the text is never held twice.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            text[kept++] = text[i];
    text.resize(kept);
    return true;
}

// A file name written in a model file: UTF-8 when it is valid UTF-8, else
// the legacy code page; '\' separators of the other platform become '/'.
std::wstring fileNameOf(std::string_view bytes)
{
    std::wstring name = System::isValidUtf8(bytes) ? System::toWideString(bytes) : System::fromLegacyString(bytes);
    return System::FileName::toInternalPath(std::move(name));
}

// Entry 2 of the sampler-state list of the drawing-resource service that
// exists now (linear filtering, wrap addressing), or null.
struct SamplerSource : Resource::ShaderStateResource {
    ComResource<SamplerState>* linearWrap() const { return samplerStateList ? &(*samplerStateList)[2] : nullptr; }
};

} // namespace

std::shared_ptr<ModelBuffer> ModelLoaderObj::loadFromFile(const std::wstring& path, bool adjust)
{
    std::wstring fullPath = path;
    System::FileName::expandVariable(fullPath);
    std::string text;
    if (!readTextFile(fullPath, kMaxModelFileBytes, text))
        throw System::makeException(loadPlace, "obj file read failed", nullptr);
    directory = System::FileName::getDirectory(fullPath) + L"/";
    positions.clear();
    textureCoordinates.clear();
    normals.clear();
    faceGroups.clear();
    materials.clear();
    currentFaceGroup = noFaceGroup;
    currentMaterial = nullptr;
    adjustCoordinates = adjust;

    forEachLine(text, [this](std::string_view keyword, std::string_view argument) { parseObjLine(keyword, argument); });
    return buildGroups();
}

void ModelLoaderObj::parseObjLine(std::string_view keyword, std::string_view argument)
{
    if (keyword == "mtllib") {
        parseMaterial(argument);
        return;
    }
    if (keyword != "v" && keyword != "vt" && keyword != "vn" && keyword != "f" && keyword != "g" && keyword != "usemtl")
        return;
    const std::vector<std::string_view> tokens = splitTokens(argument);
    if (keyword == "v") {
        if (tokens.size() >= 3)
            positions.push_back(
                {System::textToFloat(tokens[0]), -System::textToFloat(tokens[1]), System::textToFloat(tokens[2])});
    } else if (keyword == "vt") {
        if (tokens.size() >= 2)
            textureCoordinates.push_back({System::textToFloat(tokens[0]), System::textToFloat(tokens[1])});
    } else if (keyword == "vn") {
        if (tokens.size() >= 3)
            normals.push_back(
                {System::textToFloat(tokens[0]), -System::textToFloat(tokens[1]), System::textToFloat(tokens[2])});
    } else if (keyword == "f") {
        if (currentFaceGroup == noFaceGroup)
            startFaceGroup();
        parseFace(tokens);
    } else if (keyword == "g") {
        // A group name is not kept; an unused current group is reused.
        if (!tokens.empty() && (currentFaceGroup == noFaceGroup || !faceGroups[currentFaceGroup].indices.empty()))
            startFaceGroup();
    } else if (keyword == "usemtl") {
        if (tokens.empty())
            return;
        if (currentFaceGroup == noFaceGroup || !faceGroups[currentFaceGroup].indices.empty())
            startFaceGroup();
        faceGroups[currentFaceGroup].materialName = std::string(tokens[0]);
    }
}

void ModelLoaderObj::startFaceGroup()
{
    faceGroups.emplace_back();
    currentFaceGroup = faceGroups.size() - 1;
}

// Each reference is "v/vt/vn" or "v//vn": cut at '/' into up to three fields.
// A polygon of k references becomes the fan (t0, ti, ti+1).
void ModelLoaderObj::parseFace(const std::vector<std::string_view>& tokens)
{
    if (tokens.size() < 3)
        return;
    std::vector<std::array<std::int32_t, 3>> references;
    references.reserve(tokens.size());
    for (std::string_view token : tokens) {
        std::string_view fields[3];
        std::size_t count = 0;
        std::size_t start = 0;
        while (count < 2) {
            const std::size_t slash = token.find('/', start);
            if (slash == std::string_view::npos)
                break;
            fields[count++] = token.substr(start, slash - start);
            start = slash + 1;
        }
        fields[count++] = token.substr(start);
        for (std::string_view& field : fields)
            while (!field.empty() && field.back() == ' ')
                field.remove_suffix(1);
        std::array<std::int32_t, 3> triple{};
        triple[0] = toZeroBasedIndex(fields[0]);
        triple[1] = fields[1].empty() ? -1 : toZeroBasedIndex(fields[1]);
        if (triple[1] < 0)
            triple[1] = -1; // a relative texture index counts as missing
        triple[2] = toZeroBasedIndex(fields[2]);
        references.push_back(triple);
    }
    auto& indices = faceGroups[currentFaceGroup].indices;
    for (std::size_t i = 1; i + 1 < references.size(); ++i) {
        indices.push_back(references[0]);
        indices.push_back(references[i]);
        indices.push_back(references[i + 1]);
    }
}

void ModelLoaderObj::parseMaterial(std::string_view argument)
{
    // The whole argument, spaces included, names the library.
    std::wstring path = directory + fileNameOf(argument);
    System::FileName::expandVariable(path);
    std::string text;
    if (!readTextFile(path, kMaxMaterialFileBytes, text))
        throw System::makeException("Media::ModelLoaderObj::parseMaterial", "mtllib file read failed", nullptr);
    forEachLine(text, [this](std::string_view keyword, std::string_view rest) { parseMaterialLine(keyword, rest); });
}

void ModelLoaderObj::parseMaterialLine(std::string_view keyword, std::string_view argument)
{
    if (keyword == "newmtl") {
        parseMaterialNew(splitTokens(argument));
    } else if (keyword == "Kd") {
        parseMaterialK(getCurrentMaterial(), splitTokens(argument));
    } else if (keyword == "d") {
        getCurrentMaterial().alpha = System::textToFloat(argument);
    } else if (keyword == "Tr") {
        getCurrentMaterial().alpha = 1.0f - System::textToFloat(argument);
    } else if (keyword == "map_Kd") {
        Material& material = getCurrentMaterial();
        parseMaterialMapOption(argument);
        material.map = std::string(argument);
    }
}

void ModelLoaderObj::parseMaterialNew(const std::vector<std::string_view>& tokens)
{
    if (tokens.empty())
        throw System::makeException("Media::ModelLoaderObj::parseMaterialNew", "invalid newmtl params", nullptr);
    // A name defined again selects the existing material.
    currentMaterial = &materials.try_emplace(std::string(tokens[0])).first->second;
}

void ModelLoaderObj::parseMaterialK(Material& material, const std::vector<std::string_view>& tokens)
{
    if (tokens.size() < 3)
        throw System::makeException("Media::ModelLoaderObj::parseMaterialK", "invalid Kd params", nullptr);
    for (int i = 0; i < 3; ++i)
        material.diffuse[i] = System::textToFloat(tokens[static_cast<std::size_t>(i)]);
}

// "-o", "-s" and "-t" take up to three numbers, which are read and dropped;
// the first token that is no number ends the option. Any other option fails.
void ModelLoaderObj::parseMaterialMapOption(std::string_view& argument)
{
    auto skipSpaces = [&argument] {
        while (!argument.empty() && argument.front() == ' ')
            argument.remove_prefix(1);
    };
    auto tokenLength = [&argument] {
        std::size_t n = 0;
        while (n < argument.size() && !isControlOrSpace(argument[n]))
            ++n;
        return n;
    };
    skipSpaces();
    while (!argument.empty() && argument.front() == '-') {
        argument.remove_prefix(1);
        skipSpaces();
        const std::size_t nameLength = tokenLength();
        const std::string_view name = argument.substr(0, nameLength);
        argument.remove_prefix(nameLength);
        if (!argument.empty() && argument.front() == ' ')
            argument.remove_prefix(1);
        if (name != "o" && name != "s" && name != "t")
            throw System::makeException("Media::ModelLoaderObj::parseMaterialMapOption", "invalid map option", nullptr);
        for (int value = 0; value < 3; ++value) {
            skipSpaces();
            const std::size_t length = tokenLength();
            try {
                System::textToFloat(argument.substr(0, length));
            } catch (const std::invalid_argument&) {
                break;
            }
            argument.remove_prefix(length);
        }
        skipSpaces();
    }
}

ModelLoaderObj::Material& ModelLoaderObj::getCurrentMaterial()
{
    if (!currentMaterial)
        throw System::makeException("Media::ModelLoaderObj::getCurrentMaterial", "invalid material", nullptr);
    return *currentMaterial;
}

std::shared_ptr<ModelBuffer> ModelLoaderObj::buildGroups()
{
    auto model = std::make_shared<ModelBuffer>();
    const Plugin::InputService* input = Plugin::InputService::current();
    SamplerSource samplers;
    model->groups.reserve(faceGroups.size());
    for (const FaceGroup& faceGroup : faceGroups) {
        ModelBuffer::Group& group = model->groups.emplace_back();
        group.sampler = samplers.linearWrap();
        // No material carries over from one group to the next.
        if (!faceGroup.materialName.empty()) {
            const auto found = materials.find(faceGroup.materialName);
            if (found == materials.end())
                throw std::out_of_range("invalid unordered_map<K, T> key");
            const Material& material = found->second;
            std::copy(std::begin(material.diffuse), std::end(material.diffuse), group.colour);
            group.alpha = material.alpha;
            if (!material.map.empty()) {
                const std::wstring mapPath = directory + fileNameOf(material.map);
                if (input && input->hasVideoExtension(System::FileName::getFileExtension(mapPath)) &&
                    System::FileName::exists(mapPath))
                    group.texturePath = mapPath;
                else
                    System::Log::warnW(loadPlace, L"map file not available : %ls", mapPath.c_str());
            }
        }

        // Reversed with adjustCoordinates, which also mirrors z: the faces
        // stay turned outwards.
        const std::size_t count = faceGroup.indices.size();
        group.vertices.reserve(count);
        for (std::size_t j = 0; j < count; ++j) {
            const auto& triple = faceGroup.indices[adjustCoordinates ? count - 1 - j : j];
            const std::int32_t vertexIndex = triple[0];
            if (vertexIndex < 0 || static_cast<std::size_t>(vertexIndex) >= positions.size())
                throw System::makeExceptionFormat(loadPlace, "invalid vertex index", L"%d", vertexIndex);
            const std::int32_t textureIndex = triple[1];
            if (textureIndex >= 0 && static_cast<std::size_t>(textureIndex) >= textureCoordinates.size())
                throw System::makeExceptionFormat(loadPlace, "invalid texture index", L"%d", textureIndex);
            const std::int32_t normalIndex = triple[2];
            if (normalIndex < 0 || static_cast<std::size_t>(normalIndex) >= normals.size())
                throw System::makeExceptionFormat(loadPlace, "invalid normal index", L"%d", normalIndex);
            const auto& position = positions[static_cast<std::size_t>(vertexIndex)];
            const std::array<float, 2> uv = textureIndex < 0
                                                ? std::array<float, 2>{0.0f, 0.0f}
                                                : textureCoordinates[static_cast<std::size_t>(textureIndex)];
            const auto& normal = normals[static_cast<std::size_t>(normalIndex)];
            ModelVertex vertex{position[0], position[1], position[2], uv[0], uv[1], normal[0], normal[1], normal[2]};
            if (adjustCoordinates) {
                vertex.z = -vertex.z;
                vertex.v = 1.0f - vertex.v;
                vertex.nz = -vertex.nz;
            }
            group.vertices.push_back(vertex);
        }
    }
    if (model->groups.empty())
        throw System::makeException(loadPlace, "no model object", nullptr);
    return model;
}

} // namespace Media
