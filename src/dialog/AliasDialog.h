#pragma once

// The dialog that asks for an alias's name (field "エイリアス名") and its
// label, chosen from the registry's labels, titled "エイリアスを作成 - " and
// the caller's caption. Callers' tests install a presenter that answers;
// without one, show runs the real dialog.

#include <functional>
#include <string>
#include <vector>

namespace Dialog {

class AliasDialog {
public:
    static constexpr const char* kNameField = "エイリアス名";
    static constexpr const wchar_t* kTitlePrefix = L"エイリアスを作成 - ";

    struct Answer {
        std::wstring name;
        std::wstring label;
    };
    // Shows the dialog titled caption with the labels to choose from; fills
    // answer and returns true for OK, false for Cancel.
    using Presenter =
        std::function<bool(const std::wstring& caption, const std::vector<std::wstring>& labels, Answer& answer)>;

    explicit AliasDialog(std::wstring caption) : caption_(std::move(caption)) {}

    const std::wstring& getCaption() const { return caption_; }
    // True for OK; answer then holds the name and the label.
    bool show(const std::vector<std::wstring>& labels, Answer& answer) const;

    // Installs the presenter for every later dialog; an empty one removes it.
    static void setPresenter(Presenter presenter);

private:
    std::wstring caption_;
};

} // namespace Dialog
