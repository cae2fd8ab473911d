#include "system/Config.h"

#include "system/StringHelper.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <mutex>
#include <vector>

namespace System {

Config::Parameter::Parameter(Config& group, const char* key) : key(key)
{
    group.parameters.push_back(this);
}

// ---- Int -----------------------------------------------------------------------

Config::Int::Int(Config& group, const char* key, int32_t* target, int32_t defaultValue)
    : Parameter(group, key), Value<int32_t>(target, defaultValue)
{
}

void Config::Int::load(const IniFile::VALUE& value)
{
    int32_t parsed = 0;
    *target = IniFile::VALUE::parseInt(value.text, parsed) ? parsed : defaultValue;
}

void Config::Int::save(IniFile::VALUE& value)
{
    value.text = fmt::format("{}", *target);
}

void Config::Int::reset()
{
    *target = defaultValue;
}

// ---- Float ---------------------------------------------------------------------

Config::Float::Float(Config& group, const char* key, float* target, float defaultValue)
    : Parameter(group, key), Value<float>(target, defaultValue)
{
}

void Config::Float::load(const IniFile::VALUE& value)
{
    float parsed = 0.0f;
    *target = IniFile::VALUE::parseFloat(value.text, parsed) ? parsed : defaultValue;
}

void Config::Float::save(IniFile::VALUE& value)
{
    // "%f" of the value widened to double: six decimals, "120.000000".
    value.text = fmt::format("{:f}", static_cast<double>(*target));
}

void Config::Float::reset()
{
    *target = defaultValue;
}

// ---- String --------------------------------------------------------------------

Config::String::String(Config& group, const char* key, std::wstring* target, std::wstring defaultValue)
    : Parameter(group, key), Value<std::wstring>(target, std::move(defaultValue))
{
}

void Config::String::load(const IniFile::VALUE& value)
{
    *target = toWideString(std::string_view(value.text));
}

void Config::String::save(IniFile::VALUE& value)
{
    value.text = toUtf8String(std::wstring_view(*target));
}

void Config::String::reset()
{
    *target = defaultValue;
}

// ---- Binding -------------------------------------------------------------------

namespace {

// The live bindings to a file, in the order they were made. Owners are made
// and torn down on the main thread, but the list is guarded all the same: a
// binding may go on another thread while the main thread saves them all.
struct BindingList {
    std::mutex mutex;
    std::vector<Config::Binding*> bindings;
};

// Never destroyed: a binding may go while the program's statics are torn
// down.
BindingList& liveBindings()
{
    static BindingList* const list = new BindingList;
    return *list;
}

} // namespace

Config::Binding::Binding(Config& group, IniFile* file) : group_(group), file_(file)
{
    if (!file_)
        return;
    load(group_, *file_);
    BindingList& list = liveBindings();
    std::lock_guard lock(list.mutex);
    list.bindings.push_back(this);
}

Config::Binding::~Binding()
{
    if (!file_)
        return;
    {
        // Out of the list before the save, so saveAll never reaches a
        // binding whose owner is going.
        BindingList& list = liveBindings();
        std::lock_guard lock(list.mutex);
        list.bindings.erase(std::remove(list.bindings.begin(), list.bindings.end(), this), list.bindings.end());
    }
    try {
        save(group_, *file_);
    } catch (const std::exception&) {
        // Only an allocation can fail here; the values of the last load stay.
    }
}

void Config::Binding::saveAll(IniFile& file)
{
    BindingList& list = liveBindings();
    std::lock_guard lock(list.mutex);
    for (auto binding = list.bindings.rbegin(); binding != list.bindings.rend(); ++binding) {
        if ((*binding)->file_ == &file)
            save((*binding)->group_, file);
    }
}

// ---- Config --------------------------------------------------------------------

void Config::load(Config& group, IniFile& file)
{
    if (group.section == nullptr)
        return;
    const IniFile::SectionRef section = file.getSection(group.section);
    if (!section.exists()) {
        for (Parameter* parameter : group.parameters)
            parameter->reset();
        return;
    }
    for (Parameter* parameter : group.parameters) {
        auto found = section.getKeys().find(parameter->key);
        if (found == section.getKeys().end()) {
            parameter->reset();
            continue;
        }
        try {
            parameter->load(found->second);
        } catch (const std::exception&) {
            parameter->reset();
        }
    }
}

void Config::save(Config& group, IniFile& file)
{
    if (group.section == nullptr)
        return;
    for (Parameter* parameter : group.parameters)
        parameter->save(file.getValueRef(group.section, parameter->key));
}

} // namespace System
