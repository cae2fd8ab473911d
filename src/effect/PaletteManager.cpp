/*
 * Keeps the registered palettes, derives the preset colours from their named entries and publishes
 * those colours for lookup by name. Palettes come in through loadPalettes or registerPalette;
 * reloadPresetColor then walks them in sorted order, rebuilds the preset definitions and passes
 * the colours to setPresetColors, which swaps in a new constant map. The lock covers that map's
 * pointer alone, so findPresetColor can run beside a reload, while calls that list or change the
 * palette and preset tables must not overlap. Registering a palette does not refresh the presets
 * by itself; reloadPresetColor has to follow.
 */
#include "effect/PaletteManager.h"

#include "dialog/ErrorDialog.h"
#include "edit/EditService.h"
#include "edit/UpdateSection.h"
#include "system/Exception.h"
#include "system/File.h"
#include "system/FileName.h"
#include "system/Log.h"
#include "system/StringHelper.h"

#include <algorithm>
#include <utility>

namespace Effect {

namespace {

// Set by the constructor and cleared by the destructor; it does not own the manager.
std::atomic<PaletteManager*> currentPaletteManager{nullptr};

// Names in UTF-16 code unit order, as the palette list shows them.
bool codeUnitLess(const std::wstring& a, const std::wstring& b)
{
    // Where wchar_t has 32 bits a direct comparison would differ: U+1F600 is above U+FF21, but its
    // first UTF-16 unit, D83D, sorts before FF21.
    return System::toUtf16String(a) < System::toUtf16String(b);
}

} // namespace

// The published map starts empty rather than null, so a lookup before the first load finds nothing
// instead of dereferencing null.
PaletteManager::PaletteManager() : presetColors_(std::make_shared<const PresetColorMap>())
{
    PaletteManager* expected = nullptr;
    // The exchange succeeds only while no manager is registered. When it fails the constructor
    // throws, so the destructor does not run and the existing manager stays registered.
    if (!currentPaletteManager.compare_exchange_strong(expected, this))
        throw System::makeException("Effect::PaletteManager::PaletteManager", "palette manager already exists",
                                    nullptr);
}

PaletteManager::~PaletteManager()
{
    PaletteManager* expected = this;
    currentPaletteManager.compare_exchange_strong(expected, nullptr);
}

PaletteManager* PaletteManager::current()
{
    return currentPaletteManager.load();
}

// ---- palettes ----------------------------------------------------------------------

void PaletteManager::loadPalettes()
{
    palettes_.clear();
    std::wstring pattern = L"%Default%/*.palette";
    System::FileName::expandVariable(pattern);
    for (const System::FileEntry& file : System::File::getFileList(pattern))
        registerPalette(file.path);
    // Also reached when files exist but none could be registered. The default palette stays usable
    // in memory even if saving it fails, since savePalette reports the error and returns.
    if (palettes_.empty()) {
        auto palette = std::make_shared<Palette>(L"default", Palette::makeDefaultColors());
        addPalette(palette);
        savePalette(*palette);
    }
    reloadPresetColor();
}

void PaletteManager::addPalette(std::shared_ptr<Palette> palette)
{
    // Copied first because the pointer is moved away in the same call that needs the name as key.
    const std::wstring name = palette->name;
    palettes_.emplace(name, PaletteDefine(std::move(palette)));
}

void PaletteManager::registerPalette(const std::wstring& path)
{
    // Declared outside the try block so that the handler can show the path.
    std::wstring expanded = path;
    System::FileName::expandVariable(expanded);
    try {
        const std::wstring name = System::FileName::getBaseName(expanded);
        std::vector<Palette::Color> colors = PaletteDefine::loadPaletteFile(expanded);
        // Empty means the file could not be opened, and it is passed over without a message. A
        // readable file gives 64 entries even if none of its lines is valid.
        if (colors.empty())
            return;
        if (palettes_.count(name)) {
            Dialog::showError("Failed to register palette. [%s]\n\n%s", System::toUtf8String(name).c_str(),
                              "A palette of the same name is already registered.");
            return;
        }
        addPalette(std::make_shared<Palette>(name, std::move(colors)));
        System::Log::info("Effect::PaletteManager::registerPalette", "register palette [%s]",
                          System::toUtf8String(name).c_str());
    } catch (const std::exception& exception) {
        Dialog::showError("Failed to register palette. [%s]\n\n%s", System::toUtf8String(expanded).c_str(),
                          exception.what());
    }
}

void PaletteManager::reloadPresetColor()
{
    // Destroys the old definitions, so pointers from getSortedPresetColorList and
    // getPresetColorLabelList must not be kept across a reload.
    presetColorDefines_.clear();
    std::vector<std::pair<std::wstring, Palette::Color>> published;
    // The sorted order decides which palette's colour wins a shared name. If the first palette
    // names red and blue and the second red and green, a counter at 0 gives red 0, blue 1 and
    // green 3; number 2 goes to the repeated red.
    for (PaletteDefine* define : getSortedPaletteList()) {
        for (const Palette::Color& entry : define->palette->colors) {
            if (entry.name.empty())
                continue;
            // A name met again keeps the first colour; the later one still
            // takes its number, but is never made, so it never writes its
            // menu settings over the first one's.
            const std::int32_t order = counter_++;
            if (!presetColorDefines_.count(entry.name)) {
                presetColorDefines_.emplace(entry.name, std::make_unique<PresetColorDefine>(entry, entry.name, order));
                published.emplace_back(entry.name, entry);
            }
            System::Log::info("Effect::PaletteManager::reloadPresetColor", "register preset color [%s]",
                              System::toUtf8String(entry.name).c_str());
        }
    }
    setPresetColors(published);
}

void PaletteManager::setPaletteColor(Palette& palette, std::size_t index, const std::optional<std::wstring>& name)
{
    // An index outside the palette changes nothing and saves nothing.
    if (index >= palette.colors.size())
        return;
    if (name && !name->empty()) {
        // A preset name belongs to one entry, so it is taken from every other holder first. The
        // target palette is searched too, which is why the new name is set only after this loop.
        for (PaletteDefine* define : getSortedPaletteList()) {
            Palette& other = *define->palette;
            bool lost = false;
            for (Palette::Color& entry : other.colors) {
                if (entry.name == *name) {
                    entry.name.clear();
                    lost = true;
                }
            }
            // The target palette is left out here because it is saved once below, after its entry
            // has the new name.
            if (lost && &other != &palette)
                savePalette(other);
        }
        palette.colors[index].name = *name;
    } else {
        palette.colors[index].name.clear();
    }
    savePalette(palette);
    // Render workers read the published map only, so the tables may change
    // here; the scope refreshes the setting windows and menus afterwards.
    if (Edit::EditService* edit = Edit::EditService::current()) {
        Edit::UpdateSection scope(*edit);
        scope.updateColorSetting = true;
        reloadPresetColor();
    } else {
        reloadPresetColor();
    }
}

void PaletteManager::savePalette(const Palette& palette)
{
    try {
        // The palette's name is its file name, so loading the file again yields the same key. A
        // failure is shown but not passed on: callers carry on with the colours in memory.
        PaletteDefine::savePaletteFile(L"%Default%/" + palette.name + L".palette", palette.colors);
    } catch (const std::exception&) {
        // Logged where it was built.
        Dialog::showError(L"パレットの保存に失敗しました");
    }
}

std::vector<PaletteDefine*> PaletteManager::getSortedPaletteList()
{
    std::vector<PaletteDefine*> list;
    list.reserve(palettes_.size());
    // The pointers lead into palettes_ itself and are valid only until their entries are removed,
    // as loadPalettes does.
    for (auto& [name, define] : palettes_)
        list.push_back(&define);
    std::sort(list.begin(), list.end(), [](const PaletteDefine* a, const PaletteDefine* b) {
        return codeUnitLess(a->palette->name, b->palette->name);
    });
    return list;
}

// Returns a borrowed pointer, or null for an unknown name; the palette table keeps the ownership.
Palette* PaletteManager::findPalette(const std::wstring& name) const
{
    const auto found = palettes_.find(name);
    return found == palettes_.end() ? nullptr : found->second.palette.get();
}

std::vector<PresetColorDefine*> PaletteManager::getSortedPresetColorList() const
{
    std::vector<PresetColorDefine*> list;
    list.reserve(presetColorDefines_.size());
    for (const auto& [name, define] : presetColorDefines_)
        list.push_back(define.get());
    std::sort(list.begin(), list.end(), [](const PresetColorDefine* a, const PresetColorDefine* b) {
        // Lower numbers come first, which keeps the order in which reloadPresetColor met the
        // colours.
        return a->order != b->order ? a->order < b->order : codeUnitLess(a->name, b->name);
    });
    return list;
}

std::vector<const wchar_t*> PaletteManager::getPresetColorLabelList() const
{
    std::vector<const wchar_t*> labels;
    std::vector<std::wstring_view> seen;
    for (const PresetColorDefine* define : getSortedPresetColorList()) {
        // Different names may carry the same label; the first in preset order is listed and the
        // rest are dropped, as are empty labels.
        if (define->label.empty() || std::find(seen.begin(), seen.end(), define->label) != seen.end())
            continue;
        seen.push_back(define->label);
        // Borrowed from the definition's own string, so it lasts only as long as that definition
        // and its label stay unchanged.
        labels.push_back(define->label.c_str());
    }
    return labels;
}

// ---- colours by name ---------------------------------------------------------------

void PaletteManager::setPresetColors(const std::vector<std::pair<std::wstring, Palette::Color>>& colors)
{
    // Built aside and published whole: a reader sees the old map or the new
    // one, never one being filled.
    auto map = std::make_shared<PresetColorMap>();
    map->reserve(colors.size());
    for (const auto& [name, color] : colors) {
        if (!name.empty())
            map->emplace(name, color);
    }
    std::shared_ptr<const PresetColorMap> old;
    {
        std::lock_guard lock(presetColorsLock_);
        old = std::exchange(presetColors_, std::move(map));
    }
    // The old map, when no reader holds it any more, is freed outside the lock.
}

std::shared_ptr<const PaletteManager::PresetColorMap> PaletteManager::presetColors() const
{
    // Held just long enough to copy the pointer; the copy keeps the map alive for the caller even
    // if a new one is published meanwhile.
    std::lock_guard lock(presetColorsLock_);
    return presetColors_;
}

bool PaletteManager::findPresetColor(const std::wstring& name, Palette::Color& color) const
{
    // This local owner must outlive the iterator taken from the map below.
    const std::shared_ptr<const PresetColorMap> map = presetColors();
    const auto found = map->find(name);
    // An unknown name leaves the caller's color untouched.
    if (found == map->end())
        return false;
    color = found->second;
    return true;
}

} // namespace Effect
