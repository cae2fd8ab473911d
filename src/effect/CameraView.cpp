#include "effect/CameraView.h"

#include "system/IniFile.h"

#include <fmt/format.h>

#include <cmath>
#include <string_view>
#include <vector>

namespace Effect {

bool CameraView::isDefault() const
{
    return positionX == 0.0f && positionY == 0.0f && positionZ == kDefaultPositionZ && angleX == 0.0f &&
           angleY == 0.0f && angleZ == 0.0f;
}

std::string CameraView::toString() const
{
    if (isDefault())
        return {};
    return fmt::format("{:.6f},{:.6f},{:.6f},{:.6f},{:.6f},{:.6f}", positionX, positionY, positionZ, angleX, angleY,
                       angleZ);
}

void CameraView::fromString(const std::string& text)
{
    std::vector<std::string_view> parts;
    std::size_t begin = 0;
    while (true) {
        const std::size_t comma = text.find(',', begin);
        parts.emplace_back(
            std::string_view(text).substr(begin, comma == std::string::npos ? std::string::npos : comma - begin));
        if (comma == std::string::npos)
            break;
        begin = comma + 1;
    }
    if (parts.size() != 6)
        return;
    float* const fields[] = {&positionX, &positionY, &positionZ, &angleX, &angleY, &angleZ};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        float value = 0.0f;
        // An infinite or NaN component would poison every preview matrix.
        if (!System::IniFile::VALUE::parseFloat(parts[i], value) || !std::isfinite(value))
            return;
        *fields[i] = value;
    }
}

} // namespace Effect
