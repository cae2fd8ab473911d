#pragma once

// Typed configuration values. An owner keeps its settings in ordinary member
// variables and binds each one to a key of one ini section with a parameter
// (Int, Float, String) made from its group. The group is read when the owner
// is built and written back when it is torn down (Binding). A missing or
// malformed key never fails: the variable takes the default beside the key.
//
//     int32_t maxLines = 0;
//     System::Config config{"Logger"};
//     System::Config::Int maxLinesParameter{config, "MaxViewLine", &maxLines, 200};
//     System::Config::Binding binding{config, mainIni};   // declared last

#include "system/IniFile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace System {

class Config {
public:
    // One configuration value: the key and the three operations on it.
    class Parameter {
    public:
        Parameter(const Parameter&) = delete;
        Parameter& operator=(const Parameter&) = delete;

        // Reads the variable from the value; may throw for bad text (the group
        // then resets the parameter).
        virtual void load(const IniFile::VALUE& value) = 0;
        // Replaces the value's text with the variable's text.
        virtual void save(IniFile::VALUE& value) = 0;
        // Sets the variable to the default.
        virtual void reset() = 0;

        const char* key;

    protected:
        // Appends the parameter to the group's list.
        Parameter(Config& group, const char* key);
        virtual ~Parameter() = default;
    };

    // The bound variable and its default, kept by value.
    template <typename T>
    class Value {
    public:
        Value(T* target, T defaultValue) : target(target), defaultValue(std::move(defaultValue)) {}
        T* target;
        T defaultValue;
    };

    // Base-10 integer; written as decimal digits with '-' before negatives.
    class Int : public Parameter, public Value<int32_t> {
    public:
        Int(Config& group, const char* key, int32_t* target, int32_t defaultValue);
        void load(const IniFile::VALUE& value) override;
        void save(IniFile::VALUE& value) override;
        void reset() override;
    };

    // Float read by the ini float rules; written like "%f" ("120.000000"),
    // without regard to the locale.
    class Float : public Parameter, public Value<float> {
    public:
        Float(Config& group, const char* key, float* target, float defaultValue);
        void load(const IniFile::VALUE& value) override;
        void save(IniFile::VALUE& value) override;
        void reset() override;
    };

    // Wide string stored as UTF-8; an empty text loads the empty string.
    class String : public Parameter, public Value<std::wstring> {
    public:
        String(Config& group, const char* key, std::wstring* target, std::wstring defaultValue);
        void load(const IniFile::VALUE& value) override;
        void save(IniFile::VALUE& value) override;
        void reset() override;
    };

    // Declared after the owner's parameters: loads the group when made and
    // saves it when destroyed. A null file does neither.
    //
    // Every binding to a file is known while it lives, so the groups of the
    // whole program can be put into their file at once (saveAll) before the
    // owners are torn down: the end of the run writes the settings first and
    // then releases what may take long to stop.
    class Binding {
    public:
        Binding(Config& group, IniFile* file);
        ~Binding();
        Binding(const Binding&) = delete;
        Binding& operator=(const Binding&) = delete;

        // Saves the group of every live binding to file, as the destructors
        // would: the one made last first, so where two groups write the same
        // key the one made first wins, as it does when they go in reverse
        // order of making. Nothing is written to disk here.
        static void saveAll(IniFile& file);

    private:
        Config& group_;
        IniFile* file_;
    };

    // section must outlive the group; null leaves the group unread and unwritten.
    explicit Config(const char* section) : section(section) {}
    Config(const Config&) = delete;
    Config& operator=(const Config&) = delete;

    // Reads every parameter from the group's section. A missing section or
    // key, or text that does not parse, resets the parameter. Creates
    // nothing in the file and logs nothing.
    static void load(Config& group, IniFile& file);
    // Writes every parameter into the group's section (created when missing).
    // Keys of the section that belong to no parameter stay. Nothing is
    // written to disk here.
    static void save(Config& group, IniFile& file);

    const char* section;
    std::vector<Parameter*> parameters; // in construction order, not owned
};

} // namespace System
