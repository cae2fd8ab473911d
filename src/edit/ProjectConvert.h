#pragma once

// Imports legacy object files ("sko"): ini text in code page 932 with a
// "skorva" header (size, rates), object sections "0", "1", ... (layer, start
// and end counted from 1, group, chain, camera, overlay) and effect sections
// "<object>.<index>" whose legacy names and track values are converted here
// to the registry's names and the number items' text form. Chained objects
// that continue one another on one layer become one object with section
// points.
//
// The tables that map legacy script numbers and movement numbers to the
// registered names are the "OldScript.*" sections of "effect.conf".

#include "edit/GroupNumberMap.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "system/IniFile.h"

#include <string>

namespace Edit {

class ProjectConvert {
public:
    // Fills the empty scene from the file at path (variables expanded):
    // name, size, rates and objects. No "skorva" section (also for a file
    // that cannot be read) throws "skorva section not found"; a missing
    // header key throws "ini file parameter undefined.", a size or rate of 0
    // or below "ini file parameter invalid.". An object section that fails
    // is taken off the timeline again and the rest are read; at the end the
    // deferred error "一部のオブジェクトの読み込みに失敗しました" is posted.
    static void loadSceneFromSko(Scene& scene, const std::wstring& path);

    // The registry name of an effect section: "_name", or for the three
    // legacy script containers the script's "name", or when that is empty
    // the name "OldScript.<container>" gives the script number "type" (empty
    // when the table has none, so the lookup after it fails).
    static std::wstring convertSkoEffectName(const System::IniFile::SectionRef& section);

    // "start,end,movement[@script][,parameter]" to the number item's text
    // form "start,end,name,flags[|parameter]"; fewer than three fields pass
    // unchanged. A movement number without digits throws "invalid stoi
    // argument", one past 32 bits "stoi argument out of range".
    static std::string convertSkoTrackValue(const std::string& text);

    // Joins next into previous when both are on one layer and next starts
    // right after previous ends: previous ends where next ends, gains a
    // section point at next's start holding its own old end values, and its
    // new end values are next's end values (the default for items without a
    // partner). False, changing nothing, otherwise.
    static bool mergeChainObject(Object& next, Object& previous);

    // The scene name a file path gives: the file name without its last
    // extension, line breaks made spaces.
    static std::wstring sceneNameFromPath(const std::wstring& path);
};

} // namespace Edit
