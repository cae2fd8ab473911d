#pragma once

// Scene source keys. A scene used as a source stands where a file path would
// stand in the image and audio caches, written as "*" followed by the scene's
// identifier in decimal ("*3"). Callers test the leading "*" themselves.

#include <string_view>

namespace Edit {
class Scene;
}

namespace Cache {

// Skips the first character and reads the rest as a decimal integer (an
// optional sign, then digits up to the first non-digit). Returns null for 0
// (also when no digit follows), for a number out of the 32-bit range, when no
// edit service exists, or when the open project has no such scene. Otherwise
// returns the project's scene without taking a share of it: the project keeps
// it alive. Takes no lock; the caller holds the edit lock as needed.
Edit::Scene* findSceneByKey(std::wstring_view key);

} // namespace Cache
