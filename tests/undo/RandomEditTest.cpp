// Random edits, the edit commands among them, each followed by undoing
// every kept step and redoing them all: the saved project must come back
// byte for byte, and no two objects of one layer may ever overlap.

#include "undo/UndoFixture.h"

#include "edit/EditCommand.h"
#include "effect/EffectItemNumber.h"
#include "support/TempFolder.h"

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace UndoTest {
namespace {

// The project as the project file holds it.
std::string savedProject(Edit::Project& project, const TestSupport::TempFolder& folder)
{
    const auto path = folder.path() / "random.vop2";
    project.saveIniFile(path.wstring());
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class RandomEdits : public UndoFixture {
protected:
    RandomEdits()
    {
        registry.registry.registerEffect<ModelTest::MovieInput>();
        ModelTest::MovieEvents::reset();
        ModelTest::MovieEvents::tracks = 2;
    }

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

    // Makes the targets of a command: one or more selected objects, or the
    // focus object alone.
    void chooseTargets(const std::vector<ObjectPointer>& objects)
    {
        scene().selection.clear();
        const ObjectPointer object = objects[static_cast<std::size_t>(pick(0, static_cast<int>(objects.size()) - 1))];
        if (pick(0, 1) == 0) {
            scene().setFocusObject(object);
            return;
        }
        for (const auto& each : objects)
            if (each == object || pick(0, 3) == 0)
                scene().selection.pushSelectObject(each);
    }

    // Copies of a spread of layers land below the spread, so repeated
    // copies would soon reach the last layer; past this many layers the
    // test copies no more.
    static constexpr std::int32_t kCopyLayerLimit = 40;

    // One of the edit commands on random targets.
    void randomCommand(const std::vector<ObjectPointer>& objects)
    {
        chooseTargets(objects);
        const std::int32_t rangeStart = pick(0, 300);
        switch (pick(0, 9)) {
        case 0:
            Edit::EditCommand::deleteObject();
            return;
        case 1:
            Edit::EditCommand::splitObject(pick(0, 340));
            return;
        case 2:
            Edit::EditCommand::cutObject(pick(0, 1) == 0);
            return;
        case 3:
        case 4:
            scene().frameRangeStart = rangeStart;
            scene().frameRangeEnd = rangeStart + pick(0, 40);
            scene().cursorFrame = pick(0, 340);
            Edit::EditCommand::cutObject(pick(0, 1) == 0);
            scene().frameRangeStart = scene().frameRangeEnd = -1;
            return;
        case 5:
            scene().frameRangeStart = rangeStart;
            scene().frameRangeEnd = rangeStart + pick(0, 40);
            Edit::EditCommand::trimObject();
            scene().frameRangeStart = scene().frameRangeEnd = -1;
            return;
        case 6:
            if (scene().getLastUsedLayer() > kCopyLayerLimit)
                return;
            Edit::EditCommand::copyObject();
            Edit::EditCommand::pasteObject(pick(0, 6), pick(0, 300));
            return;
        case 7:
            if (scene().getLastUsedLayer() > kCopyLayerLimit)
                return;
            scene().cursorFrame = pick(0, 340);
            Edit::EditCommand::pasteObject();
            return;
        case 8:
            if (scene().getLastUsedLayer() > kCopyLayerLimit)
                return;
            Edit::EditCommand::duplicateObject();
            return;
        default:
            Edit::EditCommand::separateAudioObject();
            return;
        }
    }

    // One random edit in one scope, as the edit commands record them, or
    // one edit command.
    void randomEdit()
    {
        const std::vector<ObjectPointer> objects = placedObjects();
        if (!objects.empty() && pick(0, 2) == 0) {
            randomCommand(objects);
            return;
        }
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
            const wchar_t* name = pick(0, 3) == 0 ? ModelTest::kMovieInput : ModelTest::kVideoInput;
            undo.pushObjectCreate(scene().createObjectByEffect(name, layer, start, end));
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

    // Whether two objects of one layer share a frame.
    std::string findOverlap()
    {
        for (const auto& slot : scene().getLayers()) {
            std::vector<ObjectPointer> placed;
            for (const auto& object : slot->objects)
                if (object->layerIndex >= 0)
                    placed.push_back(object);
            std::sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a->start < b->start; });
            for (std::size_t i = 1; i < placed.size(); ++i)
                if (placed[i]->start <= placed[i - 1]->end)
                    return "layer " + std::to_string(placed[i]->layerIndex) + ": " +
                           std::to_string(placed[i - 1]->start) + ".." + std::to_string(placed[i - 1]->end) + " and " +
                           std::to_string(placed[i]->start) + ".." + std::to_string(placed[i]->end);
        }
        return {};
    }

    // The saved project with the view state that undo does not keep (the
    // focus object and the cursor, which the test and the commands move)
    // set aside while saving.
    std::string saved()
    {
        const ObjectPointer focus = scene().getFocusObject();
        const std::int32_t cursor = scene().cursorFrame;
        scene().setFocusObject(nullptr);
        scene().cursorFrame = 0;
        std::string bytes = savedProject(edit.getProject(), folder);
        scene().setFocusObject(focus);
        scene().cursorFrame = cursor;
        return bytes;
    }

    TestSupport::TempFolder folder{TestSupport::TempFolder::memoryBase()};
    std::mt19937 random{20240611};
};

TEST_F(RandomEdits, UndoingAndRedoingEverythingRestoresTheProjectExactly)
{
    const int kEdits = 500;
    // snapshots[k]: the project after the k-th kept group (0: before any).
    std::vector<std::string> snapshots{saved()};
    for (int step = 0; step < kEdits; ++step) {
        const std::size_t groupsBefore = scene().undoHistory.groups.size();
        const Undo::UndoGroup* newestBefore = groupsBefore ? &scene().undoHistory.groups.front() : nullptr;
        randomEdit();
        ASSERT_EQ(findOverlap(), "") << "step " << step;
        const std::string now = saved();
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
        ASSERT_EQ(saved(), snapshots[snapshots.size() - 1 - kept]) << "undo of everything, step " << step;
        for (std::size_t i = 0; i < kept; ++i)
            undo.redo();
        ASSERT_EQ(saved(), now) << "redo of everything, step " << step;
    }
    EXPECT_GT(snapshots.size(), 300u);
}

} // namespace
} // namespace UndoTest
