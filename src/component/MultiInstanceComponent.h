#pragma once

// The first base of a pane that start-up makes more than once (the explorer
// panes): what the pane base needs before it is built, derived from the
// pane's 0-based index i: the title "<name>:<i + 1>" and the configuration
// section "<section>:<i + 1>".

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <cstdint>
#include <string>

namespace Component {

class MultiInstanceComponent {
public:
    MultiInstanceComponent(const wchar_t* name, const char* section, std::int32_t index)
        : instanceIndex(index),
          instanceTitle(fmt::format(L"{}:{}", name, index + 1)),
          instanceSection(fmt::format("{}:{}", section, index + 1))
    {
    }

    std::int32_t instanceIndex;
    std::wstring instanceTitle;
    std::string instanceSection;
};

} // namespace Component
