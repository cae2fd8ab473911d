/*
 * Exports a range of frames as numbered image files. A file object is handed out only after its
 * prepare() has accepted the extension, fixed the numbering and settled overwriting; getFileName()
 * and save() depend on the fields it fills. save() then fetches the frames in order and passes
 * each to an encode queue, whose jobs call the static PNG or JPEG writers. The file object reads
 * the settings through a reference to the plugin, which must outlive it.
 */
#include "plugin/io/SequentialFileSave.h"

#include "dialog/ErrorDialog.h"
#include "platform/MessageBox.h"
#include "plugin/io/FileEncodeQueue.h"
#include "plugin/io/JpgFileSave.h"
#include "plugin/io/PngFileSave.h"
#include "system/FileName.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

namespace Plugin {

SequentialFileSave::SequentialFileSave()
    // "Imaeg" is the filter text users know; kept as it is.
    : OutputPlugin(L"連番ファイル出力", {{L"Imaeg File (*.png;*.jpg)", L"*.png;*.jpg"}}, 5)
{
}

SequentialFileSave::~SequentialFileSave()
{
    // Dropped ahead of the config it was built on and the two values behind the parameters.
    binding_.reset();
}

std::shared_ptr<OutputFile> SequentialFileSave::createFile()
{
    for (;;) {
        std::wstring path;
        if (!Dialog::saveFileDialog(makeSaveRequest(false, false), path))
            return nullptr;
        // Null stands for an unsupported extension or a declined overwrite; prepare() has already
        // shown the user a message for either, so the dialog simply returns.
        if (std::shared_ptr<OutputFile> file = createFileForPath(path))
            return file;
    }
}

std::shared_ptr<OutputFile> SequentialFileSave::createFileForPath(const std::wstring& path)
{
    // Preparing can fail, so it is a separate step after construction. A caller that brings its
    // own path gets null at once, with no second try.
    auto file = std::make_shared<SequentialFileSaveFile>(path, *this);
    if (!file->prepare())
        return nullptr;
    return file;
}

void SequentialFileSave::showSetting()
{
    // The dialog works on copies, so cancelling leaves both settings as they were.
    Dialog::ImageSaveSettingDialog dialog;
    dialog.title = name_;
    dialog.transparent = transparent;
    dialog.quality = quality;
    if (dialog.show()) {
        transparent = dialog.transparent;
        quality = dialog.quality;
    }
}

std::wstring SequentialFileSave::getSettingText()
{
    return std::wstring(L"PNG透明色") + (transparent != 0 ? L"あり" : L"なし") + L" / JPEG品質:" +
           std::to_wstring(quality);
}

void SequentialFileSave::loadConfig(const std::string& section, System::IniFile* ini)
{
    // The binding and both parameters refer to the old config, so they are released before config_
    // is replaced below.
    binding_.reset();
    transparentParameter_.reset();
    qualityParameter_.reset();
    section_ = section;
    config_ = std::make_unique<System::Config>(section_.c_str());
    transparentParameter_ = std::make_unique<System::Config::Int>(*config_, "transparent", &transparent, 1);
    qualityParameter_ = std::make_unique<System::Config::Int>(*config_, "quality", &quality, 90);
    if (ini != nullptr)
        binding_ = std::make_unique<System::Config::Binding>(*config_, ini);
}

SequentialFileSaveFile::SequentialFileSaveFile(std::wstring path, const SequentialFileSave& writer,
                                               ExportSupply* supply)
    : OutputFile(std::move(path), true, supply), writer_(writer)
{
}

bool SequentialFileSaveFile::prepare()
{
    // Used only to choose the kind; the extension that is written is cut from the path further
    // down.
    const std::wstring extension = System::FileName::getFileExtension(path);
    if (extension == L"png") {
        kind_ = Png;
    } else if (extension == L"jpg") {
        kind_ = Jpeg;
    } else {
        Dialog::showQuestion(L"対応していないファイル拡張子です",
                             Platform::MessageBox::kOk | Platform::MessageBox::kIconWarning);
        return false;
    }

    // Counts the digits of frameCount, not of the last index: 250 goes to 25, then 2, giving 3
    // digits, and 10 frames give 2, so the names run from 00 to 09. A count of 0 keeps 1.
    digits_ = 1;
    for (std::int32_t n = frameCount; n >= 10; n /= 10)
        ++digits_;

    std::wstring expanded = path;
    // Variables are expanded before the split, so the overwrite check and save() both build their
    // names from the same expanded path.
    System::FileName::expandVariable(expanded);
    const std::size_t slash = expanded.rfind(L'/');
    const std::size_t nameStart = slash == std::wstring::npos ? 0 : slash + 1;
    const std::size_t dot = expanded.rfind(L'.');
    // A dot before the last slash belongs to a folder: in "out.v1/shot" it must not be taken as
    // the start of an extension.
    if (dot != std::wstring::npos && dot >= nameStart) {
        basePath_ = expanded.substr(0, dot);
        extension_ = expanded.substr(dot + 1);
    } else {
        basePath_ = expanded;
        extension_.clear();
    }

    // Tries the very names save() will write and stops at the first that exists. An abort also
    // ends the search, and save() tests the same flag before its first frame.
    for (std::int32_t i = 0; i < frameCount && !abort.load(); ++i) {
        if (System::FileName::exists(getFileName(i))) {
            // One question covers every existing file.
            const int answer =
                Dialog::showQuestion(L"同名のファイルが存在しています\n上書きしますか？",
                                     Platform::MessageBox::kOkCancel | Platform::MessageBox::kIconWarning);
            return answer == Platform::MessageBox::kAnswerOk;
        }
    }
    return true;
}

std::wstring SequentialFileSaveFile::getFileName(std::int32_t i) const
{
    // The inner braces take digits_ as the zero-padded width: 7 with 3 digits becomes "007.". The
    // dot is part of this text, so extension_ is held without one.
    std::wstring number = fmt::format(L"{:0{}d}.", i, digits_);
    if (number.size() > 15)
        number.resize(15);
    return basePath_ + number + extension_;
}

bool SequentialFileSaveFile::save()
{
    // One frame ahead: the next frame renders while this one is handed to
    // the encoders.
    setVideoBufferSize(kExportDepth);
    // The files are encoded on several threads, so the export keeps pace
    // with the render; each frame's file has its own name, so the order in
    // which the encodes end does not matter. The queue is left (waiting for
    // the files handed over) on every way out.
    FileEncodeQueue encoders(FileEncodeQueue::defaultThreads(),
                             FileEncodeQueue::defaultCapacity(FileEncodeQueue::defaultThreads()));
    // The abort flag is tested between frames; files already handed over are still finished after
    // the loop.
    for (std::int32_t i = 0; i < frameCount && !abort.load(); ++i) {
        // Counts the frames before this one, so 250 frames run from 0 to 249.
        done = i;
        total = frameCount;
        currentName_ = getFileName(i);
        // The settings are read for every file.
        if (kind_ == Png) {
            const bool withAlpha = writer_.transparent == 1;
            std::shared_ptr<Media::ImageBuffer> image = getVideoFrame(firstFrame + i, withAlpha ? 87 : 88, false);
            if (!image) {
                encoders.finish();
                return false;
            }
            // The job owns the image and copies the name, because currentName_ changes on the next
            // pass while the job may still be waiting. The alpha choice travels along, so a
            // setting changed meanwhile cannot part it from the format the frame was rendered in.
            encoders.submit([image = std::move(image), name = currentName_, withAlpha] {
                PngFileSave::savePng(*image, name, withAlpha);
            });
        } else {
            // JPEG has no alpha channel, so the transparency setting plays no part here.
            std::shared_ptr<Media::ImageBuffer> image = getVideoFrame(firstFrame + i, 88, false);
            if (!image) {
                encoders.finish();
                return false;
            }
            // The quality is copied on this thread, so the encoder threads never read the plugin's
            // settings.
            encoders.submit([image = std::move(image), name = currentName_, quality = writer_.quality] {
                JpgFileSave::saveJpeg(*image, name, quality);
            });
        }
    }
    // Success is reported only after this wait; returning earlier would announce files still being
    // written.
    encoders.finish();
    return true;
}

} // namespace Plugin
