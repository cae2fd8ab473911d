#pragma once

// The render service: the video worker, the audio worker and the movie
// player, made in this order and released in the reverse order (player,
// audio worker, video worker). The video worker renders frame requests,
// the audio worker the frames' sound; the player plays the current scene
// through both.
//
// One service exists at a time; while it does, current() reaches it.

#include "render/MoviePlayer.h"
#include "render/RenderAudioWorker.h"
#include "render/RenderVideoWorker.h"
#include "system/SingleInstance.h"

namespace Render {

class RenderService {
public:
    // Starts the workers; they keep the edit service (and the video worker
    // the Direct3D service) that exist now. Throws when a render service exists already.
    RenderService();
    ~RenderService();
    RenderService(const RenderService&) = delete;
    RenderService& operator=(const RenderService&) = delete;

    // The render service that exists now, or null.
    static RenderService* current();

    RenderVideoWorker& getVideoWorker() { return videoWorker_; }
    RenderAudioWorker& getAudioWorker() { return audioWorker_; }
    MoviePlayer& getPlayer() { return player_; }

    // Abandons what both workers render now of the kinds and every frame
    // of them they start until the matching endAbandonFrames with the same
    // kinds (holds nest): the project is being replaced (every kind), an
    // edit waits for frames it no longer wants, or a cancelled export ends
    // (its own). Any thread.
    void beginAbandonFrames(AbandonKinds kinds = AbandonKinds::all());
    void endAbandonFrames(AbandonKinds kinds = AbandonKinds::all());
    // The editor ends: every frame of both workers, now and later, is
    // abandoned, so no script keeps a worker from being joined.
    void abandonFramesForGood();

private:
    // Refuses a second one before anything else of it is made or read.
    ::System::SingleInstance<RenderService> singleInstance_{"Render::RenderService::RenderService",
                                                            "render service already exists"};
    RenderVideoWorker videoWorker_;
    RenderAudioWorker audioWorker_;
    MoviePlayer player_{videoWorker_, audioWorker_};
};

} // namespace Render
