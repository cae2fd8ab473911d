#pragma once

// Reader of the subset of Wavefront OBJ and MTL files that models use:
// "v", "vt", "vn", "f", "g", "usemtl" and "mtllib" lines, and "newmtl",
// "Kd", "d", "Tr" and "map_Kd" in material libraries; every other keyword
// is ignored. Numbers are read without regard to the locale. One reader
// serves one call of ModelBuffer::loadFromFile.
//
// OBJ's y axis points up, the editor's down: positions and normals have y
// negated on reading.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Media {

class ModelBuffer;

class ModelLoaderObj {
public:
    struct FaceGroup {
        // Empty when the group names no material.
        std::string materialName;
        // (vertex, texture, normal), zero-based; texture −1 when missing.
        std::vector<std::array<std::int32_t, 3>> indices;
    };

    struct Material {
        // The "map_Kd" file name as written.
        std::string map;
        float diffuse[3] = {0.5f, 0.5f, 0.5f};
        float alpha = 1.0f;
    };

    // Throws the load's errors (the program's exceptions for the file's
    // structure, the standard ones for numbers and material names).
    std::shared_ptr<ModelBuffer> loadFromFile(const std::wstring& path, bool adjustCoordinates);

    // The OBJ file's folder followed by "/".
    std::wstring directory;
    std::vector<std::array<float, 3>> positions;
    std::vector<std::array<float, 2>> textureCoordinates;
    std::vector<std::array<float, 3>> normals;
    std::vector<FaceGroup> faceGroups;
    std::unordered_map<std::string, Material> materials;
    // Index into faceGroups; none at first.
    static constexpr std::size_t noFaceGroup = static_cast<std::size_t>(-1);
    std::size_t currentFaceGroup = noFaceGroup;
    // Points into materials (whose elements never move); none at first.
    Material* currentMaterial = nullptr;
    bool adjustCoordinates = false;

private:
    void parseObjLine(std::string_view keyword, std::string_view argument);
    void parseFace(const std::vector<std::string_view>& tokens);
    void startFaceGroup();
    void parseMaterial(std::string_view argument);
    void parseMaterialLine(std::string_view keyword, std::string_view argument);
    void parseMaterialNew(const std::vector<std::string_view>& tokens);
    void parseMaterialK(Material& material, const std::vector<std::string_view>& tokens);
    // Consumes the options in front of the map's file name.
    void parseMaterialMapOption(std::string_view& argument);
    Material& getCurrentMaterial();
    std::shared_ptr<ModelBuffer> buildGroups();
};

} // namespace Media
