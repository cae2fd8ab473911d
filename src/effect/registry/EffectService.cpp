/*
 * Builds the registry of movements, effects, plugin filters, scripts and aliases, and answers
 * lookups and menu lists from it. The constructor fills the name-keyed maps in a fixed order,
 * drawing numbers from one shared counter, and then sets initialised_, after which the script
 * functions only refresh text and add no entries. Prototypes stay owned by their definitions;
 * lookups hand out references or raw pointers into the registry. Lists are gathered from hash maps
 * and so are sorted before they are returned. One service can exist at a time, published through
 * an atomic that the static getter reads.
 */
#include "effect/registry/EffectService.h"

#include "effect/EffectItemSelect.h"

#include "dialog/ErrorDialog.h"
#include "effect/BasicMovements.h"
#include "effect/EffectItemNumber.h"
#include "effect/ScriptMovement.h"
#include "effect/TimeControlMovements.h"
#include "effect/filter/AngleClipFilter.h"
#include "effect/filter/AudioFadeFilter.h"
#include "effect/filter/AudioMonoFilter.h"
#include "effect/filter/AudioVolume.h"
#include "effect/filter/BasicAlpha.h"
#include "effect/filter/BasicAngle.h"
#include "effect/filter/BasicExpand.h"
#include "effect/filter/BasicInvert.h"
#include "effect/filter/BasicMove.h"
#include "effect/filter/BasicScale.h"
#include "effect/filter/BevelFilter.h"
#include "effect/filter/BloomFilter.h"
#include "effect/filter/BlurDirectionFilter.h"
#include "effect/filter/BlurFilter.h"
#include "effect/filter/BokashiFilter.h"
#include "effect/filter/BokehFilter.h"
#include "effect/filter/BorderBlurFilter.h"
#include "effect/filter/BorderFilter.h"
#include "effect/filter/ChromaKeyFilter.h"
#include "effect/filter/ClipFilter.h"
#include "effect/filter/ColorChangeFilter.h"
#include "effect/filter/ColorFilter.h"
#include "effect/filter/ColorKeyFilter.h"
#include "effect/filter/ColorShiftFilter.h"
#include "effect/filter/DeinterlaceFilter.h"
#include "effect/filter/DiffusionFilter.h"
#include "effect/filter/DisplacementFilter.h"
#include "effect/filter/DropShadowFilter.h"
#include "effect/filter/EdgeFilter.h"
#include "effect/filter/ExpandedColorFilter.h"
#include "effect/filter/FadeFilter.h"
#include "effect/filter/FlashFilter.h"
#include "effect/filter/FrameLineFilter.h"
#include "effect/filter/GlowFilter.h"
#include "effect/filter/GradationFilter.h"
#include "effect/filter/ImageLoop.h"
#include "effect/filter/LightFilter.h"
#include "effect/filter/LineClipFilter.h"
#include "effect/filter/LuminanceKeyFilter.h"
#include "effect/filter/MaskFilter.h"
#include "effect/filter/MonochromeFilter.h"
#include "effect/filter/MosaicFilter.h"
#include "effect/filter/NoiseFilter.h"
#include "effect/filter/NoiseReductionFilter.h"
#include "effect/filter/ObjectDivide.h"
#include "effect/filter/PolarFilter.h"
#include "effect/filter/QuakeFilter.h"
#include "effect/filter/RasterFilter.h"
#include "effect/filter/ResizeFilter.h"
#include "effect/filter/RippleFilter.h"
#include "effect/filter/ScriptFilter.h"
#include "effect/filter/ShapeFilter.h"
#include "effect/filter/TempDraw.h"
#include "effect/filter/WipeFilter.h"
#include "effect/object/AudioBufferLoad.h"
#include "effect/object/AudioLoad.h"
#include "effect/object/AudioOutput.h"
#include "effect/object/BeforeObjectLoad.h"
#include "effect/object/CameraControl.h"
#include "effect/object/CameraLight.h"
#include "effect/object/CameraLightAmbient.h"
#include "effect/object/CameraLightBloom.h"
#include "effect/object/CameraOption.h"
#include "effect/object/CameraScript.h"
#include "effect/object/FigureLoad.h"
#include "effect/object/FrameLoad.h"
#include "effect/object/GroupAudioControl.h"
#include "effect/object/GroupControl.h"
#include "effect/object/ImageLoad.h"
#include "effect/object/MaterialSetting.h"
#include "effect/object/ModelLoad.h"
#include "effect/object/MovieLoad.h"
#include "effect/object/MovieOutput.h"
#include "effect/object/PartEffect.h"
#include "effect/object/ParticleOutput.h"
#include "effect/object/SceneChange.h"
#include "effect/object/SceneChangeScript.h"
#include "effect/object/SceneLoad.h"
#include "effect/object/ScriptInput.h"
#include "effect/object/SimpleOutput.h"
#include "effect/object/TextInput.h"
#include "effect/object/TimeControl.h"
#include "effect/object/VideoOutput.h"
#include "effect/object/WaveImageInput.h"
#include "media/ModelBuffer.h"
#include "media/SvgDocument.h"
#include "plugin/io/FilterPlugin.h"
#include "plugin/io/FilterPluginEffect.h"
#include "plugin/io/FilterPluginService.h"
#include "plugin/io/InputFile.h"
#include "plugin/io/InputService.h"
#include "plugin/io/ModuleTrustList.h"
#include "render/RenderObject.h"
#include "setting/SettingService.h"
#include "setting/SettingValue.h"
#include "system/FileName.h"
#include "system/Log.h"
#include "system/StringHelper.h"

#include <cxxabi.h>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cwctype>

namespace Effect {

namespace {

// Claimed by the constructor with a compare-exchange and released by the destructor, so a second
// service is refused while the first one lives.
std::atomic<EffectService*> currentService{nullptr};
// These three are borrowed pointers to prototypes that the movement map owns. They are filled once
// in the constructor, so the static getters need neither a service object nor a map lookup.
std::atomic<const MovementBase*> publishedDefault{nullptr};
std::atomic<const MovementBase*> publishedLinearSpeed{nullptr};
std::atomic<const MovementBase*> publishedPlayRange{nullptr};

// The lower-case extension without the dot.
std::wstring lowerExtension(const std::wstring& path)
{
    // Brings the extension into the form that the comparisons and the input service queries use:
    // ".TXT" first loses its dot and then becomes "txt". A path without an extension gives an
    // empty string.
    std::wstring extension = System::FileName::getFileExtension(path);
    if (!extension.empty() && extension.front() == L'.')
        extension.erase(0, 1);
    for (wchar_t& c : extension)
        c = static_cast<wchar_t>(std::towlower(c));
    return extension;
}

// The media test of the menu lists, also used for the object class.
bool passesMediaFilter(std::uint8_t value, std::uint8_t filter)
{
    // A filter of 0 accepts everything, even a value of 0. With the bytes 1 video, 2 audio, 3 both
    // and 4 camera, value 1 passes filters 0, 1 and 3 but not 2 or 4.
    if (filter == 0 || value == filter)
        return true;
    if (value == EffectMedia::Video || value == EffectMedia::Audio)
        return filter == EffectMedia::VideoAudio;
    // Something that carries both media passes a video or an audio filter as well, so value 3
    // passes filter 1 and filter 2; only the camera filter turns it away.
    if (value == EffectMedia::VideoAudio)
        return filter != EffectMedia::Camera;
    // Camera and 0 end up here: they pass only a filter of 0 or their own value, which the first
    // test has already settled.
    return false;
}

// Equal orders keep registration order: the maps iterate in hash order, and
// a menu must look the same at every opening.
template <typename Define>
void sortByOrder(std::vector<Define*>& list)
{
    // std::sort is not stable, so the tie between equal orders has to be broken inside
    // isListedBefore; the order in which the list was filled counts for nothing.
    std::sort(list.begin(), list.end(),
              [](const Define* a, const Define* b) { return Menu::MenuDefineBase::isListedBefore(*a, *b); });
}

} // namespace

// The steps depend on each other: movements come first because the published pointers and the
// lookup need them. Since a name already in a map is refused, the order of the effect steps also
// decides who keeps a contested name: built-in effects win over scripts, and scripts win over
// plugins.
EffectService::EffectService()
{
    EffectService* expected = nullptr;
    // This throw stands before the try block on purpose: the catch below resets currentService,
    // which here would wipe the pointer of the service that already holds the slot.
    if (!currentService.compare_exchange_strong(expected, this))
        throw System::makeException("Effect::EffectService::EffectService", "effect service already exists", nullptr);
    try {
        registerBuiltInMovements();
        // findMovement throws for an unknown name. A failed registration only shows a dialog, so a
        // missing one of these three movements ends the construction here rather than leaving a
        // null default.
        publishedDefault.store(findMovement(L"移動無し").prototype.get());
        publishedLinearSpeed.store(findMovement(L"直線移動(時間制御)").prototype.get());
        publishedPlayRange.store(findMovement(L"再生範囲").prototype.get());
        // Number items read in from now on find every registered movement.
        setMovementLookup([this](const std::wstring& name) -> const MovementBase* {
            // Unknown names give null here, where findMovement would throw. The lambda captures
            // this, so the lookup has to be taken back before the service goes away; both the
            // catch below and the destructor do that.
            auto found = movements_.find(name);
            return found == movements_.end() ? nullptr : found->second->prototype.get();
        });
        registerBuiltInEffects();
        registerScriptEffects();
        registerFilterPlugin();
        aliases_.clear();
        registerAlias(L"object", AliasType::Object);
        registerAlias(L"effect", AliasType::Effect);
        // Each reports its own bad files and goes on.
        movementParams_.loadMovementParams();
        palettes_.loadPalettes();
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the lookup and
        // the claimed slot are given back by hand before the exception goes on.
        setMovementLookup(nullptr);
        currentService.store(nullptr);
        throw;
    }
    // From here on registerScriptEffect and registerScriptMovement replace script text instead of
    // adding entries. Setting this any earlier would leave scripts out of the maps.
    initialised_ = true;
}

// The compare-exchange clears the slot only if it still holds this service, so a pointer to
// another one would be left as it is.
EffectService::~EffectService()
{
    setMovementLookup(nullptr);
    EffectService* expected = this;
    currentService.compare_exchange_strong(expected, nullptr);
}

// The slot is claimed before anything is registered, so code that runs during the constructor
// already gets a non-null pointer, to a service whose maps are still filling up.
EffectService* EffectService::current()
{
    return currentService.load();
}

// Null until the constructor has registered the built-in movements and looked this one up; the
// same holds for the two getters below.
const MovementBase* EffectService::defaultMovement()
{
    return publishedDefault.load();
}

const MovementBase* EffectService::linearSpeedMovement()
{
    return publishedLinearSpeed.load();
}

const MovementBase* EffectService::playRangeMovement()
{
    return publishedPlayRange.load();
}

// ---- the built-in table ------------------------------------------------------------

// The order is the registration order, which numbers the entries: it is the
// default order of every menu and must not change.
void EffectService::registerBuiltInMovements()
{
    // The constructor looks up three of the movements by name straight after this call, so
    // dropping or renaming one of those stops the service from starting.
    registerMovement<NoMove>();
    registerMovement<MovieRange>();
    registerMovement<LinearMove>();
    registerMovement<LinearSpeed>();
    registerMovement<InterpolationMove>();
    registerMovement<InterpolationSpeed>();
    registerMovement<RandomMove>();
    registerMovement<TeleportationMove>();
    registerMovement<SpeedMove>();
}

// Numbers come from the counter that movements, scripts, plugins and aliases use too, so a line
// inserted in the middle shifts the number of each entry registered after it. Names must be unique
// among effects, or the later one is refused with a dialog.
void EffectService::registerBuiltInEffects()
{
    // The inputs, in the order that fixes their registration numbers.
    registerEffect<MovieLoad>();
    registerEffect<ImageLoad>();
    registerEffect<AudioLoad>();
    registerEffect<ModelLoad>();
    registerEffect<TextInput>();
    registerEffect<FigureLoad>();
    registerEffect<SceneLoad>();
    registerEffect<FrameLoad>();
    registerEffect<AudioBufferLoad>();
    registerEffect<BeforeObjectLoad>();
    // The outputs, in the order that fixes their registration numbers.
    registerEffect<VideoOutput>();
    registerEffect<AudioOutput>();
    registerEffect<MovieOutput>();
    registerEffect<SimpleOutput>();
    registerEffect<ParticleOutput>();
    registerEffect<PartEffect>();
    registerEffect<GroupControl>();
    registerEffect<GroupAudioControl>();
    registerEffect<CameraControl>();
    registerEffect<TimeControl>();
    registerEffect<WaveImageInput>();
    registerEffect<ColorFilter>();
    registerEffect<GradationFilter>();
    registerEffect<MonochromeFilter>();
    registerEffect<ColorChangeFilter>();
    registerEffect<ExpandedColorFilter>();
    // Every colour item follows the extended colour settings of its chain.
    Render::RenderObject::setColorConversion(&ExpandedColorFilter::getItemColor);
    registerEffect<ClipFilter>();
    registerEffect<LineClipFilter>();
    registerEffect<AngleClipFilter>();
    registerEffect<MaskFilter>();
    registerEffect<BokashiFilter>();
    registerEffect<BokehFilter>();
    registerEffect<BlurFilter>();
    registerEffect<BlurDirectionFilter>();
    registerEffect<BorderBlurFilter>();
    registerEffect<GlowFilter>();
    registerEffect<BloomFilter>();
    registerEffect<FlashFilter>();
    registerEffect<DiffusionFilter>();
    registerEffect<LightFilter>();
    registerEffect<ColorShiftFilter>();
    registerEffect<BorderFilter>();
    registerEffect<FrameLineFilter>();
    registerEffect<DropShadowFilter>();
    registerEffect<BevelFilter>();
    registerEffect<ChromaKeyFilter>();
    registerEffect<LuminanceKeyFilter>();
    registerEffect<ColorKeyFilter>();
    registerEffect<EdgeFilter>();
    registerEffect<RippleFilter>();
    registerEffect<RasterFilter>();
    registerEffect<PolarFilter>();
    registerEffect<DisplacementFilter>();
    registerEffect<ResizeFilter>();
    registerEffect<ShapeFilter>();
    registerEffect<NoiseReductionFilter>();
    registerEffect<DeinterlaceFilter>();
    registerEffect<NoiseFilter>();
    registerEffect<MosaicFilter>();
    registerEffect<TempDraw>();
    registerEffect<ImageLoop>();
    registerEffect<ObjectDivide>();
    registerEffect<FadeFilter>();
    registerEffect<WipeFilter>();
    registerEffect<SceneChange>();
    registerEffect<QuakeFilter>();
    registerEffect<ScriptEdit>();
    registerEffect<CameraLight>();
    registerEffect<CameraLightAmbient>();
    registerEffect<CameraLightBloom>();
    registerEffect<MaterialSetting>();
    registerEffect<CameraOption>();
    registerEffect<BasicMove>();
    registerEffect<BasicScale>();
    registerEffect<BasicAlpha>();
    registerEffect<BasicAngle>();
    registerEffect<BasicExpand>();
    registerEffect<BasicInvert>();
    registerEffect<AudioFadeFilter>();
    registerEffect<AudioMonoFilter>();
    registerEffect<AudioVolume>();
}

// Compares the exact dynamic type, so a class derived from a built-in movement does not match its
// base. Gives null when no built-in movement has that type.
const MovementBase* EffectService::findBuiltInMovement(const std::type_info& type)
{
    for (const MovementBase* movement : builtInMovements())
        if (typeid(*movement) == type)
            return movement;
    return nullptr;
}

// ---- registration ------------------------------------------------------------------

std::string EffectService::className(const std::type_info& type)
{
    // __cxa_demangle allocates its result with malloc, so it is copied into the string and then
    // released with free. On failure it returns null, the raw name is used instead, and
    // free(nullptr) does nothing. For this class "N6Effect13EffectServiceE" becomes
    // "Effect::EffectService".
    int status = 0;
    char* readable = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = (status == 0 && readable) ? readable : type.name();
    std::free(readable);
    return name;
}

// Both report functions take the text that names the entry from the caller: the key when a
// duplicate is refused, the class name when an exception was caught, since the key may not exist
// by then.
void EffectService::reportMovementFailure(const std::string& what, const char* why)
{
    Dialog::showError("Failed to register movement. [%s]\n\n%s", what.c_str(), why);
}

void EffectService::reportEffectFailure(const std::string& what, const char* why)
{
    Dialog::showError("Failed to register effect. [%s]\n\n%s", what.c_str(), why);
}

// Returns the prototype when it entered the map and null when it was refused. Failures are shown
// to the user and not thrown, so one bad movement does not stop the registrations that follow.
std::shared_ptr<const MovementBase> EffectService::insertMovement(std::shared_ptr<const MovementBase> prototype,
                                                                  const std::string& typeName)
{
    // Drawn before the checks, so a refused entry leaves a gap in the numbering. The entries after
    // it keep the same number whether or not this one succeeds.
    const auto number = static_cast<std::int32_t>(registrationCounter_++);
    try {
        const std::wstring key = prototype->name;
        if (movements_.count(key)) {
            // The entry registered first stays.
            reportMovementFailure(System::toUtf8String(key), "Duplicate movements with the same key exist.");
            return nullptr;
        }
        movements_.emplace(key, std::make_unique<MovementDefine>(prototype, number));
        System::Log::info("Effect::EffectService::registerMovement", "register movement [%s]",
                          System::toUtf8String(key).c_str());
        return prototype;
    } catch (const std::exception& exception) {
        reportMovementFailure(typeName, exception.what());
        return nullptr;
    }
}

// Works like insertMovement but also builds the common resources. A null return tells callers such
// as registerScriptEffect to leave this entry alone and go on with the next.
std::shared_ptr<EffectBase> EffectService::insertEffect(std::shared_ptr<EffectBase> prototype,
                                                        const std::string& typeName)
{
    const auto number = static_cast<std::int32_t>(registrationCounter_++);
    try {
        // The key is a copy of its own, because a script effect's name is pointed at other storage
        // later, when setScriptText takes the script over.
        const std::wstring key = prototype->name;
        if (effects_.count(key)) {
            reportEffectFailure(System::toUtf8String(key), "Duplicate effects with the same key exist.");
            return nullptr;
        }
        // The definition is made first but held locally: if createResource throws, it is destroyed
        // with the stack frame, the map stays untouched and the catch reports the class.
        auto define = std::make_unique<EffectDefine>(prototype, number);
        // Only an effect whose common resources could be built enters the map.
        prototype->createResource();
        effects_.emplace(key, std::move(define));
        System::Log::info("Effect::EffectService::registerEffect", "register effect [%s]",
                          System::toUtf8String(key).c_str());
        prototype->resetItems();
        return prototype;
    } catch (const std::exception& exception) {
        reportEffectFailure(typeName, exception.what());
        return nullptr;
    }
}

// Scans the alias folder for one extension. Only the bare name, the extension and the kind go into
// the definition; the alias file itself is not opened in this function.
void EffectService::registerAlias(const std::wstring& extension, std::uint8_t type)
{
    std::wstring pattern = L"%Alias%/*." + extension;
    System::FileName::expandVariable(pattern);
    for (const System::FileEntry& file : System::File::findFiles(pattern, nullptr)) {
        // The file name without its folder and its last extension.
        std::wstring name = file.path;
        const std::size_t slash = name.find_last_of(L"/\\");
        if (slash != std::wstring::npos)
            name.erase(0, slash + 1);
        // Cuts at the last dot only, so "title.big.object" is registered as "title.big".
        const std::size_t dot = name.rfind(L'.');
        if (dot != std::wstring::npos)
            name.erase(dot);
        try {
            // Drawn inside the loop, so aliases are numbered in the order findFiles returns them,
            // with the object aliases ahead of the effect aliases because they are scanned first.
            const auto number = static_cast<std::int32_t>(registrationCounter_++);
            aliases_.push_back(std::make_unique<AliasDefine>(name, extension, type, number));
            System::Log::info("Effect::EffectService::registerAlias", "register alias [%s]",
                              System::toUtf8String(name).c_str());
        } catch (const std::exception& exception) {
            // The catch sits inside the loop, so a file that fails is reported and the scan goes
            // on with the next one.
            Dialog::showError("Failed to register alias. [%s]\n\n%s", System::toUtf8String(name).c_str(),
                              exception.what());
        }
    }
}

// Destroys the present alias definitions, so pointers obtained earlier from getEffectMenuList or
// getLabelList must not be used after this call. The counter is not reset: the new aliases get
// higher numbers than everything registered before.
void EffectService::reloadAliases()
{
    aliases_.clear();
    registerAlias(L"object", AliasType::Object);
    registerAlias(L"effect", AliasType::Effect);
}

// ---- scripts -----------------------------------------------------------------------

namespace {

// The folder part of a path, before its last "/".
std::wstring folderOf(const std::wstring& path)
{
    // Either kind of slash ends the folder part: "a/b/c.obj2" gives "a/b", without a trailing
    // slash, and a bare file name gives an empty string.
    const std::size_t slash = path.find_last_of(L"/\\");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}

// The label a new script's definition gets: a stored one stays (null: the
// header may not change it); otherwise the sub-folder's name when there is
// one, else the kind's category, which the header's "--label" may replace.
std::wstring* scriptLabel(Menu::MenuDefineBase& define, const std::wstring* folder)
{
    // The mere presence of the definition's section in the main ini counts as stored, whatever
    // keys it holds. Without a main ini nothing counts as stored.
    const System::IniFile* ini = Setting::SettingServiceSystem::getMainIni();
    if (ini != nullptr && ini->getSections().count(define.getSection()) != 0)
        return nullptr;
    if (folder != nullptr)
        define.label = *folder;
    // Returned with or without a folder, so a label taken from the sub-folder can be replaced
    // through it as well. It points into the definition, which has to outlive its use.
    return &define.label;
}

} // namespace

// Goes from the combined files to the script folder itself and then to its sub-folders. On the
// first run the earliest file to use a name keeps it, so a combined script wins over one of the
// same name in the script folder. Once initialised_ is set, the same walk acts as a reload.
void EffectService::registerScriptEffects()
{
    const auto combined = [](const wchar_t* name) {
        std::wstring path = std::wstring(L"%AppInstall%/") + name;
        System::FileName::expandVariable(path);
        return path;
    };
    registerScriptEffect<ScriptInput>(combined(L"script.obj2"), nullptr, true, false, nullptr);
    registerScriptEffect<ScriptFilter>(combined(L"script.anm2"), nullptr, true, false, nullptr);
    registerScriptEffect<CameraScript>(combined(L"script.cam2"), nullptr, true, false, nullptr);
    registerScriptEffect<SceneChangeScript>(combined(L"script.scn2"), nullptr, true, false, nullptr);
    registerScriptMovement(combined(L"script.tra2"), nullptr, true, false, nullptr);
    // Null stands for the script folder itself: its scripts get no sub-folder name as a label.
    registerScriptFolder(nullptr);
    std::wstring pattern = L"%Script%/*";
    System::FileName::expandVariable(pattern);
    for (const System::FileEntry& folder : System::File::findDirectories(pattern))
        registerScriptFolder(&folder.path);
}

// Registers the scripts of one folder, kind by kind. The folder is a name below the script folder,
// not a full path, since it is joined to "%Script%/" here: "Foo" gives "%Script%/Foo/" before the
// variable is expanded.
void EffectService::registerScriptFolder(const std::wstring* folder)
{
    std::wstring base = L"%Script%/";
    if (folder != nullptr)
        base += *folder + L"/";
    System::FileName::expandVariable(base);
    // Pairs a file pattern with the member that registers such files. Effects and movements share
    // one table, so registerScriptMovement has to keep the same signature as registerScriptEffect,
    // including parameters it hardly needs.
    struct Kind {
        const wchar_t* pattern;
        void (EffectService::*enrol)(const std::wstring&, const std::wstring*, bool, bool, const char*);
    };
    // The position in this table carries meaning: the loop below takes the first five rows as
    // current and the rest as legacy. A new row in the first half needs the limit in the loop
    // raised with it. Current kinds come first, so on the first load they keep a name that a
    // legacy script also uses.
    static constexpr Kind kKinds[] = {
        {L"*.obj2", &EffectService::registerScriptEffect<ScriptInput>},
        {L"*.anm2", &EffectService::registerScriptEffect<ScriptFilter>},
        {L"*.cam2", &EffectService::registerScriptEffect<CameraScript>},
        {L"*.scn2", &EffectService::registerScriptEffect<SceneChangeScript>},
        {L"*.tra2", &EffectService::registerScriptMovement},
        {L"*.obj", &EffectService::registerScriptEffect<ScriptInput>},
        {L"*.anm", &EffectService::registerScriptEffect<ScriptFilter>},
        {L"*.cam", &EffectService::registerScriptEffect<CameraScript>},
        {L"*.scn", &EffectService::registerScriptEffect<SceneChangeScript>},
        {L"*.tra", &EffectService::registerScriptMovement},
    };
    // The member is called through a copy: GCC 12's bounds check of a call
    // made straight through kKinds[index].enrol checks (and reads the
    // function through) an index it saved only on the virtual-function path,
    // so under the undefined-behaviour sanitizer it read a stale index.
    std::size_t index = 0;
    // The index is compared before it is raised: "*.tra2" is row 4 and counts as current, while
    // "*.obj" is row 5 and is the first legacy one.
    for (const Kind& kind : kKinds) {
        // The last five are the older kinds: legacy text run on "lua".
        const bool legacy = index++ >= 5;
        const auto enrol = kind.enrol;
        for (const System::FileEntry& file : System::File::findFiles(base + kind.pattern, nullptr)) {
            const std::wstring path = base + file.path;
            // A file turned down here is passed over without a message, and the scan goes on.
            if (!isTrustedScriptFile(path, folder))
                continue;
            (this->*enrol)(path, folder, false, legacy, legacy ? "lua" : nullptr);
        }
    }
}

// Without a ModuleTrustList each file is accepted. Otherwise the list is asked by the bare file
// name and the sub-folder name, with null for the script folder itself, so where the script folder
// is located plays no part in the answer.
bool EffectService::isTrustedScriptFile(const std::wstring& path, const std::wstring* folder)
{
    Plugin::ModuleTrustList* trust = Plugin::ModuleTrustList::current();
    if (trust == nullptr)
        return true;
    const std::size_t slash = path.find_last_of(L"/\\");
    return trust->isTrusted(slash == std::wstring::npos ? path : path.substr(slash + 1),
                            folder != nullptr ? folder->c_str() : nullptr);
}

// One file can hold several scripts, each becoming an effect of type T. Before initialised_ is set
// the scripts are registered and then given their text; afterwards only the text of known scripts
// is exchanged. Prototypes are kept across a reload, so pointers to them stay valid.
template <typename T>
void EffectService::registerScriptEffect(const std::wstring& path, const std::wstring* folder, bool combined,
                                         bool legacy, const char* engine)
{
    std::vector<ScriptFileParser::ScriptRecord> scripts = ScriptFileParser::loadScriptFile(path, legacy, combined);
    const std::wstring folderPath = folderOf(path);
    for (ScriptFileParser::ScriptRecord& script : scripts) {
        if (initialised_) {
            // A reload changes only the text of a script registered under
            // that name by a file of the same kind.
            auto found = effects_.find(script.name);
            // The cast checks the kind: if the name belongs to a built-in effect, a plugin or
            // another script kind, it gives null and the script is ignored.
            if (found != effects_.end())
                if (auto* prototype = dynamic_cast<T*>(found->second->prototype.get()))
                    prototype->setScriptSource(std::move(script));
            // Reached for unknown names too, so a script that was added to a file after start-up
            // does not appear through a reload.
            continue;
        }
        // The name stays alive in script until setScriptText moves it into
        // the definition the prototype's name then points at.
        const std::wstring name = script.name;
        // A null result means the name was taken or the registration failed. That has already been
        // reported, so only this script is dropped and the rest of the file goes on.
        if (!registerEffect<T>(script.name.c_str()))
            continue;
        auto found = effects_.find(name);
        if (found == effects_.end())
            throw System::makeException("Effect::EffectService::registerScriptEffect", "not found script effect.",
                                        nullptr);
        EffectDefine& define = *found->second;
        // The static_cast relies on the duplicate check: a name already in use was skipped above,
        // so the entry found here is the T just registered.
        auto& prototype = static_cast<T&>(*define.prototype);
        try {
            // The script is moved away in this call, which is why the lookup above and the warning
            // below work with the separate copy of its name. The label pointer leads into the
            // definition held by the map.
            prototype.setScriptText(std::move(script), folderPath, scriptLabel(define, folder), engine);
        } catch (const std::exception& exception) {
            // No engine could be bound: the entry stays, its runs fail.
            System::Log::warn("Effect::EffectService::registerScriptEffect", "script params load faild [%s]\n%s",
                              System::toUtf8String(name).c_str(), exception.what());
        }
    }
}

// The counterpart of registerScriptEffect for movements, with the same split between first load
// and reload. Here the movement object is made first, entered into the map, and completed
// afterwards.
void EffectService::registerScriptMovement(const std::wstring& path, const std::wstring* folder, bool combined,
                                           bool legacy, const char* engine)
{
    std::vector<ScriptFileParser::ScriptRecord> scripts = ScriptFileParser::loadScriptFile(path, legacy, combined);
    const std::wstring folderPath = folderOf(path);
    for (ScriptFileParser::ScriptRecord& script : scripts) {
        // A reload touches only entries that are script movements already: an unknown name, or one
        // held by a built-in movement, leaves the registry unchanged.
        if (initialised_) {
            auto found = movements_.find(script.name);
            if (found != movements_.end())
                if (auto* movement = dynamic_cast<const ScriptMovement*>(found->second->prototype.get()))
                    // The registry owns its prototypes; the movement's text
                    // is the one thing a reload changes.
                    const_cast<ScriptMovement*>(movement)->scriptText = std::move(script.text);
            continue;
        }
        // Only the text is moved out of the record; the name has to stay because the map is
        // searched with it below.
        auto made = std::make_shared<ScriptMovement>(script.name, std::move(script.text));
        // getScriptInformationList later decides by this folder whether the movement is listed.
        made->folder = folderPath;
        if (!insertMovement(made, className(typeid(ScriptMovement))))
            continue;
        auto found = movements_.find(script.name);
        if (found == movements_.end())
            throw System::makeException("Effect::EffectService::registerScriptMovement", "not found script movement.",
                                        nullptr);
        MovementDefine& define = *found->second;
        // Has to follow the insertion, because the label it may write lives in the MovementDefine,
        // which insertMovement creates. The map holds the prototype as const, so the work goes
        // through the local pointer that shares it.
        made->makeScriptParams(scriptLabel(define, folder), engine ? engine : "");
    }
}

// Gives one row per script from the script folder: the script's information text, or its name when
// there is none, and the heading of its group.
std::vector<std::array<std::wstring, 2>> EffectService::getScriptInformationList() const
{
    std::wstring scriptFolder = L"%Script%";
    System::FileName::expandVariable(scriptFolder);
    // Folders stored with scripts come from folderOf and have no trailing slash, so the one
    // compared with them must not have one either. "D:/Script/" is cut to "D:/Script", and a
    // script stored directly in that folder then matches.
    while (!scriptFolder.empty() && (scriptFolder.back() == L'/' || scriptFolder.back() == L'\\'))
        scriptFolder.pop_back();
    const auto inScriptFolder = [&scriptFolder](const std::wstring& folder) {
        if (folder.size() < scriptFolder.size())
            return false;
        // Compares the leading characters without regard to case, so "d:/script/Foo" is accepted
        // for "D:/Script". The length test before it keeps the index inside the shorter folder.
        for (std::size_t i = 0; i < scriptFolder.size(); ++i)
            if (std::towlower(folder[i]) != std::towlower(scriptFolder[i]))
                return false;
        return true;
    };
    // Rows are collected with their sort keys first, because the maps are walked in hash order.
    struct Row {
        int group;
        std::int32_t number;
        std::wstring text;
    };
    std::vector<Row> rows;
    for (const auto& [name, define] : effects_) {
        const auto* script = dynamic_cast<const ScriptEffect*>(define->prototype.get());
        if (script == nullptr || !script->commonResource || !inScriptFolder(script->commonResource->folder))
            continue;
        const std::type_info& kind = typeid(*script);
        // Exact types decide the group, which is also the index into kGroups below. A script
        // effect of another type, such as SceneChangeScript, gets -1 and is left out.
        const int group = kind == typeid(ScriptFilter)   ? 0
                          : kind == typeid(ScriptInput)  ? 1
                          : kind == typeid(CameraScript) ? 2
                                                         : -1;
        if (group < 0)
            continue;
        const ScriptDefinition& definition = *script->commonResource;
        rows.push_back(
            {group, define->number, definition.information.empty() ? definition.name : definition.information});
    }
    for (const auto& [name, define] : movements_) {
        const auto* movement = dynamic_cast<const ScriptMovement*>(define->prototype.get());
        if (movement == nullptr || !inScriptFolder(movement->folder))
            continue;
        rows.push_back({3, define->number, movement->information.empty() ? movement->name : movement->information});
    }
    // Sorts by group and then by registration number. Numbers are drawn from one counter and do
    // not repeat, so the result does not depend on the hash order.
    std::sort(rows.begin(), rows.end(),
              [](const Row& a, const Row& b) { return a.group != b.group ? a.group < b.group : a.number < b.number; });
    // The order must match the group numbers given above: 0 filters, 1 objects, 2 camera effects
    // and 3 movements.
    static constexpr const wchar_t* kGroups[] = {L"フィルタ効果", L"オブジェクト", L"カメラ効果", L"トラックバー"};
    std::vector<std::array<std::wstring, 2>> list;
    for (Row& row : rows)
        list.push_back({std::move(row.text), kGroups[row.group]});
    return list;
}

// ---- lookups -----------------------------------------------------------------------

EffectBase* EffectService::findPrototype(const std::wstring& name) const
{
    // Gives the registered prototype itself, not a copy, and null for an unknown name. The
    // registry keeps ownership.
    auto found = effects_.find(name);
    return found == effects_.end() ? nullptr : found->second->prototype.get();
}

// Adds the filters of the loaded plugins as effects and gives them a menu label. Without a plugin
// service there is nothing to do.
void EffectService::registerFilterPlugin()
{
    Plugin::FilterPluginService* service = Plugin::FilterPluginService::current();
    if (service == nullptr)
        return;
    const System::IniFile* ini = Setting::SettingServiceSystem::getMainIni();
    for (const std::shared_ptr<Plugin::FilterPlugin>& plugin : service->getPlugins()) {
        // A plugin whose name is already held by a built-in effect or a script is refused and
        // reported during registration; the loop goes on with the next plugin.
        if (!registerEffect<Plugin::FilterPluginEffect>(*plugin))
            continue;
        auto found = effects_.find(plugin->getName());
        if (found == effects_.end())
            throw System::makeException("Effect::EffectService::registerFilterPlugin", "not found script effect.",
                                        nullptr);
        EffectDefine& define = *found->second;
        // A label the user stored wins; else the table's, else the group of
        // the effect's kind.
        if (ini != nullptr && ini->getSections().count(define.getSection()) != 0)
            continue;
        if (!plugin->getLabel().empty())
            define.label = plugin->getLabel();
        else
            define.label = plugin->getEffectType() == EffectType::Input ? L"カスタムオブジェクト" : L"加工";
    }
}

// For callers that need the effect to exist: an unknown name throws, where createEffect and
// findPrototype give null. Definitions are held by pointer, so the reference stays valid when the
// map grows.
EffectDefine& EffectService::findEffect(const std::wstring& name)
{
    auto found = effects_.find(name);
    if (found == effects_.end())
        // The name is the note's text as it stands, never a format.
        throw System::makeException("Effect::EffectService::findEffect", "not found effect.",
                                    System::toUtf8String(name).c_str());
    return *found->second;
}

std::shared_ptr<EffectBase> EffectService::createEffect(const std::wstring& name)
{
    auto found = effects_.find(name);
    if (found == effects_.end())
        return nullptr;
    return found->second->createEffect();
}

// Translates a name through the "OldScript" section of the effect settings. Without settings,
// section or key the name comes back unchanged, so callers can use the result without checking
// whether a translation took place.
std::wstring EffectService::getOldScriptName(const std::wstring& name) const
{
    const Setting::SettingService* settings = Setting::SettingService::current();
    if (!settings)
        return name;
    const System::IniFile::SectionRef section = settings->effectIni.getSection("OldScript");
    if (!section.exists())
        return name;
    const System::IniFile::VALUE& value = section.findValue(System::toUtf8String(name));
    // The key's presence is tested on its own, and the value is used only after that test, so a
    // missing key gives back the name and not whatever findValue returns for it.
    if (!section.getKeys().count(System::toUtf8String(name)))
        return name;
    return value.toString();
}

// A registered name wins over a translation, so an entry in the old-name table cannot redirect an
// effect that exists. If the name has no translation either, findEffect searches for it once more
// and throws with the name in its message.
EffectDefine& EffectService::findSkoEffect(const std::wstring& name)
{
    auto found = effects_.find(name);
    if (found != effects_.end())
        return *found->second;
    return findEffect(getOldScriptName(name));
}

// Throws for an unknown name, which the constructor relies on when it publishes its three
// movements.
MovementDefine& EffectService::findMovement(const std::wstring& name)
{
    auto found = movements_.find(name);
    if (found == movements_.end())
        throw System::makeException("Effect::EffectService::findMovement", "not found movement.", nullptr);
    return *found->second;
}

// ---- lists -------------------------------------------------------------------------

std::vector<EffectMenuDefine*> EffectService::getEffectMenuList(std::uint8_t type, std::uint8_t media,
                                                                std::uint8_t objectClass)
{
    // Collects the definitions that pass all three filters; 0 in a filter switches it off. The
    // pointers are borrowed, and those to aliases end with the next reloadAliases.
    std::vector<EffectMenuDefine*> list;
    auto passesType = [type](EffectMenuDefine& define, EffectBase* prototype) {
        const std::uint8_t own = define.getType();
        // Besides the plain type bytes there are two group codes. 200 takes inputs, controls,
        // object aliases and other effects whose prototype has a default input; 201 takes filters
        // and effect aliases. Another value has to match exactly, so 100 lists object aliases
        // alone.
        switch (type) {
        case 0:
            return true;
        case 200:
            return own == EffectType::Input || own == EffectType::Control || own == AliasType::Object ||
                   (prototype && prototype->getDefaultInput() != nullptr);
        case 201:
            return own == EffectType::Filter || own == AliasType::Effect;
        default:
            return own == type;
        }
    };
    auto passesKinds = [media, objectClass](EffectMenuDefine& define) {
        // The object class follows the same rule as the media byte: with media 1 and class 0, an
        // effect with media 3 is kept and one with media 2 is dropped.
        return passesMediaFilter(define.getMedia(), media) && passesMediaFilter(define.getObjectClass(), objectClass);
    };
    for (auto& [name, define] : effects_)
        if (passesType(*define, define->prototype.get()) && passesKinds(*define))
            list.push_back(define.get());
    for (auto& alias : aliases_) {
        // Aliases have no prototype, hence the null. The type is tested first and outside the try
        // block, so an alias of another type is not asked for its media or class, the calls that
        // can fail on a broken file.
        if (!passesType(*alias, nullptr))
            continue;
        // A broken alias file (no effect name, an effect that is not
        // registered) must not take the whole menu with it.
        try {
            if (passesKinds(*alias))
                list.push_back(alias.get());
        } catch (const std::exception& exception) {
            System::Log::warn("Effect::EffectService::getEffectMenuList", "alias skipped [%s]\n%s",
                              System::toUtf8String(alias->name).c_str(), exception.what());
        }
    }
    sortByOrder(list);
    return list;
}

// Returns each distinct label once, in the order in which the sorted definitions first use it:
// labels A, B, A and an empty one give A, B. The pointers lead into the definitions, so they show
// later label changes and end for aliases with reloadAliases.
std::vector<const std::wstring*> EffectService::getLabelList() const
{
    std::vector<Menu::MenuDefineBase*> all;
    for (const auto& [name, define] : effects_)
        all.push_back(define.get());
    for (const auto& alias : aliases_)
        all.push_back(alias.get());
    sortByOrder(all);
    std::vector<const std::wstring*> labels;
    for (const Menu::MenuDefineBase* define : all) {
        if (define->label.empty())
            continue;
        // Compares the texts, not the addresses, since each definition holds its own copy of the
        // label.
        const bool known = std::any_of(labels.begin(), labels.end(),
                                       [&](const std::wstring* label) { return *label == define->label; });
        if (!known)
            labels.push_back(&define->label);
    }
    return labels;
}

std::vector<MovementDefine*> EffectService::getMovementList(
    const std::function<void(std::vector<MovementDefine*>&)>& extend)
{
    // Lists the movements whose prototype asks to be shown; hidden ones can still be found by name
    // through findMovement.
    std::vector<MovementDefine*> list;
    for (auto& [name, define] : movements_)
        if (define->prototype->showInMenu)
            list.push_back(define.get());
    // Runs before the sort, so entries the caller adds take their place by order instead of
    // trailing at the end. They must not be null, because the comparison dereferences them.
    if (extend)
        extend(list);
    sortByOrder(list);
    return list;
}

bool EffectService::isInputFile(const std::wstring& path) const
{
    // For video and audio only the extension is looked up in the input service, without opening
    // the file. A file accepted here can therefore still get null from getInputEffectName, which
    // does open it.
    const std::wstring extension = lowerExtension(path);
    if (extension == L"txt" || Media::SvgDocument::canLoadFile(path) || Media::ModelBuffer::canLoadFile(path))
        return true;
    const Plugin::InputService* input = Plugin::InputService::current();
    return input && (input->hasVideoExtension(extension) || input->hasAudioExtension(extension));
}

const wchar_t* EffectService::getInputEffectName(const std::wstring& path) const
{
    // Tries text, vector graphics, model and media in that order, and the first kind that claims
    // the file decides. Null means that no input effect can take it.
    const std::wstring extension = lowerExtension(path);
    if (extension == L"txt")
        return L"テキスト";
    if (Media::SvgDocument::canLoadFile(path))
        return Media::SvgDocument::isLoadable(path) ? L"図形" : nullptr;
    if (Media::ModelBuffer::canLoadFile(path)) {
        try {
            // The model is loaded only to see whether that works, and the result is thrown away. A
            // load that throws counts as not loadable.
            return Media::ModelBuffer::loadFromFile(path, false) ? L"モデルファイル" : nullptr;
        } catch (const std::exception&) {
            return nullptr;
        }
    }
    // Media files are told apart by reading them: as video, else as audio.
    Plugin::InputService* input = Plugin::InputService::current();
    const std::shared_ptr<Plugin::InputFile> file = input ? input->getMediaFile(path) : nullptr;
    if (!file)
        return nullptr;
    if (file->hasVideo())
        return file->frameCount < 2 ? L"画像ファイル" : L"動画ファイル";
    return file->hasAudio() ? L"音声ファイル" : nullptr;
}

// Chooses the output that belongs to an input by its media byte. Camera and 0 have none and throw,
// and findEffect throws if the chosen output is not registered.
EffectDefine& EffectService::getOutputEffect(EffectMenuDefine& input)
{
    switch (input.getMedia()) {
    case EffectMedia::VideoAudio:
        return findEffect(L"映像再生");
    case EffectMedia::Video:
        // The frame buffer input is the exception among the video inputs: it is paired with the
        // basic output instead of the standard drawing. It is recognised by its name, so renaming
        // that effect means changing this text too.
        return findEffect(std::wstring(input.getName()) == L"フレームバッファ" ? L"基本出力" : L"標準描画");
    case EffectMedia::Audio:
        return findEffect(L"音声再生");
    default:
        throw System::makeException("Effect::EffectService::getOutputEffect", "invalid input effect type.", nullptr);
    }
}

void EffectService::setAliasLabel(const std::wstring& name, const std::wstring& label)
{
    // Stops at the first match, and object aliases are stored ahead of effect aliases, so when
    // both kinds share a name the object alias gets the label. An unknown name changes nothing.
    for (auto& alias : aliases_) {
        if (alias->name == name) {
            alias->label = label;
            return;
        }
    }
}

} // namespace Effect
