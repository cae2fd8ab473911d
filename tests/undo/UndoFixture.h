#pragma once

// The services an edit needs, made in start-up order (hub, undo, edit) over
// the editing-model tests' registry, with a host double that records player
// stops, and helpers that edit inside a scope the way the edit commands do.

#include "edit/EditService.h"
#include "edit/ModelTestEffects.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "effect/RecordingEffectHost.h"
#include "event/EventService.h"
#include "undo/UndoService.h"

#include <gtest/gtest.h>

#include <memory>

namespace UndoTest {

class UndoFixture : public ::testing::Test {
protected:
    Edit::Scene& scene() { return *edit.getCurrentScene(); }

    // A video object placed in its own scope, recorded as one undo step.
    std::shared_ptr<Edit::Object> createObject(std::int32_t layer, std::int32_t start, std::int32_t end)
    {
        Edit::UpdateSection scope(edit);
        scope.beginUndo();
        std::shared_ptr<Edit::Object> object = scene().createObjectByEffect(ModelTest::kVideoInput, layer, start, end);
        undo.pushObjectCreate(object);
        scope.updateLayer = true;
        scope.notifyObject = true;
        return object;
    }

    // Takes object off the timeline the way the delete command does.
    static void takeOff(Edit::Scene& scene, Edit::Object& object)
    {
        scene.getLayerSlot(object.layerIndex).removeNeeded = 1;
        object.layerIndex = -1;
    }

    void deleteObject(const std::shared_ptr<Edit::Object>& object)
    {
        Edit::UpdateSection scope(edit);
        scope.beginUndo();
        undo.pushObjectCreateDelete(object);
        takeOff(scene(), *object);
        scope.updateLayer = true;
    }

    ModelTest::QuietLog quiet;
    ModelTest::TestRegistry registry;
    EffectTest::RecordingEffectHost host;
    Event::EventService hub;
    Undo::UndoService undo;
    Edit::EditService edit;
};

} // namespace UndoTest
