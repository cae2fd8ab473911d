#pragma once

#include <filesystem>

// Folders the test suites find their fixtures and the built programs in. They
// are fixed when the build is configured, but kept in one small object of their
// own instead of a definition on every test source: the compiler cache then
// shares the suites' objects (and their precompiled header) between checkouts
// in other folders, such as a fresh clone on the CI machine.
namespace TestSupport {

// The checkout's tests/ folder.
std::filesystem::path sourceDir();
// The build folder (the one holding bin/ and tests/).
std::filesystem::path buildDir();

} // namespace TestSupport
