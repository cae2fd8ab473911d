/*
 * Loads the face for this one call and returns its metrics.
 */
#include "platform/FontMetrics.h"

namespace Platform {

FontMetrics readFontMetrics(const FontFace& face)
{
    return FontCatalog::LoadedFace(face).designMetrics();
}

} // namespace Platform
