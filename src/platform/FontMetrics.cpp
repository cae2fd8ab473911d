#include "platform/FontMetrics.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

namespace Platform {

FontMetrics readFontMetrics(const FontFace& face)
{
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        throw std::runtime_error("FT_Init_FreeType failed");
    std::unique_ptr<FT_LibraryRec_, FT_Error (*)(FT_Library)> libraryOwner(library, &FT_Done_FreeType);
    FT_Face ftFace = nullptr;
    if (FT_New_Face(library, face.filePath.c_str(), face.faceIndex, &ftFace) != 0)
        throw std::runtime_error("FT_New_Face failed: " + face.filePath);
    std::unique_ptr<FT_FaceRec_, FT_Error (*)(FT_Face)> faceOwner(ftFace, &FT_Done_Face);

    FontMetrics metrics;
    metrics.designUnitsPerEm = ftFace->units_per_EM;
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ftFace, FT_SFNT_OS2));
    const auto* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(ftFace, FT_SFNT_HHEA));
    const int hheaAscender = hhea ? hhea->Ascender : ftFace->ascender;
    const int hheaDescender = hhea ? hhea->Descender : ftFace->descender; // negative below the baseline
    const int hheaLineGap = hhea ? hhea->Line_Gap : 0;
    constexpr unsigned kUseTypoMetrics = 1u << 7;
    if (os2 && os2->version != 0xFFFF && (os2->fsSelection & kUseTypoMetrics) != 0) {
        metrics.ascent = os2->sTypoAscender;
        metrics.descent = -os2->sTypoDescender;
        metrics.lineGap = os2->sTypoLineGap;
    } else if (os2 && os2->version != 0xFFFF) {
        metrics.ascent = os2->usWinAscent;
        metrics.descent = os2->usWinDescent;
        metrics.lineGap = std::max(0, hheaAscender - hheaDescender + hheaLineGap - (metrics.ascent + metrics.descent));
    } else {
        metrics.ascent = hheaAscender;
        metrics.descent = -hheaDescender;
        metrics.lineGap = hheaLineGap;
    }
    if (os2 && os2->version != 0xFFFF) {
        metrics.strikethroughPosition = os2->yStrikeoutPosition;
        metrics.strikethroughThickness = os2->yStrikeoutSize;
    }
    return metrics;
}

} // namespace Platform
