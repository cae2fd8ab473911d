#include "edit/EditService.h"

#include "dialog/ErrorDialog.h"
#include "event/EventService.h"
#include "system/Exception.h"
#include "system/FileName.h"
#include "system/Log.h"
#include "system/StringHelper.h"
#include "translate/TranslateService.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace Edit {

namespace {

// Set by the constructor and cleared by the destructor; read from any thread.
std::atomic<EditService*> currentService{nullptr};

} // namespace

EditService::EditService()
{
    EditService* expected = nullptr;
    if (!currentService.compare_exchange_strong(expected, this)) {
        throw System::makeException("Edit::EditService::EditService", "edit service already exists", nullptr);
    }
    if (Event::EventService* hub = getEventService()) {
        hub->add<Event::EventService::StartUp>([this] { resumeProject(); });
        hub->add<Event::EventService::Exit>([this] { saveResumeProject(); });
    }
}

EditService::~EditService()
{
    EditService* expected = this;
    currentService.compare_exchange_strong(expected, nullptr);
}

EditService* EditService::current()
{
    return currentService.load();
}

std::wstring EditService::processCommandLine() const
{
    std::wstring project;
    for (const std::wstring& argument : commandLine_) {
        // Options begin with '-'. ('/' begins every absolute path here, so
        // it does not mark an option.)
        if (argument.empty() || argument[0] == L'-')
            continue;
        std::wstring expanded = argument;
        System::FileName::expandVariable(expanded);
        if (System::FileName::getFileExtension(expanded) == L"vop2")
            project = argument;
    }
    return project;
}

void EditService::resumeProject()
{
    commandLineProject_ = processCommandLine();
    if (!commandLineProject_.empty()) {
        reportUnopenedProject();
        return;
    }
    if (Event::EventService* hub = getEventService())
        hub->fire<Event::EventService::CurrentScene>(project_.currentSceneId);
}

void EditService::reportUnopenedProject() const
{
    // Project files cannot be read yet: the user is told rather than left
    // with an empty timeline and no word. A missing file gets the opening's
    // own "file does not exist" box; an existing one the failed-reading box.
    std::wstring path = commandLineProject_;
    System::FileName::expandVariable(path);
    std::error_code error;
    const bool exists = std::filesystem::is_regular_file(System::toUtf8String(path), error);
    System::Log::warn("Edit::EditService::resumeProject", "project file of the command line not opened: %s",
                      System::toUtf8String(path).c_str());
    Dialog::showError(exists ? L"プロジェクトの読み込みに失敗しました" : L"指定のファイルが存在しません");
}

void EditService::saveResumeProject() {}

std::wstring EditService::getLayerName(std::int32_t index) const
{
    std::wstring name;
    if (const auto scene = project_.getScene(project_.currentSceneId))
        name = scene->getLayer(index).layer->name;
    if (!name.empty())
        return name;
    return Translate::TranslateService::getText(Translate::TranslateService::Table::Name, std::wstring(L"Layer")) +
           std::to_wstring(static_cast<std::int64_t>(index) + 1);
}

std::wstring EditService::getSceneName(std::int32_t id) const
{
    const auto scene = project_.getScene(id);
    return scene ? scene->getName() : std::wstring();
}

void EditService::applicationException(const std::exception& exception)
{
    applicationException_ = true;
    const std::string message =
        std::string(exception.what()) + "\n\nプロジェクトをバックアップしてアプリケーションを終了します";
    Dialog::showException(std::runtime_error(message));

    std::wstring resume = L"%AppData%/resume.vop2";
    System::FileName::expandVariable(resume);
    std::remove(System::toUtf8String(resume).c_str());
}

} // namespace Edit
