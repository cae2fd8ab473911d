#include "translate/TranslateService.h"

#include "dialog/ErrorDialog.h"
#include "platform/MessageBox.h"
#include "platform/RegularFile.h"
#include "platform/UiLanguage.h"
#include "setting/SettingService.h"
#include "system/Exception.h"
#include "system/File.h"
#include "system/FileName.h"
#include "system/IniFile.h"
#include "system/LastError.h"
#include "system/Log.h"
#include "system/StringHelper.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <utility>

namespace Translate {

namespace {

// Set while a service exists; checked before anything else is made.

// The language file's sections, in the order of TranslateService::Table.
constexpr const char* kSectionNames[TranslateService::kTableCount] = {"Effect", "Message", "Menu", "Dialog", "Name"};

constexpr const wchar_t* kLanguageFolder = L"%Language%";
constexpr const wchar_t* kLanguageExtension = L".vol2";

// Whether a BCP 47 tag (or a POSIX locale name) names Japanese: its primary
// language subtag is "ja". This is the platform's counterpart of a primary
// language identifier of 0x11 (LANG_JAPANESE).
bool isJapanese(const std::string& tag)
{
    const std::size_t end = tag.find_first_of("-_.@");
    const std::string primary = tag.substr(0, end);
    return primary.size() == 2 && (primary[0] == 'j' || primary[0] == 'J') && (primary[1] == 'a' || primary[1] == 'A');
}

std::wstring expanded(std::wstring path)
{
    System::FileName::expandVariable(path);
    return path;
}

bool isRegularFile(const std::wstring& path)
{
    struct stat info;
    return ::stat(System::toUtf8String(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// "%Language%/<language>.vol2", expanded. File names compare without regard
// to case on the platform the language files come from, and the language
// list is matched that way too: when the exact name is not there, the first
// file whose name matches without regard to case is taken.
std::wstring languageFilePath(const std::wstring& language)
{
    const std::wstring folder = expanded(kLanguageFolder);
    const std::wstring path = folder + L"/" + language + kLanguageExtension;
    if (isRegularFile(path))
        return path;
    // A name holding wildcards would match other files: it names no file.
    if (language.find_first_of(L"*?/") != std::wstring::npos)
        return path;
    const std::vector<System::FileEntry> found = System::File::findFiles(path, folder.c_str());
    return found.empty() ? path : found.front().path;
}

// The copy of registerLanguageFile. The bytes go to a temporary file beside
// the target, which is renamed over it at the end, so a failed copy leaves a
// file of the same name untouched. Copying a file onto itself copies nothing.
class FileCopy {
public:
    FileCopy(const std::wstring& source, const std::wstring& target)
        : source_(System::toUtf8String(source)), target_(System::toUtf8String(target))
    {
    }
    ~FileCopy()
    {
        if (input_ >= 0)
            ::close(input_);
        if (output_ >= 0)
            ::close(output_);
        if (!temporary_.empty())
            ::unlink(temporary_.c_str());
    }
    FileCopy(const FileCopy&) = delete;
    FileCopy& operator=(const FileCopy&) = delete;

    // Returns errno of the failing step, or 0.
    int run()
    {
        // Only a regular file is copied: a FIFO would block the open, a
        // device fill the disk.
        input_ = Platform::openRegularFile(source_.c_str());
        if (input_ < 0)
            return errno;
        struct stat sourceInfo;
        if (::fstat(input_, &sourceInfo) != 0)
            return errno;
        struct stat targetInfo;
        if (::stat(target_.c_str(), &targetInfo) == 0 && targetInfo.st_dev == sourceInfo.st_dev &&
            targetInfo.st_ino == sourceInfo.st_ino) {
            return 0;
        }

        std::string pattern = target_ + ".XXXXXX";
        output_ = ::mkstemp(pattern.data());
        if (output_ < 0)
            return errno;
        temporary_ = pattern;
        if (::fchmod(output_, sourceInfo.st_mode & 0777) != 0)
            return errno;

        char buffer[65536];
        for (;;) {
            const ssize_t count = ::read(input_, buffer, sizeof buffer);
            if (count < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            if (count == 0)
                break;
            for (ssize_t written = 0; written < count;) {
                const ssize_t step = ::write(output_, buffer + written, static_cast<std::size_t>(count - written));
                if (step < 0) {
                    if (errno == EINTR)
                        continue;
                    return errno;
                }
                written += step;
            }
        }
        const int closed = ::close(output_);
        output_ = -1;
        if (closed != 0)
            return errno;
        if (::rename(temporary_.c_str(), target_.c_str()) != 0)
            return errno;
        temporary_.clear();
        return 0;
    }

private:
    std::string source_;
    std::string target_;
    std::string temporary_;
    int input_ = -1;
    int output_ = -1;
};

void runStep(const std::function<void()>& step)
{
    if (step)
        step();
}

} // namespace

// ---- Life ------------------------------------------------------------------------

TranslateService::TranslateService(UiLanguageSource uiLanguage)
    : uiLanguage_(uiLanguage ? std::move(uiLanguage) : UiLanguageSource(Platform::uiLanguage)),
      binding_(config_, Setting::SettingService::getMainIni())
{
    loadLanguage();
    // The error box shows its texts through the Message table. The lookup
    // itself checks whether translation is on, so it is installed once.
    Dialog::ErrorDialogHooks dialogHooks;
    dialogHooks.translateMessage = &TranslateService::translateMessage;
    Dialog::setErrorDialogHooks(std::move(dialogHooks));
    current_.store(this);
}

TranslateService::~TranslateService()
{
    enabled_.store(false, std::memory_order_relaxed);
    current_.store(nullptr);
    Dialog::setErrorDialogHooks({});
}

// ---- Lookup ----------------------------------------------------------------------

const wchar_t* TranslateService::translate(Table table, const wchar_t* text) const
{
    if (text == nullptr)
        return nullptr;
    const TextTable& entries = getTable(table);
    const auto found = entries.find(std::wstring_view(text));
    return found == entries.end() ? text : found->second.c_str();
}

const wchar_t* TranslateService::getText(Table table, const wchar_t* text)
{
    if (!isEnabled())
        return text;
    const TranslateService* service = current();
    return service == nullptr ? text : service->translate(table, text);
}

std::wstring TranslateService::getText(Table table, const std::wstring& text)
{
    if (!isEnabled())
        return text;
    const TranslateService* service = current();
    if (service == nullptr)
        return text;
    const TextTable& entries = service->getTable(table);
    const auto found = entries.find(std::wstring_view(text));
    return found == entries.end() ? text : found->second;
}

// ---- Loading ---------------------------------------------------------------------

void TranslateService::loadLanguage()
{
    try {
        // "*": not chosen yet. The built-in texts are Japanese, so a Japanese
        // desktop keeps them; any other takes the first language file found.
        if (language_ == L"*") {
            language_.clear();
            if (!isJapanese(uiLanguage_())) {
                const std::vector<std::wstring> list = getLanguageList();
                if (list.size() >= 2)
                    language_ = list[1];
            }
        }
        // No language: the built-in texts. The tables keep what they held.
        if (language_.empty()) {
            enabled_.store(false, std::memory_order_relaxed);
            loadToolkitTexts();
            return;
        }
        fillTables(languageFilePath(language_));
        enabled_.store(true, std::memory_order_relaxed);
        loadToolkitTexts();
    } catch (const std::exception& exception) {
        // The exception's text is UTF-8: it goes into the wide format as wide
        // text, since a narrow %s there is converted by the C locale and is
        // lost under any locale that is not UTF-8.
        const std::wstring reason = System::toWideString(exception.what());
        System::Log::errorW("Translate::TranslateService::loadLanguage",
                            L"language file load failed. language=%ls\n%ls", language_.c_str(), reason.c_str());
        language_.clear();
        enabled_.store(false, std::memory_order_relaxed);
        loadToolkitTexts();
    }
}

void TranslateService::loadToolkitTexts() const
{
    // The built-in texts are Japanese; a language file is named by the
    // language it holds ("en", "de_DE"), which the toolkit reads as a locale.
    const std::string language = isEnabled() ? System::toUtf8String(language_) : std::string("ja");
    if (Platform::loadToolkitTranslations(language))
        System::Log::info("Translate::TranslateService::loadLanguage", "toolkit texts : %s", language.c_str());
}

void TranslateService::fillTables(const std::wstring& path)
{
    // A missing or unreadable file reads as empty: translation is then on
    // with empty tables, and every text shows as built in.
    System::IniFile file;
    const std::string pathText = System::toUtf8String(path);
    if (::access(pathText.c_str(), F_OK) != 0) {
        System::Log::warn("Translate::TranslateService::loadLanguage", "language file not found. file=%s",
                          pathText.c_str());
    }
    if (!file.loadFile(path)) {
        const std::string reason = System::getErrorText(static_cast<int32_t>(System::getLastError()));
        System::Log::warn("Translate::TranslateService::loadLanguage", "language file cannot be read. file=%s (%s)",
                          pathText.c_str(), reason.c_str());
    }

    for (std::size_t index = 0; index < kTableCount; ++index) {
        const System::IniFile::SectionRef section = file.getSection(kSectionNames[index]);
        TextTable& table = tables_[index];
        table.clear();
        table.reserve(section.getKeys().size());

        // In line order, so that when two keys read the same once converted
        // (malformed bytes both becoming U+FFFD), the later line wins.
        std::vector<const System::IniFile::KeyTable::value_type*> entries;
        entries.reserve(section.getKeys().size());
        for (const auto& entry : section.getKeys())
            entries.push_back(&entry);
        std::sort(entries.begin(), entries.end(),
                  [](const auto* a, const auto* b) { return a->second.line < b->second.line; });

        for (const auto* entry : entries) {
            // Backslash and n stand for a line break, in the key and the value.
            std::wstring key = System::toWideString(entry->first);
            System::replaceAll(key, L"\\n", L"\n");
            // An empty translation keeps the built-in text.
            std::wstring value = entry->second.text.empty() ? key : System::toWideString(entry->second.text);
            System::replaceAll(value, L"\\n", L"\n");
            table.insert_or_assign(std::move(key), std::move(value));
        }
    }
    System::Log::infoW("Translate::TranslateService::loadLanguage", L"load language file : %ls", path.c_str());
}

std::vector<std::wstring> TranslateService::getLanguageList() const
{
    std::vector<std::wstring> list{L"Default"};
    const std::wstring pattern = expanded(std::wstring(kLanguageFolder) + L"/*" + kLanguageExtension);
    for (const System::FileEntry& entry : System::File::findFiles(pattern, nullptr)) {
        list.push_back(System::FileName::getBaseName(entry.path));
    }
    return list;
}

// ---- Switching -------------------------------------------------------------------

void TranslateService::updateLanguage()
{
    loadLanguage();

    // The menus are built with their texts translated, so they are emptied
    // and built again; their commands are registered again while they are.
    runStep(hooks_.deleteMenuItems);
    runStep(hooks_.removeMenuCommands);
    runStep(hooks_.clearMenuRegistries);
    runStep(hooks_.rebuildMainMenus);
    runStep(hooks_.drawMenuBar);
    runStep(hooks_.paintAll);

    // updateEffect and updateTimeSetting .. notifyObject: every list, header
    // and pane built from texts refreshes.
    if (hooks_.refreshEditScope) {
        EditRefreshFlags flags{};
        flags[1] = true;
        for (std::size_t index = 4; index <= 7; ++index)
            flags[index] = true;
        hooks_.refreshEditScope(flags);
    }
}

void TranslateService::registerLanguageFile(const std::wstring& path)
{
    const std::wstring source = expanded(path);
    const std::size_t slash = source.rfind(L'/');
    const std::wstring fileName = slash == std::wstring::npos ? source : source.substr(slash + 1);
    const std::wstring folder = expanded(kLanguageFolder);
    const std::wstring target = folder + L"/" + fileName;

    // The copy is made from the expanded path: the file system knows no path
    // variables.
    int error = fileName.empty() ? ENOENT : 0;
    if (error == 0) {
        FileCopy copy(source, target);
        error = copy.run();
    }
    if (error != 0) {
        System::setLastError(System::errorCodeFromErrno(error));
        throw System::makeLastErrorException("CopyFile", "Translate::TranslateService::registerLanguageFile");
    }
    System::Log::infoW("Translate::TranslateService::registerLanguageFile", L"register language file : %ls",
                       target.c_str());

    language_ = System::FileName::getBaseName(fileName);
    updateLanguage();

    const bool mainWindow = hooks_.windowServiceExists && hooks_.windowServiceExists();
    if (mainWindow)
        runStep(hooks_.stopPlayback);
    Platform::MessageBox::Request request;
    request.title = "Vomira Skorva2";
    request.text = System::toUtf8String(getText(Table::Message, std::wstring(L"言語ファイルを設定しました")));
    request.style = Platform::MessageBox::kIconInformation | (mainWindow ? 0u : Platform::MessageBox::kTaskModal);
    request.ownedByMainWindow = mainWindow;
    Platform::MessageBox::show(request);
}

} // namespace Translate
