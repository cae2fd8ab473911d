#pragma once

// The effect registry: every built-in effect and movement, alias, script and
// filter plug-in by its untranslated display name, creatable by name. So far
// the registry stands in the start-up order, after the cache service and
// before the undo service, and holds no definitions yet; the definitions
// follow with the effects.
//
// One registry exists at a time; while it does, current() reaches it.

namespace Effect {

class EffectService {
public:
    // Builds the registry. Throws when a registry exists already.
    EffectService();
    ~EffectService();
    EffectService(const EffectService&) = delete;
    EffectService& operator=(const EffectService&) = delete;

    // The registry that exists now, or null.
    static EffectService* current();
};

} // namespace Effect
