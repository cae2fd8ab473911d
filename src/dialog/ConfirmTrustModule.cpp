#include "dialog/ConfirmTrustModule.h"

#include "platform/MessageBox.h"
#include "system/StringHelper.h"

namespace Dialog {

bool ConfirmTrustModule::show(const std::wstring& title, const std::wstring& moduleText)
{
    Platform::MessageBox::Request request;
    request.title = System::toUtf8String(title);
    request.text = std::string(kHeading) + "\n\n" + System::toUtf8String(moduleText) + "\n\n" + kRisk + "\n" + kAdvice +
                   "\n" + kDeleteHint;
    request.style = Platform::MessageBox::kYesNo | Platform::MessageBox::kIconWarning;
    request.yesText = kTrustButton;
    request.noText = kDeclineButton;
    return Platform::MessageBox::show(request) == Platform::MessageBox::kAnswerYes;
}

} // namespace Dialog
