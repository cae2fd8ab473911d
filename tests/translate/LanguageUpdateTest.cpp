// Switching the language while the program runs: the refreshes that follow
// a reload, a dropped language file, and the error box's translation.

#include "TranslateTestSupport.h"

#include "dialog/ErrorDialog.h"
#include "edit/EditService.h"
#include "edit/UpdateSection.h"
#include "event/EventService.h"
#include "platform/MessageBox.h"

#include "support/FileSizeLimit.h"
#include "support/NamedFileKinds.h"

#include <gmock/gmock.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace TranslateTest {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using Hooks = Translate::TranslateService::LanguageUpdateHooks;

// Records message boxes instead of showing them.
class MessageBoxRecorder {
public:
    MessageBoxRecorder()
    {
        // The sink holds this pointer, so a copied recorder would leave requests going to the
        // original; hence the deleted copy operations. Answering OK at once lets the calling code
        // carry on without a user.
        Platform::MessageBox::setSink([this](const Platform::MessageBox::Request& request) {
            requests.push_back(request);
            return Platform::MessageBox::kAnswerOk;
        });
    }
    // Runs before requests is destroyed, so no later box can write into a dead vector.
    ~MessageBoxRecorder() { Platform::MessageBox::setSink({}); }
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    std::vector<Platform::MessageBox::Request> requests;
};

// The hooks write into this fixture's members. Each test holds its service in a local variable, so
// the service and its hooks are gone before those members are.
class LanguageUpdate : public TranslateFixture {
protected:
    // Hooks that note each step by name; the menu rebuild also notes the
    // text its File menu would get, to show the tables are reloaded first.
    Hooks recordingHooks()
    {
        // Seven hooks are set. windowServiceExists and stopPlayback stay empty, which the service
        // takes as having no main window; a test that needs them adds them to the returned value.
        Hooks hooks;
        hooks.deleteMenuItems = [this] { steps.push_back("deleteMenuItems"); };
        hooks.removeMenuCommands = [this] { steps.push_back("removeMenuCommands"); };
        hooks.clearMenuRegistries = [this] { steps.push_back("clearMenuRegistries"); };
        hooks.rebuildMainMenus = [this] {
            steps.push_back("rebuildMainMenus");
            menuText = Translate::TranslateService::getMenuText(L"ファイル");
        };
        hooks.drawMenuBar = [this] { steps.push_back("drawMenuBar"); };
        hooks.paintAll = [this] { steps.push_back("paintAll"); };
        hooks.refreshEditScope = [this](const Translate::TranslateService::EditRefreshFlags& flags) {
            steps.push_back("refreshEditScope");
            refreshFlags = flags;
        };
        return hooks;
    }

    std::vector<std::string> steps;
    // The text as it was during the rebuild, not after the update, so it tells which tables were
    // loaded at that moment.
    std::wstring menuText;
    // Starts out cleared, so a refresh that never ran cannot match an expected set that has flags
    // on.
    Translate::TranslateService::EditRefreshFlags refreshFlags{};
};

TEST_F(LanguageUpdate, SwitchReloadsThenRebuildsMenusRepaintsAndRefreshesTextViews)
{
    writeLanguage("en.vol2", "[Menu]\nファイル=File\n");
    writeLanguage("fr.vol2", "[Menu]\nファイル=Fichier\n");
    storeLanguage("en");
    auto service = makeService();
    service->setLanguageUpdateHooks(recordingHooks());

    service->setLanguage(L"fr");
    // This call does the reload and runs the hooks. Each step appears once in the list below, so
    // setLanguage() alone runs none of them.
    service->updateLanguage();
    EXPECT_THAT(steps, ElementsAre("deleteMenuItems", "removeMenuCommands", "clearMenuRegistries", "rebuildMainMenus",
                                   "drawMenuBar", "paintAll", "refreshEditScope"));
    EXPECT_EQ(menuText, L"Fichier");
    // The 2nd and the 5th to 8th of the twelve flags.
    const Translate::TranslateService::EditRefreshFlags expected{false, true, false, false, true,  true,
                                                                 true,  true, false, false, false, false};
    // Counted from zero these are the indices 1 and 4 to 7, the numbers that
    // UpdateSection::setFlag() takes.
    EXPECT_EQ(refreshFlags, expected);
}

TEST_F(LanguageUpdate, SwitchToDefaultRebuildsWithTheBuiltInTexts)
{
    writeLanguage("en.vol2", "[Menu]\nファイル=File\n");
    storeLanguage("en");
    auto service = makeService();
    service->setLanguageUpdateHooks(recordingHooks());
    service->setLanguage(L"");
    service->updateLanguage();
    EXPECT_FALSE(Translate::TranslateService::isEnabled());
    EXPECT_EQ(menuText, L"ファイル");
    // Switching translation off takes the same seven steps as switching to another file, since the
    // menus still show the old language.
    EXPECT_EQ(steps.size(), 7u);
    // The service has to go first: it writes its language back on the way out, and mainIniAtExit()
    // then releases the setting service that saves it.
    service.reset();
    EXPECT_THAT(mainIniAtExit(), HasSubstr("[Translate]\r\nLanguage=\r\n"));
}

TEST_F(LanguageUpdate, SwitchWithoutWindowOrEditServiceOnlyReloads)
{
    writeLanguage("en.vol2", "[Menu]\nファイル=File\n");
    // Starts with translation off, so "File" below can only come from the update. No hooks are set
    // and no edit service exists, and the update has to cope with both.
    auto service = makeService("ja-JP");
    service->setLanguage(L"en");
    EXPECT_NO_THROW(service->updateLanguage());
    EXPECT_STREQ(Translate::TranslateService::getMenuText(L"ファイル"), L"File");
}

TEST_F(LanguageUpdate, EditScopeRefreshTellsTheObjectListenersWithTheLockFree)
{
    Event::EventService hub;
    Edit::EditService edit;
    int objectNotifications = 0;
    bool lockFreeDuringNotification = false;
    hub.add<Event::EventService::ObjectsChanged>([&](const std::shared_ptr<Edit::Object>& object) {
        ++objectNotifications;
        EXPECT_EQ(object, nullptr);
        // Listeners may read the project at once: another thread gets the
        // lock shared.
        std::thread reader([&] {
            // Trying instead of waiting means that a lock still held gives false here and a failed
            // check, not a test that hangs.
            lockFreeDuringNotification = edit.getEditLock().try_lock_shared();
            if (lockFreeDuringNotification)
                edit.getEditLock().unlock_shared();
        });
        // Joining inside the listener keeps the captured references valid and makes the plain bool
        // safe to read afterwards.
        reader.join();
    });
    int sceneNotifications = 0;
    hub.add<Event::EventService::CurrentScene>([&](std::int32_t) { ++sceneNotifications; });

    writeLanguage("en.vol2", "[Menu]\nファイル=File\n");
    auto service = makeService("ja-JP");
    Hooks hooks;
    hooks.refreshEditScope = [](const Translate::TranslateService::EditRefreshFlags& flags) {
        // Setting flags only marks what is due; the scope's destructor sends the notifications.
        // They have therefore arrived by the time updateLanguage() returns.
        Edit::UpdateSection scope(*Edit::EditService::current());
        for (std::size_t index = 0; index < flags.size(); ++index) {
            if (flags[index])
                scope.setFlag(index);
        }
        // The five flags that are on show up as updateEffect, the three setting flags and the
        // object notification counted below.
        EXPECT_TRUE(scope.updateEffect);
        EXPECT_TRUE(scope.updateTimeSetting && scope.updateColorSetting && scope.updateTextSetting);
        EXPECT_FALSE(scope.updateLayer || scope.notifyScene || scope.notifyFrame);
    };
    service->setLanguageUpdateHooks(std::move(hooks));
    service->setLanguage(L"en");
    service->updateLanguage();

    EXPECT_EQ(objectNotifications, 1);
    EXPECT_EQ(sceneNotifications, 0);
    EXPECT_TRUE(lockFreeDuringNotification);
    // An exclusive lock can be had only when nobody holds it in either mode, so this proves that
    // the scope gave it back.
    ASSERT_TRUE(edit.getEditLock().try_lock());
    edit.getEditLock().unlock();
}

TEST_F(LanguageUpdate, FailingListenerIsLoggedAndReleasesTheLock)
{
    Event::EventService hub;
    Edit::EditService edit;
    // The exception is thrown while the scope's destructor runs. It has to be caught and logged
    // there, because one that leaves a destructor ends the program.
    hub.add<Event::EventService::ObjectsChanged>(
        [](const std::shared_ptr<Edit::Object>&) { throw std::runtime_error("refresh broke"); });
    int layerNotifications = 0;
    hub.add<Event::EventService::LayersChanged>([&] { ++layerNotifications; });
    {
        Edit::UpdateSection scope(edit);
        // Flags 7 and 8 together make both the object listeners and the layer listeners due, so
        // the throwing list has another one after it.
        scope.setFlag(7);
        scope.setFlag(8);
        scope.setFlag(12); // beyond the twelve flags: ignored
        EXPECT_TRUE(scope.notifyObject);
        EXPECT_FALSE(scope.getFlag(12));
    }
    // The failing list does not stop the later ones.
    EXPECT_EQ(layerNotifications, 1);
    // The lock must be free even though a listener threw.
    ASSERT_TRUE(edit.getEditLock().try_lock());
    edit.getEditLock().unlock();
    EXPECT_THAT(log.lines(),
                testing::Contains(testing::Field(&TestSupport::LogCapture::Line::message, HasSubstr("refresh broke"))));
}

// ---- A dropped language file ---------------------------------------------------------

class DroppedLanguageFile : public LanguageUpdate {
protected:
    // The file lies outside the language folder, so registering it needs a real copy.
    std::filesystem::path dropFile(const std::string& name, const std::string& bytes)
    {
        return environment.root.write("dropped/" + name, bytes);
    }

    // A successful registration ends with a message box; the recorder answers it, so the call
    // returns.
    MessageBoxRecorder boxes;
};

TEST_F(DroppedLanguageFile, IsCopiedSelectedAppliedAndAnnounced)
{
    const auto dropped = dropFile("de.vol2",
                                  "[Menu]\nファイル=Datei\n"
                                  "[Message]\n言語ファイルを設定しました=Sprachdatei gesetzt\n");
    // Starts with the built-in texts and an empty language folder, so whatever German appears
    // below comes from the dropped file.
    auto service = makeService("ja-JP");
    service->setLanguageUpdateHooks(recordingHooks());
    service->registerLanguageFile(dropped.wstring());

    EXPECT_EQ(SettingTest::SettingEnvironment::readFile(languageFolder() / "de.vol2"),
              SettingTest::SettingEnvironment::readFile(dropped));
    // The language name is the file name without its extension: "de.vol2" gives "de".
    EXPECT_EQ(service->getLanguage(), L"de");
    EXPECT_TRUE(Translate::TranslateService::isEnabled());
    EXPECT_EQ(menuText, L"Datei");
    // Registering runs the same refresh as updateLanguage(), with its seven steps.
    EXPECT_EQ(steps.size(), 7u);
    EXPECT_THAT(service->getLanguageList(), ElementsAre(L"Default", L"de"));

    // Without a main window the box is free-standing and task-modal; its text
    // is already in the new language.
    ASSERT_EQ(boxes.requests.size(), 1u);
    EXPECT_EQ(boxes.requests[0].title, "Vomira Skorva2");
    EXPECT_EQ(boxes.requests[0].text, "Sprachdatei gesetzt");
    EXPECT_EQ(boxes.requests[0].style, Platform::MessageBox::kIconInformation | Platform::MessageBox::kTaskModal);
    EXPECT_FALSE(boxes.requests[0].ownedByMainWindow);

    service.reset();
    EXPECT_THAT(mainIniAtExit(), HasSubstr("[Translate]\r\nLanguage=de\r\n"));
}

TEST_F(DroppedLanguageFile, WithTheMainWindowPlaybackStopsAndTheBoxIsOwned)
{
    const auto dropped = dropFile("de.vol2", "[Menu]\nファイル=Datei\n");
    auto service = makeService("ja-JP");
    Hooks hooks = recordingHooks();
    // With a main window the box gets an owner and loses the task-modal style, and stopPlayback is
    // called.
    hooks.windowServiceExists = [] { return true; };
    hooks.stopPlayback = [this] { steps.push_back("stopPlayback"); };
    service->setLanguageUpdateHooks(std::move(hooks));
    service->registerLanguageFile(dropped.wstring());

    // Calling back() on an empty vector is undefined, so the test stops here if no hook ran.
    ASSERT_FALSE(steps.empty());
    // Playback stops after the refresh steps, not before them.
    EXPECT_EQ(steps.back(), "stopPlayback");
    ASSERT_EQ(boxes.requests.size(), 1u);
    // Not listed in the file's Message section: the built-in text.
    EXPECT_EQ(boxes.requests[0].text, "言語ファイルを設定しました");
    EXPECT_EQ(boxes.requests[0].style, Platform::MessageBox::kIconInformation);
    EXPECT_TRUE(boxes.requests[0].ownedByMainWindow);
}

TEST_F(DroppedLanguageFile, ReplacesAFileOfTheSameName)
{
    writeLanguage("de.vol2", "[Menu]\nファイル=Alt\n");
    const auto dropped = dropFile("de.vol2", "[Menu]\nファイル=Neu\n");
    auto service = makeService("ja-JP");
    service->registerLanguageFile(dropped.wstring());
    EXPECT_STREQ(Translate::TranslateService::getMenuText(L"ファイル"), L"Neu");
    EXPECT_EQ(SettingTest::SettingEnvironment::readFile(languageFolder() / "de.vol2"), "[Menu]\nファイル=Neu\n");
    // No temporary file is left beside it.
    EXPECT_THAT(service->getLanguageList(), ElementsAre(L"Default", L"de"));
    // Counts whatever is in the folder, because the language list would hide a leftover with
    // another extension.
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(languageFolder())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1u);
}

TEST_F(DroppedLanguageFile, PathMayBeginWithAPathVariable)
{
    // The file goes into the user data folder, which %AppData% stands for. Were the variable not
    // expanded, the path would name no file and the copy would fail.
    environment.writeUser("incoming.vol2", "[Menu]\nファイル=Fichier\n");
    auto service = makeService("ja-JP");
    service->registerLanguageFile(L"%AppData%/incoming.vol2");
    EXPECT_EQ(service->getLanguage(), L"incoming");
    EXPECT_STREQ(Translate::TranslateService::getMenuText(L"ファイル"), L"Fichier");
}

TEST_F(DroppedLanguageFile, FileAlreadyInTheLanguageFolderStaysWhole)
{
    writeLanguage("fr.vol2", "[Menu]\nファイル=Fichier\n");
    auto service = makeService("ja-JP");
    // Source and target are the same file here. A copy that emptied the target before reading the
    // source would lose the contents, so both the bytes and the loaded text are checked.
    service->registerLanguageFile((languageFolder() / "fr.vol2").wstring());
    EXPECT_EQ(SettingTest::SettingEnvironment::readFile(languageFolder() / "fr.vol2"), "[Menu]\nファイル=Fichier\n");
    EXPECT_STREQ(Translate::TranslateService::getMenuText(L"ファイル"), L"Fichier");
}

TEST_F(DroppedLanguageFile, FailedCopyRaisesAndChangesNothing)
{
    writeLanguage("en.vol2", "[Menu]\nファイル=File\n");
    storeLanguage("en");
    auto service = makeService();
    service->setLanguageUpdateHooks(recordingHooks());

    struct Case {
        const char* what;
        std::wstring path;
    };
    // A FIFO would block the copy's open and a device never end: neither is
    // copied. The copy may write no more than a language file holds.
    const std::filesystem::path fifo = environment.root.makeFolder("dropped") / "fifo.vol2";
    // Without the FIFO the case below would test a missing file instead, so the test stops if it
    // cannot be made.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::filesystem::path zero = environment.root.path() / "dropped" / "zero.vol2";
    std::filesystem::create_symlink("/dev/zero", zero);
    // Lives until the end of the test, so the limit is in place for each case in the loop.
    const TestSupport::FileSizeLimit limit(1 << 20);
    // Each path fails for its own reason; the one ending in "/" names an existing folder but
    // leaves the file name empty.
    const Case cases[] = {
        {"missing file", (environment.root.path() / "dropped" / "none.vol2").wstring()},
        {"a folder", environment.root.makeFolder("dropped/folder.vol2").wstring()},
        {"no file name", (environment.root.path() / "dropped").wstring() + L"/"},
        {"a FIFO", fifo.wstring()},
        {"a link to /dev/zero", zero.wstring()},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.what);
        TestSupport::expectReturnsPromptlyInLittleMemory(item.what, [&] {
            try {
                service->registerLanguageFile(item.path);
                ADD_FAILURE() << "no exception";
            } catch (const std::runtime_error& error) {
                // The message must carry both what failed and the method that raised it.
                EXPECT_THAT(error.what(), HasSubstr("CopyFile() failed."));
                EXPECT_THAT(error.what(), HasSubstr("Translate::TranslateService::registerLanguageFile()"));
            }
        });
    }
    // The copy comes before the selection, the reload and the announcement, so a failure leaves
    // the old language chosen and its table loaded, with no hook run and no box shown. The list
    // also shows that no partly copied file was left under a language name.
    EXPECT_EQ(service->getLanguage(), L"en");
    EXPECT_STREQ(Translate::TranslateService::getMenuText(L"ファイル"), L"File");
    EXPECT_THAT(steps, IsEmpty());
    EXPECT_THAT(boxes.requests, IsEmpty());
    EXPECT_THAT(service->getLanguageList(), ElementsAre(L"Default", L"en"));
}

// ---- The error box -------------------------------------------------------------------

TEST_F(LanguageUpdate, ErrorBoxShowsMessagesThroughTheMessageTableWhileTranslationIsOn)
{
    // Declared outside the service's block, so that it also records the box shown after the
    // service is gone.
    MessageBoxRecorder boxes;
    writeLanguage("en.vol2", "[Message]\nファイルが見つかりません=File not found\n");
    {
        // No language is stored and the desktop is not Japanese, so start-up takes en.vol2 by
        // itself.
        auto service = makeService("en-US");
        Dialog::showError(L"ファイルが見つかりません");
        service->setLanguage(L"");
        // Reloads for the empty language, which turns translation off while the service still
        // exists; the second box therefore shows the key unchanged.
        service->loadLanguage();
        Dialog::showError(L"ファイルが見つかりません");
    }
    // Gone with the service.
    Dialog::showError(L"ファイルが見つかりません");
    // One box per state, in order: translation on, translation off, and no service. The last two
    // give the same text by different paths.
    ASSERT_EQ(boxes.requests.size(), 3u);
    EXPECT_EQ(boxes.requests[0].text, "File not found");
    EXPECT_EQ(boxes.requests[1].text, "ファイルが見つかりません");
    EXPECT_EQ(boxes.requests[2].text, "ファイルが見つかりません");
}

} // namespace
} // namespace TranslateTest
