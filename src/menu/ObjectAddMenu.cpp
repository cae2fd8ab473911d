#include "menu/ObjectAddMenu.h"

#include "effect/registry/EffectMenuDefine.h"
#include "effect/registry/EffectService.h"
#include "window/BaseMenu.h"

#include <map>
#include <memory>

namespace Menu {

void createObjectAddMenu(Window::BaseMenu& menu, const std::wstring& text, std::uint8_t type, std::int32_t layer,
                         std::int32_t frame)
{
    Window::BaseMenu top(menu, text);
    Effect::EffectService* registry = Effect::EffectService::current();
    if (registry == nullptr)
        return;
    // Folders by their full label path, made on first use.
    std::map<std::wstring, std::unique_ptr<Window::BaseMenu>> folders;
    for (Effect::EffectMenuDefine* definition : registry->getEffectMenuList(type, 0, 0)) {
        if (definition->hide != 0)
            continue;
        Window::BaseMenu* parent = &top;
        std::wstring path;
        std::size_t begin = 0;
        const std::wstring& label = definition->label;
        while (begin < label.size()) {
            std::size_t end = label.find(L'\\', begin);
            if (end == std::wstring::npos)
                end = label.size();
            const std::wstring part = label.substr(begin, end - begin);
            begin = end + 1;
            if (part.empty())
                continue;
            path += L'\\' + part;
            std::unique_ptr<Window::BaseMenu>& folder = folders[path];
            if (!folder)
                folder = std::make_unique<Window::BaseMenu>(*parent, part);
            parent = folder.get();
        }
        parent->insertItem(definition->getDisplayName(),
                           [definition, layer, frame] { definition->createObject(layer, frame); });
    }
}

} // namespace Menu
