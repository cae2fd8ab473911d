/*
 * Turns two macros set by the build into paths.
 */
#include "support/TestPaths.h"

namespace TestSupport {

std::filesystem::path sourceDir() { return VOMIRA_TEST_SOURCE_DIR; }

std::filesystem::path buildDir() { return VOMIRA_BUILD_DIR; }

} // namespace TestSupport
