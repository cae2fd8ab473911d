/*
 * Turns one rendered frame into one PNG file. The plugin object holds the alpha setting and makes
 * a file object for a chosen path; that object keeps a reference to the plugin and reads the
 * setting when it saves, so the plugin must outlive it. The encoding is a static function that
 * needs no plugin object, which lets the numbered-sequence writer share it.
 */
#include "plugin/io/PngFileSave.h"

#include "media/ImageService.h"
#include "system/Exception.h"
#include "window/PopupMenu.h"

namespace Plugin {

namespace {

constexpr const wchar_t* kPngWithAlpha = L"PNGファイル(透過付き)";
constexpr const wchar_t* kPngWithoutAlpha = L"PNGファイル(透過無し)";

} // namespace

PngFileSave::PngFileSave() : OutputPlugin(L"PNGファイル出力", {{L"PNG File (*.png)", L"*.png"}}, 5) {}

PngFileSave::~PngFileSave()
{
    // The binding was built on *config_, so it goes while the config, the parameter and the value
    // are all still there.
    binding_.reset();
}

std::shared_ptr<OutputFile> PngFileSave::createFile()
{
    std::wstring path;
    if (!Dialog::saveFileDialog(makeSaveRequest(true, true), path))
        return nullptr;
    return createFileForPath(path);
}

std::shared_ptr<OutputFile> PngFileSave::createFileForPath(const std::wstring& path)
{
    return std::make_shared<PngFileSaveFile>(path, *this);
}

void PngFileSave::buildSettingMenu(Window::BaseMenu& menu)
{
    // The check marks are worked out once, as the menu is built; a value other than 0 or 1 checks
    // neither item. The callbacks hold this, so the menu must not outlive the plugin.
    menu.insertItem(kPngWithAlpha, [this] { transparent = 1; }).setChecked(transparent == 1);
    menu.insertItem(kPngWithoutAlpha, [this] { transparent = 0; }).setChecked(transparent == 0);
}

void PngFileSave::showSetting()
{
    Window::PopupMenu menu;
    buildSettingMenu(menu);
    menu.show(nullptr);
}

std::wstring PngFileSave::getSettingText()
{
    return transparent == 1 ? kPngWithAlpha : transparent == 0 ? kPngWithoutAlpha : L"";
}

void PngFileSave::loadConfig(const std::string& section, System::IniFile* ini)
{
    // On a second load the old binding and parameter still refer to the old config, which the
    // assignment to config_ destroys, so both go first.
    binding_.reset();
    transparentParameter_.reset();
    section_ = section;
    config_ = std::make_unique<System::Config>(section_.c_str());
    transparentParameter_ = std::make_unique<System::Config::Int>(*config_, "transparent", &transparent, 1);
    if (ini != nullptr)
        binding_ = std::make_unique<System::Config::Binding>(*config_, ini);
}

void PngFileSave::savePng(const Media::ImageBuffer& image, const std::wstring& path, bool transparent)
{
    Media::ImageService* images = Media::ImageService::current();
    if (images == nullptr)
        throw System::makeException("Plugin::PngFileSave::savePng", "image service not found.", nullptr);
    // The flag only names the pixel layout and converts nothing here: the caller must have
    // rendered the frame to match.
    images->saveToFile(path, image.pixels.getData(), image.width, image.height, image.pitch,
                       transparent ? Media::ImagePixelFormat::Pbgra32 : Media::ImagePixelFormat::Bgr32,
                       Media::ImageContainerFormat::Png);
}

PngFileSaveFile::PngFileSaveFile(std::wstring path, const PngFileSave& writer, ExportSupply* supply)
    : OutputFile(std::move(path), false, supply), writer_(writer)
{
}

bool PngFileSaveFile::save()
{
    // Read once, so that the format asked of the renderer and the one given to the encoder agree.
    const bool withAlpha = writer_.transparent == 1;
    std::shared_ptr<Media::ImageBuffer> image = getVideoFrame(cursorFrame, withAlpha ? 87 : 88, false);
    if (!image)
        return false;
    PngFileSave::savePng(*image, path, withAlpha);
    return true;
}

} // namespace Plugin
