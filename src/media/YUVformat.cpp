/*
 * Builds the colour matrices that shaders use to convert between YUV and RGB, from two sections of
 * the system settings. Each settings line is parsed into ColorValues and expanded into three
 * variants: limited range, full range and deep (YC48). The results live in two file-wide tables
 * that InitializeColorTable must fill before chooseColorSpace can pick an entry. Callers hold a
 * colour space as a number, where 0 means choosing by picture height and n means entry n - 1.
 */
#include "media/YUVformat.h"

#include "setting/SettingService.h"
#include "system/Exception.h"
#include "system/Log.h"

#include <algorithm>
#include <string>

namespace Media {
namespace {

constexpr const char* initializePlace = "Media::YUVformat::InitializeColorTable";
// Keys "0" to "99" are read; later ones are ignored.
constexpr int maximumEntries = 100;

// Written once at start, before any thread that converts exists.
YUVformat::ColorTable yuvToRgbTable;
YUVformat::ColorTable rgbToYuvTable;

// Row i of a transform from doubles; row 3 is (0, 0, 0, 1).
void setRow(YUVformat::ColorTransform& target, int row, double x, double y, double z)
{
    target.transform[row][0] = static_cast<float>(x);
    target.transform[row][1] = static_cast<float>(y);
    target.transform[row][2] = static_cast<float>(z);
    target.transform[row][3] = 0.0f;
}

void setOffset(YUVformat::ColorTransform& target, double x, double y, double z)
{
    target.offset[0] = static_cast<float>(x);
    target.offset[1] = static_cast<float>(y);
    target.offset[2] = static_cast<float>(z);
    target.offset[3] = 0.0f;
}

// With this row and the zero fourth offset, alpha passes through unchanged.
void setAlphaRow(YUVformat::ColorTransform& target)
{
    target.transform[3][0] = 0.0f;
    target.transform[3][1] = 0.0f;
    target.transform[3][2] = 0.0f;
    target.transform[3][3] = 1.0f;
}

// YC48 holds 4096 for 1.0; read as signed normalised it arrives divided by 32767.
constexpr double deepScale = 32767.0 / 4096.0;

// Expands one settings line into the decoding matrices. The nine values are row by row: one row
// per output R, G, B, with the factors of Y, Cb and Cr. In limited range luma code 235 becomes
// (235 - 16) / 255 × 255 / 219 = 1.0, and chroma code 240 becomes (240 - 128) / 255 × 255 / 224 =
// 0.5.
YUVformat::ColorSpace makeYuvToRgb(const YUVformat::ColorValues& values)
{
    YUVformat::ColorSpace space;
    space.name = values.name;
    space.minimumHeight = values.minimumHeight;
    const double* m = values.m;
    for (int i = 0; i < 3; ++i) {
        const double y = m[i * 3], cb = m[i * 3 + 1], cr = m[i * 3 + 2];
        // The 8-bit transforms take a YUY2 texel (U, Y, V): the first two
        // columns are exchanged.
        setRow(space.limited, i, cb * 255.0 / 224.0, y * 255.0 / 219.0, cr * 255.0 / 224.0);
        setRow(space.full, i, cb, y, cr);
        // The deep variant keeps the order Y, Cb, Cr, and its offset is zero because signed chroma
        // is already centred on 0.
        setRow(space.deep, i, y * deepScale, cb * deepScale, cr * deepScale);
    }
    // The shader adds the offset before the matrix.
    setOffset(space.limited, -128.0 / 255.0, -16.0 / 255.0, -128.0 / 255.0);
    // Full-range luma starts at code 0, so only chroma is shifted.
    setOffset(space.full, -128.0 / 255.0, 0.0, -128.0 / 255.0);
    setOffset(space.deep, 0.0, 0.0, 0.0);
    setAlphaRow(space.limited);
    setAlphaRow(space.full);
    setAlphaRow(space.deep);
    return space;
}

// The encoding counterpart: rows give Y, Cb, Cr and columns take R, G, B. When the luma factors
// add up to 1, limited-range white becomes 219 / 255 + 16 / 255, which is code 235.
YUVformat::ColorSpace makeRgbToYuv(const YUVformat::ColorValues& values)
{
    YUVformat::ColorSpace space;
    space.name = values.name;
    space.minimumHeight = values.minimumHeight;
    const double* m = values.m;
    for (int i = 0; i < 3; ++i) {
        // Luma spans 219 steps of 255 in limited range, chroma 224.
        const double range = i == 0 ? 219.0 / 255.0 : 224.0 / 255.0;
        setRow(space.limited, i, m[i * 3] * range, m[i * 3 + 1] * range, m[i * 3 + 2] * range);
        setRow(space.full, i, m[i * 3], m[i * 3 + 1], m[i * 3 + 2]);
        // Dividing undoes the decoding scale: 1.0 becomes 4096 / 32767, stored as 4096 in a signed
        // 16-bit channel.
        setRow(space.deep, i, m[i * 3] / deepScale, m[i * 3 + 1] / deepScale, m[i * 3 + 2] / deepScale);
    }
    // The shader adds the offset after the matrix.
    setOffset(space.limited, 16.0 / 255.0, 128.0 / 255.0, 128.0 / 255.0);
    setOffset(space.full, 0.0, 128.0 / 255.0, 128.0 / 255.0);
    setOffset(space.deep, 0.0, 0.0, 0.0);
    setAlphaRow(space.limited);
    setAlphaRow(space.full);
    setAlphaRow(space.deep);
    return space;
}

// Reads one section into a table, with make turning each parsed line into its matrices. An entry's
// position equals its key number, since reading stops at the first gap. A malformed line throws
// out of here and no table is returned.
template <typename Make>
YUVformat::ColorTable readTable(const System::IniFile& systemConfig, const char* section, const wchar_t* logFormat,
                                Make make)
{
    YUVformat::ColorTable table;
    const System::IniFile::KeyTable& keys = systemConfig.getSection(section).getKeys();
    // The keys must run "0", "1", … without a gap: the first absent one ends the table.
    for (int i = 0; i < maximumEntries; ++i) {
        auto found = keys.find(std::to_string(i));
        if (found == keys.end())
            break;
        YUVformat::ColorValues values(found->second);
        const auto position = static_cast<std::int32_t>(table.entries.size());
        table.entries.push_back(make(values));
        table.positions.emplace(values.name, position);
        System::Log::infoW(initializePlace, logFormat, position, values.name.c_str());
    }
    return table;
}

} // namespace

// Parses one line of 11 comma-separated fields: the name, the minimum height and nine matrix
// values in row order. Any other field count throws, with the value's own note in the message.
YUVformat::ColorValues::ColorValues(const System::IniFile::VALUE& value)
{
    const std::vector<System::IniFile::VALUE> fields = value.split(",");
    if (fields.size() != 11) {
        const std::wstring note = value.getErrorNote(0);
        throw System::makeExceptionFormat("Media::YUVformat::ColorValues::ColorValues", "yuv color setting invalid",
                                          L"%ls", note.c_str());
    }
    name = fields[0].toString();
    minimumHeight = fields[1].toInt();
    for (int i = 0; i < 9; ++i)
        m[i] = fields[2 + i].toDouble();
}

// Without a settings service the tables stay as they are; if still empty, chooseColorSpace throws.
void YUVformat::InitializeColorTable()
{
    Setting::SettingService* settings = Setting::SettingService::current();
    if (!settings)
        return;
    InitializeColorTable(settings->systemIni);
}

void YUVformat::InitializeColorTable(const System::IniFile& systemConfig)
{
    ColorTable yuvToRgb = readTable(systemConfig, "YUV2RGB", L"[YUV2RGB] %d: %ls", makeYuvToRgb);
    ColorTable rgbToYuv = readTable(systemConfig, "RGB2YUV", L"[RGB2YUV] %d: %ls", makeRgbToYuv);
    if (yuvToRgb.entries.empty() || rgbToYuv.entries.empty())
        throw System::makeException(initializePlace, "no yuv color setting", nullptr);
    // Both tables are replaced only after both sections were read and found non-empty, so an
    // exception above leaves the previous pair in place.
    yuvToRgbTable = std::move(yuvToRgb);
    rgbToYuvTable = std::move(rgbToYuv);
}

const YUVformat::ColorTable& YUVformat::getYUV2RGBTable()
{
    return yuvToRgbTable;
}

const YUVformat::ColorTable& YUVformat::getRGB2YUVTable()
{
    return rgbToYuvTable;
}

// Gives the 1-based number that chooseColorSpace takes, or 0 (automatic) for an empty or unknown
// name. Only the RGB2YUV names are searched, so the number picks the same colour space from the
// other table only if both sections list them in the same order.
std::int32_t YUVformat::getColorSpaceIndex(const std::wstring& name)
{
    if (name.empty())
        return 0;
    auto found = rgbToYuvTable.positions.find(name);
    return found == rgbToYuvTable.positions.end() ? 0 : found->second + 1;
}

// Picks the entry with the largest minimum height that the picture reaches, as a 0-based index.
// With minimums 0, 720 and 2160, a height of 1080 gives entry 1.
std::int32_t YUVformat::getAutoColorSpaceIndex(const ColorTable& table, std::int32_t height)
{
    if (table.entries.size() < 2)
        return 0;
    std::int32_t best = 0;
    for (std::size_t i = 1; i < table.entries.size(); ++i) {
        const std::int32_t minimum = table.entries[i].minimumHeight;
        // ">=" on both sides: of equal minimum heights the later entry wins,
        // and entry 0 is only compared against, never required to fit.
        if (height >= minimum && minimum >= table.entries[static_cast<std::size_t>(best)].minimumHeight)
            best = static_cast<std::int32_t>(i);
    }
    return best;
}

const YUVformat::ColorSpace& YUVformat::chooseColorSpace(const ColorTable& table, std::int32_t colorSpace,
                                                         std::int32_t height)
{
    if (table.entries.empty())
        throw System::makeException(initializePlace, "no yuv color setting", nullptr);
    // Widened to 64 bits so that subtracting 1 cannot overflow; zero and negative numbers alike
    // lead to the automatic choice.
    std::int64_t index = static_cast<std::int64_t>(colorSpace) - 1;
    if (index < 0)
        index = getAutoColorSpaceIndex(table, height);
    // A number past the end takes the last entry: 5 in a table of three gives index 2.
    index = std::min<std::int64_t>(index, static_cast<std::int64_t>(table.entries.size()) - 1);
    return table.entries[static_cast<std::size_t>(index)];
}

} // namespace Media
