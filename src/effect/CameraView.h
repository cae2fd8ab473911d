#pragma once

// The edit camera of a scene's preview: where the free camera stands and how
// it is turned. Six components are saved with the scene, in field order;
// angles are in degrees.

#include <string>

namespace Effect {

class CameraView {
public:
    static constexpr float kDefaultPositionZ = -1024.0f;

    float positionX = 0.0f;
    float positionY = 0.0f;
    float positionZ = kDefaultPositionZ;
    float angleX = 0.0f;
    float angleY = 0.0f;
    float angleZ = 0.0f;

    bool isDefault() const;
    // Empty while every component is at its default, else the six
    // components in field order, each "%f", joined by ",".
    std::string toString() const;
    // Splits text at ","; only exactly six parts are taken, each converted
    // as a float from the left. A part that does not convert ends the
    // conversion (as does an infinite or NaN one), and the components stored
    // before it stay. Any other count
    // leaves the view unchanged.
    void fromString(const std::string& text);
};

} // namespace Effect
