/*
 * Supplies constant choice lists, waveform presets, a file name pattern and file filters. Each
 * table is a static inside its function, built on the first call and returned by reference
 * afterwards, so callers share one copy. Lists made by numbered use the position as the value;
 * findEntry goes from a value back to its text.
 */
#include "effect/EffectSourceTables.h"

namespace Effect::SourceTables {

namespace {

// The size before each insertion is the next value, so the first text gets 0 and the second 1.
// Inserting or reordering texts therefore changes the values of those that move.
SelectEntries numbered(std::initializer_list<const wchar_t*> texts)
{
    SelectEntries entries;
    for (const wchar_t* text : texts)
        entries.emplace_back(static_cast<std::int32_t>(entries.size()), text);
    return entries;
}

} // namespace

const SelectEntries& lightPlacement()
{
    static const SelectEntries entries = numbered({L"前方に合成", L"後方に合成", L"光成分のみ"});
    return entries;
}

const SelectEntries& glowShape()
{
    static const SelectEntries entries = numbered(
        {L"通常", L"クロス(4本)", L"クロス(6本)", L"クロス(8本)", L"クロス(10本)", L"クロス(12本)", L"ライン"});
    return entries;
}

const SelectEntries& luminanceKeyMode()
{
    static const SelectEntries entries =
        numbered({L"暗い部分を透過", L"明るい部分を透過", L"明暗部分を透過", L"明暗部分を透過(補間無し)",
                  L"基準部分を透過", L"基準部分を透過(補間無し)"});
    return entries;
}

const SelectEntries& displacementMethod()
{
    static const SelectEntries entries = numbered({L"移動変形", L"拡大変形", L"回転変形"});
    return entries;
}

const SelectEntries& noiseCombination()
{
    static const SelectEntries entries = numbered({L"アルファ値と乗算", L"明るさと乗算"});
    return entries;
}

const SelectEntries& noiseType()
{
    static const SelectEntries entries = numbered({L"Type1", L"Type2", L"Type3", L"Type4", L"Type5", L"Type6"});
    return entries;
}

const SelectEntries& colorShiftType()
{
    static const SelectEntries entries = numbered({L"赤緑A", L"赤青A", L"緑青A", L"赤緑B", L"赤青B", L"緑青B"});
    return entries;
}

const SelectEntries& gradationShape()
{
    static const SelectEntries entries = numbered({L"線形", L"円形", L"矩形", L"凸形"});
    return entries;
}

const SelectEntries& deinterlaceMethod()
{
    static const SelectEntries entries = numbered({L"奇数", L"偶数", L"二重化"});
    return entries;
}

const SelectEntries& objectOrientation()
{
    // Written out because the values have a gap: 3 sits at index 1, so a value must not be used as
    // an index here.
    static const SelectEntries entries = {{0, L"標準"}, {3, L"カメラの方を向く"}};
    return entries;
}

const wchar_t* findEntry(const SelectEntries& entries, std::int32_t value)
{
    for (const auto& [entryValue, text] : entries)
        if (entryValue == value)
            return text;
    return nullptr;
}

const std::vector<WaveformPreset>& waveformPresets()
{
    // Values follow the member order of WaveformPreset: "Type3" is 32 by 40 with both spacings 25,
    // spectrum 1 and mirror 0.
    static const std::vector<WaveformPreset> presets = {
        {L"Type1", 0, 0, 0, 0, 0, 0}, {L"Type2", 200, 100, 50, 50, 0, 0}, {L"Type3", 32, 40, 25, 25, 1, 0},
        {L"Type4", 0, 0, 0, 0, 1, 0}, {L"Type5", 40, 40, 80, 0, 1, 1},
    };
    return presets;
}

const std::wregex& numberedFilePattern()
{
    // "img0012.png" splits into "img", "0012" and ".png". The stem needs one character, so
    // "123.png" splits into "1", "23" and ".png".
    static const std::wregex pattern(L"^(.+?)([0-9]+)(\\.[^.]+)$", std::regex_constants::ECMAScript);
    return pattern;
}

// Description and pattern each end with a null, and the literal's own terminator adds the second
// null that closes a Windows filter list. Copying it as an ordinary null-terminated string would
// keep only the description.
const wchar_t* const kObjFileFilter = L"ObjFile (*.obj)\0*.obj\0";
const wchar_t* const kAllFileFilter = L"AllFile (*.*)\0*.*\0";

} // namespace Effect::SourceTables
