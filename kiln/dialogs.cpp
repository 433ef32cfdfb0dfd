// Every notice and question of Kiln: one system message box, caption "Kiln",
// "|" as the line break, at most 255 bytes of text.
#include "steps.h"

namespace {

const unsigned mbTaskModal = 0x2000;
const std::size_t textLimit = 255;

std::string asShown(std::string text)
{
    std::size_t zero = text.find('\0');
    if (zero != std::string::npos) text.resize(zero);
    if (text.size() > textLimit) text.resize(textLimit);
    return text;
}

}  // namespace

void showMessage(BuildState& state, Host& host, const std::string& text)
{
    std::string shown;
    for (char c : text) {
        if (c == '|') {
            shown += state.crLf;
        } else {
            shown += c;
        }
    }
    int answer = host.messageBox(asShown(shown), asShown(state.programName), state.dialogStyle | mbTaskModal);
    state.dialogAnswer = answer;
    state.dialogStyle = mbOk;
}

void notify(BuildState& state, Host& host, const std::string& text)
{
    showMessage(state, host, text);
}
