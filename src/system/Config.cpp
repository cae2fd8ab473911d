#include "system/Config.h"

#include "system/StringHelper.h"

#include <fmt/format.h>

#include <exception>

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

Config::Binding::Binding(Config& group, IniFile* file) : group_(group), file_(file)
{
    if (file_)
        load(group_, *file_);
}

Config::Binding::~Binding()
{
    if (!file_)
        return;
    try {
        save(group_, *file_);
    } catch (const std::exception&) {
        // Only an allocation can fail here; the values of the last load stay.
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
