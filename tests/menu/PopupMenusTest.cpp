// The popup menus built from the registry's definitions: folders from the
// labels, the order (equal orders by registration number, at every
// opening), hidden definitions, what choosing an entry does, the marks of
// the current choice, and the switch menus' label groups and media rule.
// Every test hides the built-in definitions first, so a menu holds only the
// test's own.
#include "menu/ChoiceMenu.h"
#include "menu/EffectSwitchMenu.h"
#include "menu/ObjectAddMenu.h"

#include "edit/Object.h"
#include "effect/EffectItemNumber.h"
#include "effect/registry/EffectService.h"
#include "media/Direct2DService.h"
#include "platform/NativeMenu.h"
#include "system/FileName.h"
#include "translate/TranslateService.h"
#include "window/PopupMenu.h"

#include "effect/registry/RegistryFixture.h"
#include "menu/MenuTestEffects.h"
#include "support/MenuChooser.h"

#include <fmt/format.h>
#include <fmt/xchar.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace EffectMedia = Effect::EffectMedia;
namespace EffectType = Effect::EffectType;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using MenuTest::NamedEffect;

// The menu as one line: entries joined by ",", a submenu as its text and its
// entries in braces; a checked radio entry ends in "(*)", an unchecked one
// in "( )", a checked plain one in "[x]".
std::wstring describe(Platform::MenuHandle menu)
{
    // The marks come before the braces, so a marked folder reads "出力(*){標準(*)}". An entry with no
    // mark at all is neither a radio entry nor checked, which differs from "( )", a radio entry
    // that is off.
    std::wstring text;
    for (const Platform::NativeMenu::ItemInfo& item : Platform::NativeMenu::items(menu)) {
        if (!text.empty())
            text += L",";
        text += item.separator ? L"-" : item.text;
        if (item.radio)
            text += item.checked ? L"(*)" : L"( )";
        else if (item.checked)
            text += L"[x]";
        // Recurses to any depth; a submenu without entries would still show as "{}".
        if (item.subMenu != nullptr)
            text += L"{" + describe(item.subMenu) + L"}";
    }
    return text;
}

// Choosing an entry ends in the edit commands, which here only write a line to calls. A test
// compares the built menu as text and the outcome as those lines.
class PopupMenusTest : public RegistryTest::RegistryFixture {
protected:
    void SetUp() override
    {
        // The registry has to be started before its definitions can be hidden.
        start();
        // Only the test's own definitions show.
        MenuTest::hideRegistered(*registry);
        Effect::EffectMenuDefine::EditCommands commands;
        commands.createObject = [this](const std::wstring& name, std::int32_t layer, std::int32_t frame) {
            calls.push_back(fmt::format(L"create object [{}] layer={} frame={}", name, layer, frame));
        };
        commands.loadObjectAlias = [this](const std::wstring& path, std::int32_t layer, std::int32_t frame) {
            calls.push_back(fmt::format(L"load object [{}] layer={} frame={}", path, layer, frame));
        };
        // The object is written by its serial, so a test can tell that the very object it passed
        // came through. A missing reference is written as "-".
        commands.setEffect = [this](const Effect::EffectMenuDefine& define, const std::shared_ptr<Edit::Object>& object,
                                    const std::shared_ptr<Effect::EffectBase>& reference, bool replace) {
            calls.push_back(fmt::format(L"set effect [{}] object={} reference={} replace={}", define.getName(),
                                        object->serial, reference ? reference->name : L"-", replace));
        };
        Effect::EffectMenuDefine::setEditCommands(std::move(commands));
    }
    // The commands are shared by the whole class and hold this fixture's address, so they must be
    // taken away before it is destroyed.
    void TearDown() override { Effect::EffectMenuDefine::setEditCommands({}); }

    // Registers an effect; its label and order as given (the order defaults
    // to the registration number).
    Effect::EffectDefine& add(const std::wstring& name, std::uint8_t type, std::uint8_t media,
                              const std::wstring& label = L"", std::optional<std::int32_t> order = std::nullopt,
                              std::uint8_t objectClass = 0)
    {
        // The effect keeps the pointer, not a copy. A deque does not move its elements when one is
        // added at the end, so pointers from earlier calls stay valid; a vector's would not.
        const wchar_t* stored = names.emplace_back(name).c_str();
        // A name the registry holds already would be refused.
        EXPECT_NE(registry->registerEffect<NamedEffect>(stored, type, media, objectClass ? objectClass : media),
                  nullptr)
            << "name taken";
        // Returned by reference, so a caller can go on to change the definition, as with
        // add(...).hide = 1.
        Effect::EffectDefine& define = registry->findEffect(name);
        define.label = label;
        // Without a given order the definition keeps the one it got at registration.
        if (order)
            define.order = *order;
        return define;
    }
    std::shared_ptr<Effect::EffectBase> make(const std::wstring& name) { return registry->createEffect(name); }
    // The chain's order is the order in effects, so a test can name the parts by index: effects[0]
    // is the first name. The object belongs to no scene.
    std::shared_ptr<Edit::Object> object(const std::vector<std::wstring>& chain)
    {
        auto made = std::make_shared<Edit::Object>();
        for (const std::wstring& name : chain)
            made->effects.push_back(make(name));
        return made;
    }
    // Builds a popup with fill, chooses the entry with text (none: only
    // builds) and gives the menu as describe shows it.
    std::wstring open(const std::function<void(Window::BaseMenu&)>& fill, const std::wstring& choose = L"")
    {
        // Stands in for the user at the opening. The id 0 chooses nothing; otherwise the entry is
        // looked up by its shown text, also inside folders. It has to exist before show() is
        // called.
        TestSupport::MenuChooser chooser([&choose](Platform::MenuHandle menu) {
            return choose.empty() ? 0u : TestSupport::findMenuId(menu, choose);
        });
        Window::PopupMenu popup;
        fill(popup);
        // Read before the popup is shown, so the text gives the marks as built and not the effect
        // of the choice made afterwards.
        const std::wstring text = describe(popup.getHandle());
        popup.show(nullptr);
        return text;
    }

    TestSupport::MenuApplication application;
    std::deque<std::wstring> names;
    std::vector<std::wstring> calls;
};

// Traced: A appears at order 1 with its first entry 一, in subfolder B. 二 joins B, and 三 follows B
// inside A, although A was opened earlier. 四 then comes after the whole folder.
TEST_F(PopupMenusTest, FoldersNestByLabelAndStandWhereTheirFirstEntryFalls)
{
    add(L"前", EffectType::Input, EffectMedia::Video, L"", 0);
    add(L"一", EffectType::Input, EffectMedia::Video, L"A\\B", 1);
    add(L"二", EffectType::Input, EffectMedia::Video, L"A\\B", 2);
    add(L"三", EffectType::Input, EffectMedia::Video, L"A", 3);
    add(L"四", EffectType::Input, EffectMedia::Video, L"", 4);
    add(L"五", EffectType::Input, EffectMedia::Video, L"C\\\\D\\", 5);
    // Has the label and order of shown entries, so only the hide flag can keep it out.
    add(L"隠", EffectType::Input, EffectMedia::Video, L"A", 2).hide = 1;
    add(L"フィルタ", EffectType::Filter, EffectMedia::Video, L"A", 1);
    const std::wstring expected = L"前,A{B{一,二},三},四,C{D{五}}";
    EXPECT_EQ(open([](Window::BaseMenu& menu) { Menu::createObjectAddMenu(menu, 0, 0, 200); }), expected);
    // The timeline's form: the same in a submenu of the given title.
    EXPECT_EQ(open([](Window::BaseMenu& menu) { Menu::createObjectAddMenu(menu, L"オブジェクトを追加", 200, 0, 0); }),
              L"オブジェクトを追加{" + expected + L"}");
    // The same registry asked with 201 lists the filter and none of the inputs; folder A is built
    // anew for it alone.
    EXPECT_EQ(open([](Window::BaseMenu& menu) { Menu::createObjectAddMenu(menu, 0, 0, 201); }), L"A{フィルタ}");
}

TEST_F(PopupMenusTest, LabelsAndFolderTitlesAreTranslatedWhileALanguageIsOn)
{
    add(L"一", EffectType::Input, EffectMedia::Video, L"色々\\図形", 1);
    // Two lookups follow each other. The whole label is translated first, 色々\図形 to Misc\Shapes,
    // then each folder title through [Menu], which turns Misc into Various. Shapes has no line
    // there and stays as it is.
    writeData("Language/xx.vol2", "[Effect]\n色々\\図形=Misc\\Shapes\n一=One\n[Menu]\nMisc=Various\n");
    Translate::TranslateService translate([] { return std::string("ja-JP"); });
    translate.setLanguage(L"xx");
    translate.loadLanguage();
    // Without a language in force the menu would show the untranslated names, so a table that
    // failed to load is reported here.
    ASSERT_TRUE(Translate::TranslateService::isEnabled());
    EXPECT_EQ(open([](Window::BaseMenu& menu) { Menu::createObjectAddMenu(menu, 0, 0, 200); }),
              L"Various{Shapes{One}}");
}

TEST_F(PopupMenusTest, EqualOrdersKeepRegistrationOrderAtEveryOpening)
{
    // Enough names that the registry's hash order differs from theirs.
    std::wstring expected;
    for (int index = 0; index < 40; ++index) {
        const std::wstring name = fmt::format(L"効果{:02}", index);
        // All forty share order 7, so nothing but the registration number can decide their place.
        add(name, EffectType::Input, EffectMedia::Video, L"", 7);
        expected += (index ? L"," : L"") + name;
    }
    // Opened several times, because an order that depends on the sort's treatment of equal entries
    // could hold once and change at the next opening.
    for (int opening = 0; opening < 3; ++opening)
        EXPECT_EQ(open([](Window::BaseMenu& menu) { Menu::createObjectAddMenu(menu, 0, 0, 200); }), expected);
}

TEST_F(PopupMenusTest, ChoosingAnEffectCreatesItAtTheClickedPlaceAndAnAliasLoadsItsFile)
{
    add(L"試図形", EffectType::Input, EffectMedia::Video, L"基本");
    add(L"試カメラ", EffectType::Control, EffectMedia::Video);
    // The entry sits in a folder, while the recorded call carries only its name: the folder has no
    // part in what is created.
    open([](Window::BaseMenu& menu) { Menu::createObjectAddMenu(menu, 3, 120, 200); }, L"試図形");
    // An effect of the Control type is offered by the same 200 menu as the inputs.
    open([](Window::BaseMenu& menu) { Menu::createObjectAddMenu(menu, 0, 7, 200); }, L"試カメラ");
    EXPECT_THAT(calls,
                ElementsAre(L"create object [試図形] layer=3 frame=120", L"create object [試カメラ] layer=0 frame=7"));
}

class AliasMenusTest : public PopupMenusTest {
protected:
    // The files must exist before the base SetUp starts the registry, which enrols them. That
    // SetUp also hides every alias, so the flags are cleared afterwards.
    void SetUp() override
    {
        // Three object aliases and one effect alias, enrolled in name order.
        for (const char* name : {"a1.object", "a2.object", "a3.object", "e1.effect"})
            writeData(std::string("Alias/") + name, "");
        PopupMenusTest::SetUp();
        for (const auto& alias : registry->getAliases())
            alias->hide = 0;
    }
    Effect::AliasDefine& alias(const std::wstring& name)
    {
        for (const auto& alias : registry->getAliases())
            if (alias->name == name)
                return *alias;
        // Ends the test with a clear message, as there is no definition to return a reference to.
        throw std::runtime_error("no alias");
    }
};

TEST_F(AliasMenusTest, AliasesTakeTheirPlaceByOrderAndLoadTheirFileAtTheClickedPlace)
{
    // All three at one order: registration order, at every opening.
    for (const wchar_t* name : {L"a1", L"a2", L"a3"})
        alias(name).order = 0;
    // Folder 保存 takes the place of a2, its only entry, and so stands between a1 and a3 and not
    // before or after the plain entries.
    alias(L"a2").label = L"保存";
    // Order 1 puts it behind the three aliases at order 0; effects and aliases are sorted as one
    // list.
    add(L"試図形", EffectType::Input, EffectMedia::Video, L"", 1);
    for (int opening = 0; opening < 2; ++opening)
        EXPECT_EQ(open([](Window::BaseMenu& menu) { Menu::createObjectAddMenu(menu, 0, 0, 200); }),
                  L"a1,保存{a2},a3,試図形");
    // The kind of alias decides the menu: the .effect file shows here, the .object files only
    // under 200.
    EXPECT_EQ(open([](Window::BaseMenu& menu) { Menu::createObjectAddMenu(menu, 0, 0, 201); }), L"e1");

    open([](Window::BaseMenu& menu) { Menu::createObjectAddMenu(menu, 5, 300, 200); }, L"a2");
    std::wstring path = L"%Alias%/a2.object";
    // Expands the variable in place. The command receives the finished path, so the expected text
    // has to be expanded as well.
    System::FileName::expandVariable(path);
    EXPECT_THAT(calls, ElementsAre(L"load object [" + path + L"] layer=5 frame=300"));
}

TEST_F(PopupMenusTest, OutputMenuMarksTheCurrentOutputAndItsOneLevelFolderOnly)
{
    add(L"映像", EffectType::Input, EffectMedia::Video);
    add(L"標準", EffectType::Output, EffectMedia::Video, L"出力", 1);
    add(L"拡張", EffectType::Output, EffectMedia::Video, L"出力\\詳細", 2);
    // Never listed below: it is an audio output and the menu is asked for video.
    add(L"音声出力", EffectType::Output, EffectMedia::Audio, L"", 3);
    add(L"試ぼかし", EffectType::Filter, EffectMedia::Video);
    // Input, output, filter: the menu finds the current output inside the chain, and the filter
    // serves as the reference.
    const auto target = object({L"映像", L"標準", L"試ぼかし"});
    const std::shared_ptr<Effect::EffectBase> reference = target->effects[2];
    // Captures by reference, so the next opening sees the output that the test swaps into
    // effects[1].
    auto fill = [&](Window::BaseMenu& menu) {
        Menu::createFilterAddMenu(menu, target, EffectType::Output, EffectMedia::Video, reference);
    };
    // 標準 lies directly in 出力, so both are marked; the subfolder 詳細 stays plain.
    EXPECT_EQ(open(fill), L"出力(*){標準(*),詳細{拡張}}");

    // A deeper current output marks its own entry only.
    target->effects[1] = make(L"拡張");
    // 拡張 lies two folders deep and neither folder is marked. The text still shows the old choice,
    // as 標準 is picked only after the menu was read.
    EXPECT_EQ(open(fill, L"標準"), L"出力{標準,詳細{拡張(*)}}");
    EXPECT_THAT(calls, ElementsAre(fmt::format(L"set effect [標準] object={} reference=試ぼかし replace=false",
                                               target->serial)));
}

TEST_F(PopupMenusTest, InputMenuMarksTheFirstEffectOnlyWhenItIsAnInput)
{
    add(L"映像", EffectType::Input, EffectMedia::Video, L"入力");
    add(L"画像", EffectType::Input, EffectMedia::Video, L"入力");
    add(L"試ぼかし", EffectType::Filter, EffectMedia::Video);
    auto fill = [](const std::shared_ptr<Edit::Object>& target) {
        // The object is captured by value: the calls below pass temporaries, and the shared
        // pointer keeps them alive for as long as the builder is.
        return [target](Window::BaseMenu& menu) {
            Menu::createFilterAddMenu(menu, target, EffectType::Input, 0, nullptr);
        };
    };
    EXPECT_EQ(open(fill(object({L"画像"}))), L"入力(*){映像,画像(*)}");
    // A filter object has no current input.
    EXPECT_EQ(open(fill(object({L"試ぼかし"}))), L"入力{映像,画像}");
    const auto chosen = object({L"画像"});
    open(fill(chosen), L"映像");
    EXPECT_THAT(calls,
                ElementsAre(fmt::format(L"set effect [映像] object={} reference=- replace=false", chosen->serial)));
}

// The group is the exact label 加工. The audio filter 音量 fails on its media, 隠し is hidden, 他の組 has a
// longer label and 入力 is no filter, which leaves three entries. They are all radio entries and
// stand without folders.
TEST_F(PopupMenusTest, FilterSwitchListsTheLabelGroupFlatAndReplacesTheGivenEffect)
{
    add(L"試ぼかし", EffectType::Filter, EffectMedia::Video, L"加工", 1);
    add(L"試境界", EffectType::Filter, EffectMedia::Video, L"加工", 3);
    add(L"音量", EffectType::Filter, EffectMedia::Audio, L"加工", 2);
    add(L"両方", EffectType::Filter, EffectMedia::VideoAudio, L"加工", 4);
    add(L"隠し", EffectType::Filter, EffectMedia::Video, L"加工", 5).hide = 1;
    add(L"他の組", EffectType::Filter, EffectMedia::Video, L"加工\\他", 0);
    add(L"入力", EffectType::Input, EffectMedia::Video, L"加工", 0);
    const auto target = object({L"入力", L"試ぼかし"});
    // The same effect that sits in the object's chain, not a second one of the same name.
    const std::shared_ptr<Effect::EffectBase> blur = target->effects[1];
    EXPECT_EQ(open([&](Window::BaseMenu& menu) { Menu::createFilterEffectMenu(menu, target, blur); }, L"試境界"),
              L"試ぼかし(*),試境界( ),両方( )");
    // Here the given effect is itself the reference and replace is true, unlike in the add menus,
    // where the choice leaves the reference in place.
    EXPECT_THAT(calls, ElementsAre(fmt::format(L"set effect [試境界] object={} reference=試ぼかし replace=true",
                                               target->serial)));
    // The given effect's own definition hidden: not listed, its group is.
    registry->findEffect(L"試ぼかし").hide = 1;
    EXPECT_EQ(open([&](Window::BaseMenu& menu) { Menu::createFilterEffectMenu(menu, target, blur); }),
              L"試境界( ),両方( )");
}

TEST_F(PopupMenusTest, SwitchMenusApplyTheMediaRuleAndEmptyLabelsFormOneGroup)
{
    add(L"映像フィルタ", EffectType::Filter, EffectMedia::Video);
    add(L"音声フィルタ", EffectType::Filter, EffectMedia::Audio);
    add(L"両方フィルタ", EffectType::Filter, EffectMedia::VideoAudio);
    add(L"カメラフィルタ", EffectType::Filter, EffectMedia::Camera);
    // A video filter that fits the media of most cases; its label alone keeps it out of the group
    // of unlabelled ones.
    add(L"ラベル付き", EffectType::Filter, EffectMedia::Video, L"組");
    struct Case {
        std::wstring effect;
        std::wstring menu;
    };
    // A filter for both media can change to video, audio or both. One for a single medium can
    // change to its own kind or to one for both, and the camera filter only to itself.
    const std::vector<Case> cases = {
        {L"両方フィルタ", L"映像フィルタ( ),音声フィルタ( ),両方フィルタ(*)"},
        {L"音声フィルタ", L"音声フィルタ(*),両方フィルタ( )"},
        {L"映像フィルタ", L"映像フィルタ(*),両方フィルタ( )"},
        {L"カメラフィルタ", L"カメラフィルタ(*)"},
    };
    for (std::size_t index = 0; index < cases.size(); ++index) {
        // Adds the case's index to a failure message, as all cases fail at the same line.
        SCOPED_TRACE(index);
        const auto target = object({cases[index].effect});
        const auto effect = target->effects[0];
        EXPECT_EQ(open([&](Window::BaseMenu& menu) { Menu::createFilterEffectMenu(menu, target, effect); }),
                  cases[index].menu);
    }
}

TEST_F(PopupMenusTest, InputAndControlSwitchesSetTheChoiceWithoutReplacing)
{
    add(L"試図形", EffectType::Input, EffectMedia::Video, L"描画");
    add(L"試文字", EffectType::Input, EffectMedia::Video, L"描画");
    // Shares the label with the two video inputs but is an audio one, so the switch of a video
    // input leaves it out.
    add(L"音", EffectType::Input, EffectMedia::Audio, L"描画");
    // The three controls have the same media and differ in the class given last. The menu for 試カメラ
    // offers 試グループ but not 試時間, whose class is Camera, so the class decides here.
    add(L"試グループ", EffectType::Control, EffectMedia::VideoAudio, L"制御", 1, EffectMedia::VideoAudio);
    add(L"試カメラ", EffectType::Control, EffectMedia::VideoAudio, L"制御", 2, EffectMedia::ReplaceableControl);
    add(L"試時間", EffectType::Control, EffectMedia::VideoAudio, L"制御", 3, EffectMedia::Camera);
    const auto shape = object({L"試図形"});
    EXPECT_EQ(
        open([&](Window::BaseMenu& menu) { Menu::createInputEffectMenu(menu, shape, shape->effects[0]); }, L"試文字"),
        L"試図形(*),試文字( )");
    const auto control = object({L"試カメラ"});
    EXPECT_EQ(open([&](Window::BaseMenu& menu) { Menu::createControlEffectMenu(menu, control, control->effects[0]); },
                   L"試グループ"),
              L"試グループ( ),試カメラ(*)");
    EXPECT_THAT(
        calls,
        ElementsAre(fmt::format(L"set effect [試文字] object={} reference=- replace=false", shape->serial),
                    fmt::format(L"set effect [試グループ] object={} reference=- replace=false", control->serial)));
}

TEST_F(PopupMenusTest, MovementMenuMarksTheCurrentMovementAndItsOneLevelFolder)
{
    // The return type is spelled out because a lambda would otherwise return a copy, and the
    // changes below would never reach the registry.
    auto movement = [this](const wchar_t* name) -> Effect::MovementDefine& { return registry->findMovement(name); };
    for (const wchar_t* name : {L"移動無し", L"直線移動", L"補間移動", L"瞬間移動"})
        movement(name).hide = 0;
    movement(L"直線移動").label = L"基本";
    movement(L"補間移動").label = L"基本\\曲線";
    // Undoes the loop for this one, so a hidden movement is tested beside three shown ones.
    movement(L"瞬間移動").hide = 1;
    // The media input's play range joins only through the item.
    movement(L"再生範囲").hide = 0;

    Effect::EffectItem::ItemList items;
    Effect::EffectItemNumber item(items, L"X", 0, -100, 100, 1);
    std::vector<std::wstring> chosen;
    auto fill = [&](Window::BaseMenu& menu) {
        Menu::createMovementMenu(menu, item,
                                 [&chosen](Effect::MovementDefine& define) { chosen.push_back(define.getName()); });
    };
    // A fresh item has no movement chosen, and the entry 移動無し carries the mark.
    EXPECT_EQ(open(fill), L"移動無し(*),基本{直線移動,曲線{補間移動}}");
    // A plain pointer to the definition's own prototype; the menu finds the current entry by it.
    item.movement = movement(L"直線移動").prototype.get();
    EXPECT_EQ(open(fill), L"移動無し,基本(*){直線移動(*),曲線{補間移動}}");
    item.movement = movement(L"補間移動").prototype.get();
    // Adds to the list the menu is built from, which lets a single item offer a movement that
    // others do not.
    item.extraMovements = [](std::vector<const Effect::MovementBase*>& list) {
        list.push_back(Effect::EffectService::playRangeMovement());
    };
    // The current movement lies in 基本\曲線, two levels down, so it is marked and its folders are
    // not.
    EXPECT_EQ(open(fill, L"再生範囲"), L"移動無し,再生範囲,基本{直線移動,曲線{補間移動(*)}}");
    EXPECT_THAT(chosen, ElementsAre(L"再生範囲"));
}

TEST_F(PopupMenusTest, PresetColourMenuPlacesFoldersHidesAndMarksNothing)
{
    // These are pointers to the registry's own definitions, so the flags and labels set below are
    // what the menu reads.
    const std::vector<Effect::PresetColorDefine*> colours = registry->getPaletteManager().getSortedPresetColorList();
    // Two colours are shown and at least one more must exist that stays hidden.
    ASSERT_GE(colours.size(), 3u);
    for (Effect::PresetColorDefine* colour : colours)
        colour->hide = 1;
    colours[0]->hide = 0;
    colours[1]->hide = 0;
    colours[1]->label = L"好み";
    std::vector<std::wstring> chosen;
    auto fill = [&](Window::BaseMenu& menu) {
        Menu::createPresetColorMenu(menu,
                                    [&chosen](Effect::PresetColorDefine& define) { chosen.push_back(define.name); });
    };
    // The menu is given no current colour, so no entry bears a mark. The pick is the one inside
    // the folder.
    EXPECT_EQ(open(fill, colours[1]->name), colours[0]->name + L",好み{" + colours[1]->name + L"}");
    EXPECT_THAT(chosen, ElementsAre(colours[1]->name));
}

TEST_F(PopupMenusTest, FontMenuKeepsRegistrationOrderForEqualOrdersAndMarksTheCurrentFont)
{
    Media::Direct2DService drawing;
    std::vector<Media::FontDefine*> fonts = drawing.fontManager.getFontListByOrder();
    ASSERT_GE(fonts.size(), 3u);
    // Puts the fonts in registration order, which the menu must follow once all their orders are
    // equal.
    std::sort(fonts.begin(), fonts.end(),
              [](const Media::FontDefine* a, const Media::FontDefine* b) { return a->number < b->number; });
    std::wstring expected;
    // Clears whatever order, flag or label the fonts came with, so the expected text depends on
    // this test alone.
    for (Media::FontDefine* font : fonts) {
        font->order = 1;
        font->hide = 0;
        font->label.clear();
    }
    fonts[1]->label = L"和文";
    fonts[2]->hide = 1;
    // Builds the expected text by position: font 0 stands plain, font 1 is the current one in its
    // marked folder, font 2 is hidden and skipped, and any others follow plain.
    for (std::size_t index = 0; index < fonts.size(); ++index) {
        if (index == 2)
            continue;
        if (!expected.empty())
            expected += L",";
        expected += index == 1 ? L"和文(*){" + fonts[1]->name + L"(*)}" : fonts[index]->name;
    }
    std::vector<std::wstring> chosen;
    auto fill = [&](Window::BaseMenu& menu) {
        // The current font is given by name, and that name decides both marks, on the entry and on
        // its folder 和文.
        Menu::createFontMenu(
            menu, [&chosen](Media::FontDefine& define) { chosen.push_back(define.name); }, fonts[1]->name);
    };
    // Opened twice for the same reason as the effects: equal orders must not change places between
    // openings.
    for (int opening = 0; opening < 2; ++opening)
        EXPECT_EQ(open(fill), expected);
    open(fill, fonts[0]->name);
    EXPECT_THAT(chosen, ElementsAre(fonts[0]->name));
}

} // namespace
