// The script service: engines by name with the exact lookup and the default
// engine, the registration log and its failure box, the base run instance,
// whose script operations answer "not implement.", script movements running
// in their engine, and the script effect base: its shared definition and the
// dropped-file support.

#include "plugin/script/ScriptService.h"

#include "effect/EffectBase.h"
#include "effect/EffectItemFile.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemText.h"
#include "effect/ScriptEffect.h"
#include "effect/ScriptMovement.h"
#include "effect/SectionPosition.h"
#include "media/ResourceBuffer.h"
#include "platform/MessageBox.h"
#include "render/RenderObject.h"
#include "system/Log.h"

#include "support/LogCapture.h"
#include "support/ThrownText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <tuple>

namespace {

struct Broken : Plugin::LuaBase {
    static constexpr const char* kName = "broken";
    static constexpr const wchar_t* kDisplayName = L"Broken";
    static constexpr const wchar_t* kModuleFile = L"broken.dll";
    Broken() { throw std::runtime_error("cannot make it"); }
};

using testing::HasSubstr;
using testing::StartsWith;
using TestSupport::thrownText;

// gtest builds a new fixture object for each test, so the service member is gone before the next
// test makes another one, which would otherwise throw.
class Engines : public testing::Test {
protected:
    void SetUp() override
    {
        // The order of these two calls is the order getEngineNames is expected to report.
        service.registerPlugin<Plugin::LuaScript>();
        service.registerPlugin<Plugin::LuaJitScript>();
    }
    Plugin::ScriptService service;
};

TEST_F(Engines, LuaAndLuaJitAreRegisteredWithTheirNames)
{
    EXPECT_EQ(Plugin::ScriptService::current(), &service);
    EXPECT_EQ(service.getEngineNames(), (std::vector<std::string>{"lua", "luaJIT"}));
    const auto lua = service.findScriptPlugin("lua");
    EXPECT_EQ(lua->name, "lua");
    EXPECT_EQ(lua->displayName, L"Lua5.1.4");
    EXPECT_EQ(lua->moduleFile, L"liblua5.1-c++.so.0");
    const auto jit = service.findScriptPlugin("luaJIT");
    EXPECT_EQ(jit->displayName, L"LuaJIT2.1");
    EXPECT_EQ(jit->moduleFile, L"libluajit-5.1.so.2");
    // No name means "luaJIT".
    EXPECT_EQ(service.findScriptPlugin(), jit);
    // A null name counts as no name and gives the default engine, while an empty string is looked
    // up as a name and fails.
    EXPECT_EQ(service.findScriptPlugin(nullptr), jit);
    // The fixture's service is still alive here, so constructing a second one throws.
    EXPECT_THROW(Plugin::ScriptService(), std::runtime_error);
}

TEST_F(Engines, ANameIsLookedUpExactly)
{
    // Near misses of real names: empty, a space before or after, other letter case, and a display
    // name in place of the name. Nothing is trimmed, folded or matched against displayName.
    for (const char* name : {"", " lua", "lua ", "LUA", "luajit", "Lua5.1.4"}) {
        const std::string text = thrownText([&] { service.findScriptPlugin(name); });
        EXPECT_THAT(text, StartsWith("not found script plugin.")) << "[" << name << "]";
        EXPECT_THAT(text, HasSubstr("Plugin::ScriptService::findScriptPlugin")) << name;
        // The name that was asked for follows "[Note]" in the message, so "LUA" must give
        // "[Note]\nLUA". With the empty name there is no text to look for.
        if (*name) {
            EXPECT_THAT(text, HasSubstr(std::string("[Note]\n") + name)) << name;
        }
    }
}

TEST(ScriptServiceRegistration, EachEngineIsLoggedAndAFailingOneIsReportedAndLeftOut)
{
    std::vector<Platform::MessageBox::Request> boxes;
    // The sink stores each request and answers at once, so the failing registration shows no real
    // box and the test doesn't wait.
    Platform::MessageBox::setSink([&](const Platform::MessageBox::Request& request) {
        boxes.push_back(request);
        return Platform::MessageBox::kAnswerOk;
    });
    TestSupport::LogCapture log;
    Plugin::ScriptService service;
    service.registerPlugin<Plugin::LuaJitScript>();
    service.registerPlugin<Broken>();
    // The sink holds a reference to boxes, so it is taken out before that vector goes out of
    // scope; a later box would otherwise write to a dead object.
    Platform::MessageBox::setSink({});

    bool logged = false;
    // Other lines may be logged too, so one match on type, function and message anywhere is
    // enough.
    for (const auto& line : log.lines())
        logged |= line.type == &System::Log::Type::info && line.function == "Plugin::ScriptService::registerPlugin" &&
                  line.message == "register script plugin [LuaJIT2.1]";
    EXPECT_TRUE(logged);
    ASSERT_EQ(boxes.size(), 1u);
    // The box names the engine's type with its namespace, then the exception's text after a blank
    // line. Moving or renaming Broken changes this expected string.
    EXPECT_EQ(boxes[0].text,
              "failed to register script plugin. [class (anonymous namespace)::Broken]\n\ncannot make it");
    // The exception stayed inside registerPlugin, and the engine registered before it is still
    // there.
    EXPECT_EQ(service.getEngineNames(), std::vector<std::string>{"luaJIT"});
    EXPECT_THROW(service.findScriptPlugin("broken"), std::runtime_error);
}

TEST(ScriptRunInstance, TheBaseInstanceRunsNoScript)
{
    struct Probe : Effect::EffectBase {
        Probe() : EffectBase(L"probe", Effect::EffectType::Input, Effect::EffectMedia::Video) {}
        std::shared_ptr<EffectBase> create() override { return nullptr; }
    } effect;
    // The two-argument constructor makes an effect run from the effect and its render object,
    // which may be null as here.
    Plugin::ScriptPluginInstance instance(&effect, nullptr);
    EXPECT_EQ(&instance.getEffect(), &effect);
    EXPECT_EQ(instance.renderObject, nullptr);
    EXPECT_EQ(instance.messageText, L"");
    EXPECT_EQ(instance.sceneChangeProgress, 0.0f);
    EXPECT_EQ(instance.pixelBlendMode, -1);
    EXPECT_FALSE(instance.drawState);
    // Each name must equal the method's own, because the loop expects it in the message:
    // "executeEffect" has to give "Plugin::ScriptPluginInstance::executeEffect()".
    const std::pair<const char*, std::function<void()>> operations[] = {
        {"executeEffect", [&] { instance.executeEffect("mes(1)"); }},
        {"executeMovement", [&] { instance.executeMovement("return 1"); }},
        {"setScriptVariables", [&] { instance.setScriptVariables(); }},
        {"getFieldNumber", [&] { instance.getFieldNumber("x"); }},
        {"setFieldNumber", [&] { instance.setFieldNumber("x", 1); }},
        {"setFieldBoolean", [&] { instance.setFieldBoolean("x", true); }},
    };
    for (const auto& [name, operation] : operations) {
        const std::string text = thrownText(operation);
        EXPECT_THAT(text, StartsWith("not implement.")) << name;
        EXPECT_THAT(text, HasSubstr(std::string("Plugin::ScriptPluginInstance::") + name + "()"));
    }
    // Without a render object there is nothing to publish.
    EXPECT_THAT(thrownText([&] { instance.setObjectVariables(); }), StartsWith("not effect script."));
    // No buffer was ever set, so taking it yields null rather than an exception.
    EXPECT_EQ(instance.takeObjectBuffer(), nullptr);
}

TEST(ScriptRunInstance, AMovementRunIsNoEffectScript)
{
    // Four arguments make a movement run: movement, number item, section position and render
    // context. All are null, so each accessor must refuse before it uses its pointer.
    Plugin::ScriptPluginInstance movementRun(nullptr, nullptr, nullptr, nullptr);
    EXPECT_THAT(thrownText([&] { movementRun.getEffect(); }), StartsWith("not effect script."));
    EXPECT_THAT(thrownText([&] { movementRun.getRenderVideoTarget(); }), StartsWith("not effect script."));
    EXPECT_THAT(thrownText([&] { movementRun.findNumberItem("0"); }), StartsWith("not effect script."));
    Plugin::ScriptPluginInstance effectRun(nullptr, nullptr);
    EXPECT_THAT(thrownText([&] { effectRun.getMovement(); }), StartsWith("not movement script."));
    EXPECT_THAT(thrownText([&] { effectRun.getEffectItem(); }), StartsWith("not movement script."));
    EXPECT_THAT(thrownText([&] { effectRun.getTargetSection(); }), StartsWith("not movement script."));
}

} // namespace

namespace {

// An engine whose movement runs record what they were given and yield 2.5
// (or fail on "fail").
struct MovementEngine : Plugin::LuaBase {
    // Only executeMovement is replaced; the other script operations keep the base's "not
    // implement." answer.
    struct Run : Plugin::ScriptPluginInstance {
        using ScriptPluginInstance::ScriptPluginInstance;
        double executeMovement(const std::string& script) override
        {
            // The whole text is compared, so a script with a header line would not match. The
            // exception leaves the run, and ScriptMovement::getValue has to catch it.
            if (script == "fail")
                throw std::runtime_error("movement failed");
            return 2.5;
        }
    };
    std::unique_ptr<Plugin::ScriptPluginInstance> createMovementInstance(
        const Effect::ScriptMovement& movement, const Effect::EffectItemNumber& item,
        const Effect::SectionPosition& position, const Render::RenderObjectBase& context) override
    {
        auto run = std::make_unique<Run>(&movement, &item, &position, &context);
        // The pointers are read back from the run's fields, not from the parameters, so the check
        // also covers that the base constructor stored each one in its place.
        seen = {run->movement, run->numberItem, run->sectionPosition, run->renderContext};
        return run;
    }
    // Plain addresses, compared for identity and never followed. Each new run overwrites them.
    std::tuple<const void*, const void*, const void*, const void*> seen;
};

TEST(ScriptMovementRuns, AMovementRunsInAnInstanceOfItsNamedEngine)
{
    Plugin::ScriptService service;
    auto engine = std::make_shared<MovementEngine>();
    engine->name = "fake";
    // A ready-made engine is registered under the name it carries, and the test keeps its own
    // pointer to read seen afterwards.
    service.registerPlugin(engine);
    Effect::EffectItem::ItemList items;
    Effect::EffectItemNumber item(items, L"X", 0, 0, 100, 1);
    Effect::SectionPosition position;
    Render::RenderObject object;

    Effect::ScriptMovement movement(L"test", "--script:fake\nreturn 1");
    // This reads the "--script:fake" line and binds the movement to that engine; without it the
    // name in the text has no effect yet.
    movement.makeScriptParams(nullptr);
    EXPECT_DOUBLE_EQ(movement.getValue(item, position, object), 2.5);
    EXPECT_EQ(engine->seen, std::make_tuple(static_cast<const void*>(&movement), static_cast<const void*>(&item),
                                            static_cast<const void*>(&position), static_cast<const void*>(&object)));

    // A failing run and an unknown engine each give 0 and one WARN; the Lua
    // engine runs the script.
    Effect::ScriptMovement failing(L"fail", "fail");
    // The engine name is set directly, so the text can stay exactly "fail".
    failing.engineName = "fake";
    Effect::ScriptMovement unknown(L"unknown", "--script:nothing\nreturn 1");
    unknown.makeScriptParams(nullptr);
    // The last movement names no engine and so falls to the default, "luaJIT", which must be
    // registered for it to run.
    service.registerPlugin<Plugin::LuaJitScript>();
    Effect::ScriptMovement lua(L"lua", "return 1");
    lua.makeScriptParams(nullptr);
    TestSupport::LogCapture log;
    EXPECT_EQ(failing.getValue(item, position, object), 0.0);
    EXPECT_EQ(unknown.getValue(item, position, object), 0.0);
    EXPECT_EQ(lua.getValue(item, position, object), 1.0);
    std::vector<std::string> warned;
    for (const auto& line : log.lines())
        if (line.type == &System::Log::Type::warning && line.function == "Effect::ScriptMovement::getValue")
            warned.push_back(line.message);
    // Stops the test here on a wrong count, since the next checks index the vector. The warnings
    // come in call order, and the Lua run adds none.
    ASSERT_EQ(warned.size(), 2u);
    EXPECT_THAT(warned[0], StartsWith("script exception: movement failed"));
    EXPECT_THAT(warned[1], StartsWith("script exception: not found script plugin."));
}

} // namespace

namespace {

// A script effect with a text and then two file items, as a script header
// may declare them.
struct DropTarget : Effect::ScriptEffectDropFile {
    DropTarget() : ScriptEffectDropFile(L"drop", Effect::EffectType::Filter, Effect::EffectMedia::Video) {}
    std::shared_ptr<EffectBase> create() override { return nullptr; }
    // The items enter the base's list in declaration order, so moving these members changes which
    // file item counts as the first.
    Effect::EffectItemText note{items, L"note", L""};
    Effect::EffectItemFile first{items, L"file", Effect::EffectItemFile::kAllFileFilter, L""};
    Effect::EffectItemFile second{items, L"file2", Effect::EffectItemFile::kAllFileFilter, L""};
};

// With no file item it must refuse drops, and as a class other than DropTarget it also serves to
// test that definitions aren't shared across classes.
struct NoFile : Effect::ScriptEffectDropFile {
    NoFile() : ScriptEffectDropFile(L"none", Effect::EffectType::Filter, Effect::EffectMedia::Video) {}
    std::shared_ptr<EffectBase> create() override { return nullptr; }
    Effect::EffectItemText note{items, L"note", L""};
};

TEST(ScriptEffectDropFile, TheFirstFileItemTakesTheDroppedFile)
{
    DropTarget target;
    EXPECT_TRUE(target.acceptFile(0, L"/a/b.png"));
    const std::wstring path = L"/a/画像.png";
    Effect::ItemEvent event;
    event.type = 2;
    // The event carries the path as a bare pointer in an integer, so path has to outlive the
    // itemEvent call.
    event.value = reinterpret_cast<std::intptr_t>(path.c_str());
    EXPECT_TRUE(target.itemEvent(event));
    EXPECT_EQ(target.first.path, path);
    EXPECT_EQ(target.second.path, L"");
    // The value still points to a valid path, so the type alone makes the target decline the
    // event.
    event.type = 1;
    EXPECT_FALSE(target.itemEvent(event));

    NoFile none;
    EXPECT_FALSE(none.acceptFile(0, L"/a/b.png"));
    event.type = 2;
    EXPECT_FALSE(none.itemEvent(event));
}

TEST(ScriptEffectDefinition, EffectsMadeFromAPrototypeShareItsDefinition)
{
    Plugin::ScriptService service;
    service.registerPlugin<Plugin::LuaScript>();
    DropTarget prototype;
    prototype.createResource();
    // The definition must exist first, hence createResource before this call. The script's name
    // replaces "drop", and "lua" is looked up in the live service.
    prototype.setScriptText({L"スクリプト名", "return 1"}, L"/scripts", nullptr, "lua");
    EXPECT_EQ(std::wstring(prototype.name), L"スクリプト名");
    EXPECT_EQ(prototype.commonResource->engine, service.findScriptPlugin("lua"));
    DropTarget made;
    made.shareResource(prototype);
    EXPECT_EQ(made.commonResource, prototype.commonResource);
    EXPECT_EQ(std::wstring(made.name), L"スクリプト名");
    // Another class shares nothing.
    NoFile other;
    other.shareResource(prototype);
    EXPECT_EQ(other.commonResource, nullptr);
    // The Lua engine runs the shared text for the effect that asked.
    Render::RenderObject object;
    // The run takes its text and engine from the shared definition but belongs to made, not to the
    // prototype.
    auto run = made.makeRunInstance(&object);
    EXPECT_EQ(run->renderObject, &object);
    EXPECT_EQ(&run->getEffect(), &made);
    EXPECT_EQ(run->scriptDefinition, prototype.commonResource.get());
    EXPECT_EQ(thrownText([&] { run->executeEffect(made.commonResource->text); }), "(nothing thrown)");
    // The run holds a raw pointer to the definition, so it ends before the text is replaced.
    run.reset();
    // A new text keeps the bound engine and the items; no default engine of
    // that name for a definition without an engine is an error.
    made.setScriptSource({L"ignored", "return 2"});
    EXPECT_EQ(prototype.commonResource->text, "return 2");
    EXPECT_EQ(std::wstring(made.name), L"スクリプト名");
    DropTarget fresh;
    fresh.createResource();
    EXPECT_THAT(thrownText([&] {
                    // The leading space matters: the lookup is exact, so " lua" finds nothing
                    // although "lua" is registered.
                    fresh.setScriptText({L"x", ""}, {}, nullptr, " lua");
                }),
                StartsWith("not found script plugin."));
    EXPECT_EQ(made.commonResource->engine, service.findScriptPlugin("lua"));
    // This effect never got a definition, so there is no engine to make a run with.
    EXPECT_THAT(thrownText([&] { other.makeRunInstance(&object); }), StartsWith("not found script plugin."));
}

} // namespace
