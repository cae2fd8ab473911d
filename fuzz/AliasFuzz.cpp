// Fuzzes the alias files: the input is an ".object" or ".effect" alias, read
// as each of the three forms (one object, several objects, effects only).
// A one-object alias that loads is written out the way the editor saves one,
// loaded into a fresh scene and written again; both writes must give the same
// bytes. The sanitizers catch what else goes wrong.

#include "ReaderFuzz.h"

#include "edit/GroupNumberMap.h"
#include "edit/LayerObjectManager.h"
#include "edit/Object.h"
#include "edit/ObjectBlock.h"
#include "edit/Scene.h"
#include "effect/registry/EffectService.h"
#include "system/IniFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

struct AliasWorkspace {
    ReaderFuzz::Workspace workspace;
    Effect::EffectService registry;
};

// Where the object goes and how long an effect alias makes it.
constexpr std::int32_t kLayer = 2;
constexpr std::int32_t kFrame = 10;
constexpr std::int32_t kDefaultEnd = 109;

std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The one-object form as the editor writes it.
void saveObjectAlias(const Edit::Object& object, const std::wstring& path)
{
    System::IniFile::Save writer(path);
    writer.writeSection(std::string("Object"));
    object.saveIniSectionFrame(writer);
    object.saveIniSectionFlag(writer);
    object.saveEffectIniFile(writer, "Object");
}

std::shared_ptr<Edit::Object> loadObjectAlias(const std::wstring& path, Edit::Scene& scene)
{
    System::IniFile ini;
    ini.loadFile(path);
    return Edit::LayerObjectManager::loadObjectAliasFile(scene, ini, kLayer, kFrame, kDefaultEnd);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static AliasWorkspace fixture;
    const std::wstring input = fixture.workspace.write("input.object", data, size);
    const auto first = fixture.workspace.folder() / "first.object";
    const auto second = fixture.workspace.folder() / "second.object";

    System::IniFile ini;
    ini.loadFile(input);

    // The several-objects form: sections "0", "1", ... up to the first
    // missing or empty one.
    ReaderFuzz::tolerate([&] {
        Edit::ObjectBlock block;
        Edit::GroupNumberMap groups;
        for (int n = 0;; ++n) {
            const System::IniFile::SectionRef section = ini.getSection(std::to_string(n));
            if (!section.exists() || section.getKeys().empty())
                break;
            Edit::LayerObjectManager::pushObjectAliasFileToObjectList(ini, section, groups, block);
        }
        if (!block.empty())
            block.updateRange();
    });

    // The effect form: a new object holding the file's effects.
    ReaderFuzz::tolerate([&] {
        Edit::Scene scene(0);
        Edit::LayerObjectManager::loadObjectAliasFileEffect(scene, ini, kLayer, kFrame, kDefaultEnd);
    });

    // The one-object form, and its round trip.
    Edit::Scene scene(0);
    std::shared_ptr<Edit::Object> object;
    try {
        object = Edit::LayerObjectManager::loadObjectAliasFile(scene, ini, kLayer, kFrame, kDefaultEnd);
    } catch (const std::exception&) {
        return 0;
    }
    saveObjectAlias(*object, first.wstring());

    Edit::Scene again(0);
    const std::shared_ptr<Edit::Object> reloaded = loadObjectAlias(first.wstring(), again);
    saveObjectAlias(*reloaded, second.wstring());
    const std::string firstText = readFile(first);
    const std::string secondText = readFile(second);
    if (firstText != secondText) {
        std::fprintf(stderr, "first save:\n%s\nsecond save:\n%s\n", firstText.c_str(), secondText.c_str());
        std::abort();
    }
    return 0;
}
