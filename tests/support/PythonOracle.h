#pragma once

// Runs a Python script nobody here wrote the shaders for, as an independent
// transcription of a formula: Debian's /usr/bin/python3 with numpy (the
// python3 first on PATH may lack it). Numbers go in on standard input and
// come back on standard output as text, locale-free.

#include "support/TempFolder.h"

#include <fmt/format.h>

#include <charconv>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace TestSupport {

// The numbers separated by white space, in the shortest text that reads back
// as the same float.
inline std::string floatText(const std::vector<float>& values)
{
    std::string text;
    for (float value : values)
        text += fmt::format("{} ", value);
    return text;
}

inline std::vector<float> parseFloats(const std::string& text)
{
    std::vector<float> values;
    const char* at = text.data();
    const char* end = text.data() + text.size();
    while (at < end) {
        while (at < end && (*at == ' ' || *at == '\n' || *at == '\r' || *at == '\t'))
            ++at;
        if (at == end)
            break;
        float value = 0;
        auto [next, error] = std::from_chars(at, end, value);
        if (error != std::errc())
            throw std::runtime_error("unreadable number in the oracle's output: " + std::string(at, end));
        values.push_back(value);
        at = next;
    }
    return values;
}

// Runs the script with input on standard input; returns its standard output.
// Throws when the interpreter cannot run or the script fails.
inline std::string runPython(const std::string& script, const std::string& input)
{
    TempFolder folder;
    const auto scriptPath = folder.write("oracle.py", script);
    const auto inputPath = folder.write("input.txt", input);
    const std::string command =
        fmt::format("/usr/bin/python3 '{}' < '{}' 2>&1", scriptPath.string(), inputPath.string());
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), &::pclose);
    if (!pipe)
        throw std::runtime_error("cannot start /usr/bin/python3");
    std::string output;
    char chunk[4096];
    while (std::size_t count = std::fread(chunk, 1, sizeof chunk, pipe.get()))
        output.append(chunk, count);
    const int status = ::pclose(pipe.release());
    if (status != 0)
        throw std::runtime_error("the oracle failed:\n" + output);
    return output;
}

} // namespace TestSupport
