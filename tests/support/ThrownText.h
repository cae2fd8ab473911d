#pragma once

#include <exception>
#include <functional>
#include <string>

namespace TestSupport {

// The text of the exception the action throws, or "(nothing thrown)".
inline std::string thrownText(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "(nothing thrown)";
}

} // namespace TestSupport
