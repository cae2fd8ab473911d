/*
 * Holds the one installed host in an atomic pointer, null until install stores one.
 */
#include "effect/EffectHost.h"

#include <atomic>

namespace Effect {

namespace {
std::atomic<EffectHost*> installedHost{nullptr};
}

EffectHost* EffectHost::current()
{
    return installedHost.load();
}

void EffectHost::install(EffectHost* host)
{
    installedHost.store(host);
}

} // namespace Effect
