#pragma once

// The YUV colour tables: one entry per YUV colour space, in two directions
// (YUV2RGB for images that enter, RGB2YUV for frames that leave as YUV),
// read from the sections "YUV2RGB" and "RGB2YUV" of the system configuration
// once at start (by the Direct3D service, after its device exists) and only
// read afterwards, without locks.
//
// Each entry keeps three precomputed transforms, laid out as the constant
// buffer of the two conversion shaders: for 8-bit YUY2 in limited ("TV")
// range, in full range, and for YC48. The 8-bit YUV2RGB transforms take their
// input in the channel order a YUY2 texel samples, (U, Y, V); the YC48 one
// takes (Y, Cb, Cr).

#include "system/IniFile.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace Media {

class YUVformat {
public:
    // One configuration value "name,minimumHeight,m00,m01,m02,m10,…,m22":
    // exactly 11 fields split at ",". For YUV2RGB the matrix rows give R, G,
    // B from the columns Y, Cb, Cr; for RGB2YUV the rows give Y, Cb, Cr from
    // R, G, B; components run 0 .. 1, chroma centred on 0.
    struct ColorValues {
        // Another number of fields throws "yuv color setting invalid" (note:
        // where the value stands); a field that does not convert throws the
        // ini value exception.
        explicit ColorValues(const System::IniFile::VALUE& value);

        std::wstring name;
        std::int32_t minimumHeight = 0;
        double m[9] = {}; // row-major
    };

    // What one conversion pass needs (the shaders' cbuffer "Constant", 80
    // bytes): output channel k = dot(input, transform row k) with the offset
    // added where the shader adds it. Row 3 is always (0, 0, 0, 1).
    struct ColorTransform {
        float transform[4][4];
        float offset[4];
    };
    static_assert(sizeof(ColorTransform) == 80);

    struct ColorSpace {
        std::wstring name;
        ColorTransform limited; // 8-bit YUV, limited range
        ColorTransform full;    // 8-bit YUV, full range
        ColorTransform deep;    // YC48
        std::int32_t minimumHeight = 0;
    };

    // Entries in configuration order; a name maps to the position of its
    // first entry. Positions are 0-based.
    struct ColorTable {
        std::vector<ColorSpace> entries;
        std::unordered_map<std::wstring, std::int32_t> positions;
    };

    // The YUV choice passed with an upload.
    struct Selection {
        std::int32_t colorSpace = 0; // 0: automatic, else 1 + position in the YUV2RGB table
        std::int32_t fullRange = 0;  // 0: limited range, other: full range
    };

    // Builds both tables from the setting service's system configuration
    // (missing sections read as empty), replacing tables built before. Keys
    // "0", "1", … up to "99" are read until the first absent one; each entry
    // is logged at INFO. Throws "no yuv color setting" when either table
    // ends up empty, and the value errors of ColorValues. Without a setting
    // service (GPU services made alone, in tests) there is no configuration
    // to read and the tables are left as they are.
    static void InitializeColorTable();
    // The same from the given system configuration file.
    static void InitializeColorTable(const System::IniFile& systemConfig);

    static const ColorTable& getYUV2RGBTable();
    static const ColorTable& getRGB2YUVTable();

    // 0 when the name is empty or not in the RGB2YUV table, else 1 + its
    // position there.
    static std::int32_t getColorSpaceIndex(const std::wstring& name);
    // The position of the entry with the largest minimum height not above
    // height (of equal ones the later); entry 0 is the fallback whatever its
    // own minimum height. 0 for a table of fewer than two entries.
    static std::int32_t getAutoColorSpaceIndex(const ColorTable& table, std::int32_t height);
    // The entry a pass uses: colorSpace − 1, or the automatic choice for the
    // height when that is below 0, limited to the table's last position.
    // Throws "no yuv color setting" for an empty table.
    static const ColorSpace& chooseColorSpace(const ColorTable& table, std::int32_t colorSpace, std::int32_t height);
};

} // namespace Media
