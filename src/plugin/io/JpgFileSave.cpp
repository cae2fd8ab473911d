/*
 * Saves a single frame as a JPEG: the writer object holds the quality setting and its
 * configuration, and makes one JpgFileSaveFile per output path. That file's save fetches the frame
 * at cursorFrame and hands it to the image service through saveJpeg.
 */
#include "plugin/io/JpgFileSave.h"

#include "dialog/FrameLengthDialog.h"
#include "media/ImageService.h"
#include "system/Exception.h"

#include <cmath>

namespace Plugin {

JpgFileSave::JpgFileSave() : OutputPlugin(L"JPEGファイル出力", {{L"JPEG File (*.jpg;*.jpeg)", L"*.jpg;*.jpeg"}}, 5) {}

JpgFileSave::~JpgFileSave()
{
    binding_.reset();
}

std::shared_ptr<OutputFile> JpgFileSave::createFile()
{
    std::wstring path;
    // Cancelling the dialog gives null, and no output file object is made.
    if (!Dialog::saveFileDialog(makeSaveRequest(true, true), path))
        return nullptr;
    return createFileForPath(path);
}

std::shared_ptr<OutputFile> JpgFileSave::createFileForPath(const std::wstring& path)
{
    return std::make_shared<JpgFileSaveFile>(path, *this);
}

void JpgFileSave::showSetting()
{
    Dialog::InputNumberDialog dialog;
    dialog.title = name_;
    dialog.label = L"JPEG品質";
    dialog.minimum = 1;
    dialog.maximum = 100;
    dialog.value = quality;
    // Cancelling keeps the old quality; otherwise the value is rounded to the nearest integer, so
    // 89.5 becomes 90.
    if (dialog.show())
        quality = static_cast<std::int32_t>(std::lround(dialog.value));
}

std::wstring JpgFileSave::getSettingText()
{
    return L"JPEG品質:" + std::to_wstring(quality);
}

void JpgFileSave::loadConfig(const std::string& section, System::IniFile* ini)
{
    // The binding and the parameter were built on the old config_, so they are released, in that
    // order, before config_ is replaced.
    binding_.reset();
    qualityParameter_.reset();
    section_ = section;
    config_ = std::make_unique<System::Config>(section_.c_str());
    qualityParameter_ = std::make_unique<System::Config::Int>(*config_, "quality", &quality, 90);
    if (ini != nullptr)
        binding_ = std::make_unique<System::Config::Binding>(*config_, ini);
}

void JpgFileSave::saveJpeg(const Media::ImageBuffer& image, const std::wstring& path, int quality)
{
    Media::ImageService* images = Media::ImageService::current();
    if (images == nullptr)
        throw System::makeException("Plugin::JpgFileSave::saveJpeg", "image service not found.", nullptr);
    images->saveToJpegFile(image, path, quality);
}

JpgFileSaveFile::JpgFileSaveFile(std::wstring path, const JpgFileSave& writer, ExportSupply* supply)
    : OutputFile(std::move(path), false, supply), writer_(writer)
{
}

bool JpgFileSaveFile::save()
{
    std::shared_ptr<Media::ImageBuffer> image = getVideoFrame(cursorFrame, 88, false);
    if (!image)
        return false;
    // The quality is read through the writer at this moment, so a change made after createFile
    // still counts, and the writer must outlive this object.
    JpgFileSave::saveJpeg(*image, path, writer_.quality);
    return true;
}

} // namespace Plugin
