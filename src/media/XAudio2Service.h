#pragma once

// The audio output: the audio device and the voice that plays the preview's
// sound. It is made empty; the device is opened when playback first needs it.
// So far the service only takes its place among the services; the device and
// the voice follow with audio playback.
//
// One service exists at a time; while it does, current() reaches it.

namespace Media {

class XAudio2Service {
public:
    // Throws when an audio output service exists already.
    XAudio2Service();
    ~XAudio2Service();
    XAudio2Service(const XAudio2Service&) = delete;
    XAudio2Service& operator=(const XAudio2Service&) = delete;

    // The audio output service that exists now, or null.
    static XAudio2Service* current();
};

} // namespace Media
