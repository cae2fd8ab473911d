/*
 * Draws the shown palette as a grid and turns pointer and menu actions on its cells into changes
 * of the pane's colour, the palette or its preset names. Pointer moves keep hoverIndex, and the
 * press, the tooltip, the cell menu and the paint all work on that cell rather than on coordinates
 * of their own. A picked colour goes to the pane through setColor and then applyColor. A colour
 * stored in a cell changes the palette in place, and savePalette must follow to keep it and
 * rebuild the preset colours. setPalette replaces the shown palette without repainting, so its
 * callers do that.
 */
#include "component/EffectColorPaletteControl.h"

#include "component/EffectColorPreviewControl.h"
#include "component/EffectColorSettingComponent.h"
#include "control/ControlPaint.h"
#include "dialog/DialogTemplate.h"
#include "dialog/ErrorDialog.h"
#include "dialog/InputNameDialog.h"
#include "dialog/InputNameLabelDialog.h"
#include "edit/EditService.h"
#include "edit/UpdateSection.h"
#include "effect/PaletteManager.h"
#include "resource/DrawingResource.h"
#include "system/FileName.h"
#include "system/Log.h"
#include "system/StringHelper.h"
#include "translate/TranslateService.h"
#include "window/BaseMenu.h"
#include "window/PopupMenu.h"
#include "window/StyleBrushList.h"
#include "window/ToolTips.h"

#include <algorithm>
#include <cmath>

namespace Component {

namespace {

Media::ColorF colorOf(const Effect::Palette::Color& entry)
{
    return Media::ColorF{entry.color[0], entry.color[1], entry.color[2], entry.color[3]};
}

// Leaves entry.name alone, so a cell that holds a preset name keeps it when its colour is
// replaced.
void store(Effect::Palette::Color& entry, const Media::ColorF& color)
{
    entry.color[0] = color.r;
    entry.color[1] = color.g;
    entry.color[2] = color.b;
    entry.color[3] = color.a;
}

std::wstring message(const wchar_t* text)
{
    return Translate::TranslateService::translateMessage(text);
}

} // namespace

// The position and size start as zeros because the pane's procMove sets relativeRect once the
// window size is known.
EffectColorPaletteControl::EffectColorPaletteControl(EffectColorSettingComponent& pane, Window::ControlArea& area)
    : WindowControlRenderTarget(area, 0, 0, 0, 0), owner(&pane)
{
    contextMenu = true;
}

// ---- palettes ----

void EffectColorPaletteControl::setPalette(const std::wstring& name)
{
    Effect::PaletteManager* manager = Effect::PaletteManager::current();
    if (manager == nullptr)
        return;
    std::shared_ptr<Effect::Palette> found;
    const std::vector<Effect::PaletteDefine*> sorted = manager->getSortedPaletteList();
    // The first match in the manager's sorted order wins. The shared pointer taken here keeps the
    // palette alive for this control even if the manager later drops its own reference.
    for (const Effect::PaletteDefine* define : sorted) {
        if (define->palette && define->palette->name == name) {
            found = define->palette;
            break;
        }
    }
    // A name of no palette (a deleted file) falls back to the first, and
    // the setting follows, so the next start shows it too.
    if (!found && !sorted.empty())
        found = sorted.front()->palette;
    // Reached with nothing found only when the list is empty (or its first entry has no palette);
    // the palette shown so far then stays, and so does the setting.
    if (!found)
        return;
    palette = found;
    owner->selectPalette = found->name;
}

void EffectColorPaletteControl::selectPalette()
{
    Effect::PaletteManager* manager = Effect::PaletteManager::current();
    if (manager == nullptr)
        return;
    Window::PopupMenu menu;
    for (const Effect::PaletteDefine* define : manager->getSortedPaletteList()) {
        if (!define->palette)
            continue;
        // Captured by value below: this string ends with the loop pass, long before the item can
        // run. The item then looks the palette up again by name.
        const std::wstring name = define->palette->name;
        menu.insertItem(name,
                        [this, name] {
                            System::Log::info("Component::EffectColorPaletteControl::selectPalette",
                                              "change palette : %s", System::toUtf8String(name).c_str());
                            setPalette(name);
                            procPaint();
                        })
            .setRadio()
            .setChecked(name == owner->selectPalette);
    }
    menu.insertSeparator();
    menu.insertItem(L"新しいパレットを作成", [this] {
        // createPalette may return early on a cancelled dialog; the repaint after it then just
        // draws the same palette again.
        createPalette();
        procPaint();
    });
    menu.show({});
}

void EffectColorPaletteControl::createPalette()
{
    Effect::PaletteManager* manager = Effect::PaletteManager::current();
    if (manager == nullptr)
        return;
    Dialog::InputNameDialog dialog(L"パレットを作成 - 色設定", L"パレット名", L"");
    if (!dialog.show())
        return;
    const std::wstring name = dialog.name;
    std::wstring path = L"%Default%/" + name + L".palette";
    System::FileName::expandVariable(path);
    // The question comes up only when the file exists already; declining it leaves before anything
    // is written.
    if (System::FileName::exists(path) && !Dialog::showConfirm(L"同名のパレットが存在しています\n上書きしますか？"))
        return;
    System::Log::info("Component::EffectColorPaletteControl::createPalette", "create palette : %s",
                      System::toUtf8String(name).c_str());
    // The shown colours, none of their preset names: a name lives in one
    // cell only.
    std::vector<Effect::Palette::Color> colors = palette ? palette->colors : Effect::Palette::makeDefaultColors();
    // colors is a copy, so clearing the names here leaves those of the palette on screen in place.
    for (Effect::Palette::Color& entry : colors)
        entry.name.clear();
    // Saved before the reload, because setPalette at the end searches the reloaded list for this
    // name. With the order reversed it would not find a new name and would fall back to the first
    // palette.
    manager->savePalette(Effect::Palette(name, std::move(colors)));
    if (Edit::EditService* edit = getEditService()) {
        // The scope covers just the reload: it ends with this block, before setPalette switches
        // the shown palette. Its flags are set before the reload starts.
        Edit::UpdateSection scope(*edit);
        scope.updateTimeSetting = true;
        scope.notifyObject = true;
        manager->loadPalettes();
    } else {
        manager->loadPalettes();
    }
    setPalette(name);
}

// Exact match on the name, nullptr when no preset has it. The pointer belongs to the manager, so
// callers use it at once and look it up again after changing presets.
Effect::PresetColorDefine* EffectColorPaletteControl::findPresetColor(Effect::PaletteManager& manager,
                                                                      const std::wstring& name)
{
    for (Effect::PresetColorDefine* define : manager.getSortedPresetColorList())
        if (define->name == name)
            return define;
    return nullptr;
}

void EffectColorPaletteControl::setPresetName(std::int32_t index)
{
    Effect::PaletteManager* manager = Effect::PaletteManager::current();
    // The index is signed since -1 stands for no cell. It is tested before the casts below, which
    // would turn -1 into a huge position.
    if (manager == nullptr || !palette || index < 0 || index >= static_cast<std::int32_t>(palette->colors.size()))
        return;
    const std::wstring oldName = palette->colors[static_cast<std::size_t>(index)].name;
    // The dialog edits name and label, which live outside the loop so that a second round starts
    // from the entered text. oldName stays unchanged for the comparison.
    std::wstring name = oldName;
    std::wstring label;
    if (const Effect::PresetColorDefine* define = findPresetColor(*manager, oldName))
        label = define->label;
    std::vector<std::wstring> labels;
    for (const wchar_t* text : manager->getPresetColorLabelList())
        labels.emplace_back(text);
    for (;;) {
        Dialog::DialogTemplate dialog(L"プリセット名を設定 - 色設定");
        if (!Dialog::InputNameLabelDialog::show(dialog, L"プリセット名", name, label, labels))
            return;
        // The cell's own name, or a name nobody holds, needs no question;
        // Cancel asks again with what was entered.
        if (name == oldName || findPresetColor(*manager, name) == nullptr)
            break;
        if (Dialog::showConfirm(L"同名のプリセットが存在しています\n変更しますか？"))
            break;
    }
    // Reached only by leaving the loop through a break, so the name is the cell's own, unused, or
    // confirmed by the user.
    manager->setPaletteColor(*palette, static_cast<std::size_t>(index), name);
    // Looked up again after the change, because a name entered for the first time had no
    // definition before it. If there still is none, the label is dropped.
    if (Effect::PresetColorDefine* define = findPresetColor(*manager, name))
        define->label = label;
}

void EffectColorPaletteControl::reloadPresetColor(Effect::PaletteManager& manager)
{
    if (Edit::EditService* edit = getEditService()) {
        Edit::UpdateSection scope(*edit);
        scope.updateTimeSetting = true;
        scope.notifyObject = true;
        manager.reloadPresetColor();
    } else {
        manager.reloadPresetColor();
    }
}

// Callers change the cell first: the whole palette is saved as it stands, and the preset colours
// are rebuilt after that.
void EffectColorPaletteControl::savePalette()
{
    Effect::PaletteManager* manager = Effect::PaletteManager::current();
    if (manager == nullptr || !palette)
        return;
    manager->savePalette(*palette);
    reloadPresetColor(*manager);
}

// ---- the pointer ----

std::int32_t EffectColorPaletteControl::cellAt(std::int32_t x, std::int32_t y) const
{
    // At least 1, so that a control without a size yet does not divide by zero.
    const std::int32_t w = std::max(unclippedRect.width, 1);
    const std::int32_t h = std::max(unclippedRect.height, 1);
    // With a width of 400, x = 399 gives 3192 / 400 = 7, the last column. x = 400 would give 8 and
    // is clamped to 7, and a negative x from outside the control ends in column 0.
    const std::int32_t column = std::clamp(kColumns * x / w, 0, kColumns - 1);
    const std::int32_t row = std::clamp(kRows * y / h, 0, kRows - 1);
    return row * kColumns + column;
}

void EffectColorPaletteControl::procMouseMove(std::int32_t x, std::int32_t y)
{
    const std::int32_t index = cellAt(x, y);
    // Moves within one cell stop here, so the grid is repainted only when the cell changes. cellAt
    // yields 0 to 63 even if the palette holds fewer colours, which is why the press and the
    // tooltip compare the index with the size.
    if (index == hoverIndex)
        return;
    hoverIndex = index;
    procPaint();
    trackMouseLeave();
}

void EffectColorPaletteControl::procMouseLeave()
{
    // While the cell menu is open the pointer may leave the control, and the outline has to stay.
    // The menu's close callback calls this method again to do the work skipped here.
    if (menuOpen)
        return;
    // The cell's tip has no time-out: it goes with the hover.
    Window::ToolTips::hide();
    hoverIndex = -1;
    procPaint();
}

void EffectColorPaletteControl::procMouseDown(std::int32_t, std::int32_t)
{
    if (hoverIndex < 0 || !palette || hoverIndex >= static_cast<std::int32_t>(palette->colors.size()))
        return;
    // setColor comes first because applyColor writes whatever colour the pane holds at that
    // moment.
    owner->setColor(colorOf(palette->colors[static_cast<std::size_t>(hoverIndex)]));
    owner->applyColor();
}

std::wstring EffectColorPaletteControl::cellToolTip(std::int32_t index) const
{
    if (!palette || index < 0 || index >= static_cast<std::int32_t>(palette->colors.size()))
        return {};
    const Effect::Palette::Color& entry = palette->colors[static_cast<std::size_t>(index)];
    std::wstring text;
    if (!entry.name.empty())
        text += message(L"プリセット名") + L" : " + entry.name + L"\n";
    text += message(L"パレット") + L" : " + palette->name;
    // Shows the rounded bytes, the form in which an effect item stores a colour, not the palette's
    // floats. Alpha is not shown.
    const Media::ColorRgb8 bytes = Media::ColorHelper::toRGB8(colorOf(entry));
    text += L"\nR : " + std::to_wstring(bytes.r);
    text += L"\nG : " + std::to_wstring(bytes.g);
    text += L"\nB : " + std::to_wstring(bytes.b);
    return text;
}

void EffectColorPaletteControl::procMouseHover()
{
    // The 0 is the display time: the tip stays until procMouseLeave hides it.
    if (hoverIndex >= 0)
        Window::ToolTips::showAtCursor(cellToolTip(hoverIndex), 0);
}

void EffectColorPaletteControl::procContextMenu(std::int32_t, std::int32_t)
{
    Window::PopupMenu menu;
    // Without a cell under the pointer, or without a palette, the pane's general menu is shown
    // instead.
    if (hoverIndex < 0 || !palette) {
        owner->createMenu(menu);
        menu.show({});
        return;
    }
    // The items capture this copy, so they act on the cell the menu was opened for even if
    // hoverIndex changes before they run.
    const auto index = static_cast<std::size_t>(hoverIndex);
    const bool named = !palette->colors[index].name.empty();
    menu.insertItem(L"現在の色を登録", [this, index] {
        store(palette->colors[index], owner->color);
        savePalette();
        procPaint();
    });
    menu.insertSeparator();
    // Fills only the pane's copy buffer; no cell changes, so nothing is saved or repainted.
    menu.insertItem(L"コピー", [this, index] { owner->copiedColor = colorOf(palette->colors[index]); });
    menu.insertItem(L"貼り付け", [this, index] {
        store(palette->colors[index], owner->copiedColor);
        savePalette();
        procPaint();
    });
    menu.insertSeparator();
    menu.insertItem(L"プリセット名を設定", [this, index] {
        setPresetName(static_cast<std::int32_t>(index));
        procPaint();
    });
    menu.insertItem(L"プリセット名を解除",
                    [this, index] {
                        palette->colors[index].name.clear();
                        savePalette();
                        procPaint();
                    })
        .setEnabled(named);
    // The outline stays on the cell while the menu is shown.
    menuOpen = true;
    menu.show([this] {
        // Cleared before the call, since procMouseLeave returns at once while menuOpen is set and
        // the outline would remain.
        menuOpen = false;
        procMouseLeave();
    });
}

// ---- painting ----

void EffectColorPaletteControl::procPaint()
{
    // target stays null until the pane's bindDrawing hands it over, so earlier calls draw nothing.
    if (target == nullptr || styleBrushList == nullptr || !Control::canPaint(*this))
        return;
    const std::int32_t w = unclippedRect.width;
    const std::int32_t h = unclippedRect.height;
    if (w <= 0 || h <= 0)
        return;
    Control::PaintPass pass(*this);
    fillRect(0, 0, w, h, Control::styleBrush(*this, Window::StyleBrushList::Grouping));
    // At 15 pixels a cell would be 15 / 8 = 1 pixel wide, all of it taken by the grid line, so
    // only the background is drawn.
    if (w <= 15 || h <= 15 || !palette)
        return;
    Resource::TextFormat* format = textFormatList != nullptr ? &(*textFormatList)[0] : nullptr;
    const auto lineHeight = format != nullptr ? static_cast<std::int32_t>(std::ceil(format->getHeight())) : 0;
    const std::int32_t rowHeight = h / kRows;
    const float shade[4] = {0.0f, 0.0f, 0.0f, 128.0f / 255.0f};
    // Half-transparent black behind the preset names, made once and used for each named cell.
    const auto band = Resource::ColorBrush::create(target, shade);
    for (std::int32_t index = 0; index < kRows * kColumns; ++index) {
        if (index >= static_cast<std::int32_t>(palette->colors.size()))
            break;
        const Effect::Palette::Color& entry = palette->colors[static_cast<std::size_t>(index)];
        const std::int32_t column = index % kColumns;
        const std::int32_t row = index / kColumns;
        // Multiplying before dividing spreads the remainder over the cells: a width of 100 gives
        // the edges 0, 12, 25, 37, 50 and so on up to exactly 100, with no strip left over at the
        // right.
        const std::int32_t x0 = column * w / kColumns;
        const std::int32_t x1 = (column + 1) * w / kColumns;
        const std::int32_t y0 = row * h / kRows;
        const std::int32_t y1 = (row + 1) * h / kRows;
        const auto fill = Resource::ColorBrush::create(target, entry.color);
        // Starting one pixel in leaves the background visible at the left and top of the cell,
        // which forms the grid lines.
        fillRect(x0 + 1, y0 + 1, x1, y1, fill.get());
        if (entry.name.empty())
            continue;
        // The name is written only where a row is higher than two text lines. With a line height
        // of 12, a control 200 high has rows of 25 and shows names; at 199 the rows are 24 and the
        // named cells get a frame instead.
        if (format != nullptr && 2 * lineHeight < rowHeight) {
            const std::int32_t textHeight = Control::measureText(*format, entry.name).height;
            fillRect(x0 + 1, y1 - textHeight - 1, x1, y1, band.get());
            drawText(entry.name.c_str(), format->get(), Control::styleBrush(*this, Window::StyleBrushList::Text),
                     x0 + 2, y1 - textHeight - 1, x1 - x0 - 2, textHeight + 1);
        } else {
            const float level = EffectColorPreviewControl::contrastGrey(colorOf(entry));
            const float grey[4] = {level, level, level, 1.0f};
            const auto frame = Resource::ColorBrush::create(target, grey);
            // For a cell from 0 to 50 the frame runs from 2.5 to 48.5 while the fill covers 1 to
            // 50. It therefore lies 1.5 inside the fill on both sides, and half of its 1.75 stroke
            // fits in that space.
            const float left = static_cast<float>(x0) + 2.5f;
            const float top = static_cast<float>(y0) + 2.5f;
            const float right = static_cast<float>(x1) - 1.5f;
            const float bottom = static_cast<float>(y1) - 1.5f;
            const float box[8] = {left, top, right, top, right, bottom, left, bottom};
            drawPath(box, 4, frame.get(), 1.75f, nullptr);
        }
    }
    // Drawn after all the cells so that none covers it, with the edges computed as for the fills.
    if (hoverIndex >= 0) {
        const std::int32_t column = hoverIndex % kColumns;
        const std::int32_t row = hoverIndex / kColumns;
        const std::int32_t x0 = column * w / kColumns;
        const std::int32_t x1 = (column + 1) * w / kColumns;
        const std::int32_t y0 = row * h / kRows;
        const std::int32_t y1 = (row + 1) * h / kRows;
        // The same rectangle is stroked twice, 3 wide and then 2 wide, so the first brush stays
        // visible as a thin rim around the second.
        drawRect(x0 + 2, y0 + 2, x1 - 1, y1 - 1,
                 Control::styleBrush(*this, Window::StyleBrushList::findSolid("AnchorEdge")), 3, nullptr);
        drawRect(x0 + 2, y0 + 2, x1 - 1, y1 - 1,
                 Control::styleBrush(*this, Window::StyleBrushList::findSolid("AnchorHover")), 2, nullptr);
    }
}

} // namespace Component
