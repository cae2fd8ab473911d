/*
 * Holds the process-wide pointer to the installed figure set in an atomic, without owning the set.
 */
#include "effect/FigureSet.h"

#include <atomic>

namespace Effect {

const wchar_t* const FigureSet::kFigureFileFilter = L"SvgFile (*.svg)\0*.svg\0";

namespace {
std::atomic<FigureSet*> installedSet{nullptr};
}

FigureSet* FigureSet::current()
{
    return installedSet.load();
}

void FigureSet::install(FigureSet* set)
{
    installedSet.store(set);
}

EffectItemSelect::SharedList& FigureSet::names()
{
    static EffectItemSelect::SharedList empty;
    // Read once, so the null test and the call use the same pointer even if install runs in
    // between.
    FigureSet* set = current();
    return set ? set->getNameList() : empty;
}

} // namespace Effect
