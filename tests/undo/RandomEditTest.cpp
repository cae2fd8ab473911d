// Random edits, each followed by undoing every kept step and redoing them
// all: the project must come back exactly, compared as a full structural
// text of the project (scenes, layer settings, objects with their serials,
// sections, groups and every effect's saved section text).

#include "undo/UndoFixture.h"

#include "effect/EffectItemNumber.h"

#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace UndoTest {
namespace {

// The project as text. Once the project writer exists this is to become its
// saved text (byte for byte); until then it lists everything that writer
// saves, plus the serials, which show that undo brings back the very objects.
std::string describeProject(const Edit::Project& project)
{
    std::ostringstream out;
    std::map<const Edit::Group*, int> groups;
    for (const auto& scene : project.getSceneList()) {
        out << "[scene " << scene->getId() << "] last=" << scene->getLastEndFrame()
            << " used=" << scene->getLastUsedLayer() << "\n";
        const auto& layers = scene->getLayers();
        for (std::size_t index = 0; index < layers.size(); ++index) {
            const Edit::SceneLayer& slot = *layers[index];
            // Like the project file: empty slots with default settings are
            // not written (the model grows slots as edits reach them).
            if (slot.layer->hide || slot.layer->lock || !slot.layer->name.empty() || !slot.objectRanges.empty())
                out << " layer " << index << " hide=" << int(slot.layer->hide) << " lock=" << int(slot.layer->lock)
                    << " ranges=" << slot.objectRanges.size() << "\n";
            for (const auto& object : slot.objects) {
                out << "  object serial=" << object->serial << " layer=" << object->layerIndex << " " << object->start
                    << ".." << object->end << " sections=";
                for (std::int32_t offset : object->sectionOffsets)
                    out << offset << ",";
                int group = 0;
                if (object->group)
                    group = groups.emplace(object->group.get(), static_cast<int>(groups.size()) + 1).first->second;
                out << " group=" << group << " clip=" << int(object->clipping) << " camera=" << int(object->camera)
                    << "\n";
                for (const auto& effect : object->effects)
                    out << "   effect hide=" << effect->hide << "\n" << effect->makeIniSectionText();
            }
        }
    }
    return out.str();
}

class RandomEdits : public UndoFixture {
protected:
    using ObjectPointer = std::shared_ptr<Edit::Object>;

    std::vector<ObjectPointer> placedObjects()
    {
        std::vector<ObjectPointer> objects;
        for (const auto& slot : scene().getLayers())
            for (const auto& object : slot->objects)
                if (object->layerIndex >= 0)
                    objects.push_back(object);
        return objects;
    }

    // Whether start..end on layer is free of other objects than except.
    bool isFree(std::int32_t layer, std::int32_t start, std::int32_t end, const Edit::Object* except)
    {
        for (const auto& object : scene().getLayerObjects(layer))
            if (object.get() != except && object->layerIndex == layer && object->start <= end && start <= object->end)
                return false;
        return true;
    }

    std::int32_t pick(std::int32_t from, std::int32_t to) { return std::uniform_int_distribution(from, to)(random); }

    // One random edit in one scope, as the edit commands record them.
    void randomEdit()
    {
        const std::vector<ObjectPointer> objects = placedObjects();
        const int kind = objects.empty() ? 0 : pick(0, 6);
        Edit::UpdateSection scope(edit);
        scope.beginUndo();
        scope.updateLayer = true;
        scope.notifyObject = true;
        if (kind == 0) { // create
            const std::int32_t layer = pick(0, 5);
            const std::int32_t start = pick(0, 300);
            const std::int32_t end = start + pick(1, 40);
            if (!isFree(layer, start, end, nullptr))
                return;
            undo.pushObjectCreate(scene().createObjectByEffect(ModelTest::kVideoInput, layer, start, end));
            return;
        }
        const ObjectPointer object = objects[static_cast<std::size_t>(pick(0, static_cast<int>(objects.size()) - 1))];
        switch (kind) {
        case 1: { // move, maybe to another layer
            const std::int32_t layer = pick(0, 5);
            const std::int32_t start = pick(0, 300);
            const std::int32_t end = start + (object->end - object->start);
            if (!isFree(layer, start, end, object.get()))
                return;
            undo.pushObjectUpdate(object);
            object->start = start;
            object->end = end;
            scene().setObjectLayer(object, layer);
            scene().getLayerSlot(layer).sortNeeded = 1;
            return;
        }
        case 2: { // split in two
            if (object->end - object->start < 2)
                return;
            const std::int32_t frame = pick(object->start + 1, object->end);
            auto left = std::make_shared<Edit::Object>();
            auto right = std::make_shared<Edit::Object>();
            if (!object->split(frame, *left, *right, nullptr))
                return;
            const std::int32_t layer = object->layerIndex;
            undo.pushObjectCreateDelete(object);
            takeOff(scene(), *object);
            for (const auto& piece : {left, right}) {
                undo.pushObjectCreate(piece);
                scene().setObjectLayer(piece, layer);
            }
            return;
        }
        case 3: // delete
            undo.pushObjectCreateDelete(object);
            takeOff(scene(), *object);
            return;
        case 4: { // change an item value and maybe the disable flag
            const auto& effect = object->effects.front();
            undo.pushEffectUpdate(effect);
            auto& number = effect->items.front()->to<Effect::EffectItemNumber>();
            number.setValue(pick(0, 1000), 0);
            if (pick(0, 3) == 0)
                effect->disable = !effect->disable;
            return;
        }
        case 5: // add a section point
            if (object->end - object->start < 3)
                return;
            undo.pushObjectSection(object);
            object->addSection(pick(object->start + 1, object->end - 1), nullptr);
            scope.updateSection = true;
            return;
        default: { // group with another object, or leave the group
            const ObjectPointer other =
                objects[static_cast<std::size_t>(pick(0, static_cast<int>(objects.size()) - 1))];
            undo.pushObjectGroup(object);
            undo.pushObjectGroup(other);
            if (object->group) {
                object->leaveGroup();
            } else {
                auto group = std::make_shared<Edit::Group>();
                object->joinGroup(group);
                other->joinGroup(group);
            }
            return;
        }
        }
    }

    std::mt19937 random{20240611};
};

TEST_F(RandomEdits, UndoingAndRedoingEverythingRestoresTheProjectExactly)
{
    const int kEdits = 500;
    // snapshots[k]: the project after the k-th kept group (0: before any).
    std::vector<std::string> snapshots{describeProject(edit.getProject())};
    for (int step = 0; step < kEdits; ++step) {
        const std::size_t groupsBefore = scene().undoHistory.groups.size();
        const Undo::UndoGroup* newestBefore = groupsBefore ? &scene().undoHistory.groups.front() : nullptr;
        randomEdit();
        const std::string now = describeProject(edit.getProject());
        const bool committed =
            !scene().undoHistory.groups.empty() &&
            (&scene().undoHistory.groups.front() != newestBefore || scene().undoHistory.groups.size() != groupsBefore);
        if (committed)
            snapshots.push_back(now);
        else
            ASSERT_EQ(now, snapshots.back()) << "an edit that committed nothing changed the project, step " << step;

        const std::size_t kept = scene().undoHistory.groups.size();
        for (std::size_t i = 0; i < kept; ++i)
            undo.undo();
        ASSERT_EQ(describeProject(edit.getProject()), snapshots[snapshots.size() - 1 - kept])
            << "undo of everything, step " << step;
        for (std::size_t i = 0; i < kept; ++i)
            undo.redo();
        ASSERT_EQ(describeProject(edit.getProject()), now) << "redo of everything, step " << step;
    }
    EXPECT_GT(snapshots.size(), 300u);
}

} // namespace
} // namespace UndoTest
