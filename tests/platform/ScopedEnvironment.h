#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace PlatformTest {

// Sets an environment variable for the life of the object and puts the old
// value (or its absence) back afterwards, so one test's setting does not leak
// into the next test of the same process.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::string name, const std::string& value) : name_(std::move(name))
    {
        if (const char* old = std::getenv(name_.c_str()))
            old_ = old;
        ::setenv(name_.c_str(), value.c_str(), 1);
    }
    ~ScopedEnvironment()
    {
        if (old_)
            ::setenv(name_.c_str(), old_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

// Sets the variable only when the environment has not chosen a value itself
// (the headless defaults of the test run).
inline void setDefaultEnvironment(const char* name, const char* value)
{
    ::setenv(name, value, 0);
}

} // namespace PlatformTest
