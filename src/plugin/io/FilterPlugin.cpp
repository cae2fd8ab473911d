/*
 * Loads a filter plug-in's library, copies its table and derives the name, label, information,
 * effect type and media from the copy. The constructor loads the module first, then fetches the
 * table and hands it to initializeFilterPlugin, which refuses a table lacking required parts. The
 * two free readers copy texts out of the plug-in's memory inside the fault guard and convert them
 * afterwards, outside it.
 */
#include "plugin/io/FilterPlugin.h"

#include "plugin/io/GuardedCall.h"
#include "system/Exception.h"
#include "system/StringHelper.h"

#include <cstring>

namespace Plugin {

namespace {

constexpr const char* kFilterLoadPlace = "Plugin::FilterPlugin::FilterPlugin";
constexpr const char* kFilterInitializePlace = "Plugin::FilterPlugin::initializeFilterPlugin";

[[noreturn]] void throwNullField(const char* field, const char* place)
{
    throw System::makeException(place, "invalid plugin table", (std::string(field) + " is null").c_str());
}

} // namespace

std::wstring readPluginText(const char16_t* text, const char* field, const char* place, const std::wstring& pluginName)
{
    if (text == nullptr)
        throwNullField(field, place);
    const std::u16string copy = guardedCall([text] { return std::u16string(text); }, "memcpy", place, &pluginName);
    return System::fromUtf16String(copy);
}

std::wstring readPluginFilter(const char16_t* filter, const char* field, const char* place,
                              const std::wstring& pluginName)
{
    if (filter == nullptr)
        throwNullField(field, place);
    const std::u16string copy = guardedCall(
        [filter] {
            // Up to and including the empty text that ends the list.
            const char16_t* end = filter;
            // Each round skips one text and its NUL, so the loop stops on the NUL of the empty
            // text. For "a\0*.a\0\0" end stops at index 6 and 7 characters are copied; an empty
            // list gives a single NUL.
            while (*end != u'\0') {
                while (*end != u'\0')
                    ++end;
                ++end;
            }
            return std::u16string(filter, static_cast<std::size_t>(end - filter + 1));
        },
        "memcpy", place, &pluginName);
    return System::fromUtf16String(copy);
}

FilterPlugin::FilterPlugin(const std::wstring& path)
{
    module_.load(path, kFilterLoadPlace);
    const void* table =
        module_.fetchTable("GetFilterPluginTable", "(FILTER_PLUGIN_TABLE* (*)())proc", kFilterLoadPlace);
    // If this throws, the destructor of FilterPlugin does not run, but module_ is already built
    // and its own destructor does.
    initializeFilterPlugin(static_cast<const FILTER_PLUGIN_TABLE*>(table));
}

FilterPlugin::~FilterPlugin() = default;

void FilterPlugin::initializeFilterPlugin(const FILTER_PLUGIN_TABLE* source)
{
    // The table's own name cannot be read before the table is known to be
    // readable, so the copy names the plug-in by its path.
    const std::wstring& path = module_.getPath();
    guardedCall([this, source] { std::memcpy(&table_, source, sizeof table_); }, "memcpy", kFilterInitializePlace,
                &path);

    name_ = readPluginText(table_.name, "FILTER_PLUGIN_TABLE.name", kFilterInitializePlace, path);
    information_ = readPluginText(table_.information, "FILTER_PLUGIN_TABLE.information", kFilterInitializePlace, path);
    if (table_.label != nullptr)
        label_ = readPluginText(table_.label, "FILTER_PLUGIN_TABLE.label", kFilterInitializePlace, path);
    // FilterPluginEffect indexes this list without testing the list pointer itself, so null must
    // be refused here.
    if (table_.items == nullptr)
        throwNullField("FILTER_PLUGIN_TABLE.items", kFilterInitializePlace);

    effectType_ = (table_.flag & FILTER_PLUGIN_FLAG_INPUT) != 0 ? 1 : 3;
    const bool video = (table_.flag & FILTER_PLUGIN_FLAG_VIDEO) != 0;
    const bool audio = (table_.flag & FILTER_PLUGIN_FLAG_AUDIO) != 0;
    if (!video && !audio)
        throw System::makeException(kFilterInitializePlace, "invalid filter plugin flag", nullptr);
    // At least one flag is set by now, so the last case can only be audio alone.
    media_ = video && audio ? 3 : (video ? 1 : 2);
}

} // namespace Plugin
