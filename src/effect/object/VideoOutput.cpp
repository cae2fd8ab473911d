/*
 * Builds a video-media BasicOutput under kName and makes further instances through create.
 */
#include "effect/object/VideoOutput.h"

namespace Effect {

VideoOutput::VideoOutput() : BasicOutput(kName, EffectMedia::Video) {}

VideoOutput::~VideoOutput() = default;

std::shared_ptr<EffectBase> VideoOutput::create()
{
    return std::make_shared<VideoOutput>();
}

} // namespace Effect
