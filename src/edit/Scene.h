#pragma once

// A scene of the project. So far it carries its identifier, name, frame
// size, frame rate (rate / scale frames per second), its objects by layer
// with each layer's hide flag, and its focus object; the timeline and the rest join it as the editing
// model grows.

#include "edit/Object.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Edit {

class Scene {
public:
    // Frame size and rate of a new scene.
    static constexpr std::int32_t kDefaultFrameWidth = 1920;
    static constexpr std::int32_t kDefaultFrameHeight = 1080;
    static constexpr std::int32_t kDefaultVideoRate = 30;
    static constexpr std::int32_t kDefaultVideoScale = 1;

    explicit Scene(std::int32_t id);

    std::int32_t getId() const { return id_; }
    std::int32_t getFrameWidth() const { return frameWidth_; }
    std::int32_t getFrameHeight() const { return frameHeight_; }
    void setFrameSize(std::int32_t width, std::int32_t height);

    const std::wstring& getName() const { return name_; }
    void setName(std::wstring name) { name_ = std::move(name); }

    // Frames per second = rate / scale.
    std::int32_t getVideoRate() const { return videoRate_; }
    std::int32_t getVideoScale() const { return videoScale_; }
    void setVideoRate(std::int32_t rate, std::int32_t scale);

    // Places object on its layer (object->layerIndex, from 0) and makes this
    // scene its holder. A layer slot keeps its objects ordered by start.
    void addObject(const std::shared_ptr<Object>& object);
    // The layer slots, index = layer; a slot may be empty.
    const std::vector<std::vector<std::shared_ptr<Object>>>& getLayers() const { return layers_; }
    // The objects of one layer, or an empty list beyond the last slot.
    const std::vector<std::shared_ptr<Object>>& getLayerObjects(std::int32_t layer) const;
    // The object of that layer whose [start, end] holds frame, or an empty
    // pointer.
    const std::shared_ptr<Object>& getObjectAt(std::int32_t layer, std::int32_t frame) const;

    // A hidden layer shows nothing in the render. Hiding a layer beyond the
    // last slot adds slots up to it; a negative layer is ignored.
    bool isLayerHidden(std::int32_t layer) const;
    void setLayerHidden(std::int32_t layer, bool hide);

    // The largest end frame of the objects, or -1 for an empty scene.
    std::int32_t getLastEndFrame() const;
    // The scene's total time in seconds: (last end frame + 1) x scale / rate.
    double getTotalSeconds() const;

    // The object the setting window shows; may be empty.
    const std::shared_ptr<Object>& getFocusObject() const { return focusObject_; }
    void setFocusObject(std::shared_ptr<Object> object) { focusObject_ = std::move(object); }

private:
    std::int32_t id_;
    std::wstring name_;
    std::int32_t frameWidth_ = kDefaultFrameWidth;
    std::int32_t frameHeight_ = kDefaultFrameHeight;
    std::int32_t videoRate_ = kDefaultVideoRate;
    std::int32_t videoScale_ = kDefaultVideoScale;
    std::vector<std::vector<std::shared_ptr<Object>>> layers_;
    // Per layer slot, 1 when hidden; may be shorter than layers_.
    std::vector<std::uint8_t> layerHide_;
    std::shared_ptr<Object> focusObject_;
};

} // namespace Edit
