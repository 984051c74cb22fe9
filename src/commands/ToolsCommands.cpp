// The Tools commands: factory settings, installing, the mouse tool modes and the move to the
// next misspelling.
#include "commands/CommandPorts.h"
#include "commands/FileToolsInternal.h"
#include "model/Document.h"

namespace commands {

namespace {

using model::TDoc;

// The restart runs the program with default settings saved under the settings file's name;
// the arguments travel as a vector, so no name can add switches of its own.
void FactorySettings() {
    if (!Dialogs().FactorySettings())
        return;
    std::u16string name = Shell().SettingsFileNameSwitch();
    if (name.empty())
        name = u"Quillora.ini";
    const std::vector<std::u16string> arguments = {u"-dls", u"-sfn", name};
    Shell().SetRestartAfterExit(arguments);
    if (!Shell().CloseMainWindow())
        Shell().ClearRestartAfterExit();
}

// The Format Brush's character format and, when a selected range holds a paragraph end, the
// cursor paragraph's format.
void TakeFormatBrush(TDoc& document) {
    model::CharFormat chars;
    document.GetCharAttrsAt(document.cursor, chars);
    model::ParFormat paragraph = model::DefaultParFormat();
    bool holdsParagraphEnd = false;
    if (document.HasSelection())
        for (int i = 0; i < document.selection->Count(); ++i) {
            const model::DocRange range = document.selection->GetRange(i);
            holdsParagraphEnd = holdsParagraphEnd || range.end.paragraph > range.start.paragraph;
        }
    if (holdsParagraphEnd)
        document.GetFragmentParFormat(model::DocRange{document.cursor, document.cursor}, paragraph);
    Shell().SetFormatBrushFormats(chars, paragraph);
}

void SetMouseTool(TCommandManager& manager, CommandId id) {
    const int current = Shell().MouseMode();
    if (current == MouseMode::FormatBrush && (id == 704 || id == 705)) {
        model::CharFormat chars;
        model::ParFormat paragraph;
        if (Shell().FormatBrushFormats(chars, paragraph)) {
            chars[id == 704 ? model::CharSlot::BackColor : model::CharSlot::TextColor] = model::kMixed;
            Shell().SetFormatBrushFormats(chars, paragraph);
        }
        return;
    }
    int mode = id - 700;
    if (mode == current)
        mode = MouseMode::Normal;
    TDoc* document = manager.GetCommandTargetDoc();
    if (mode == MouseMode::FormatBrush && document)
        TakeFormatBrush(*document);
    if ((mode == MouseMode::Highlight || mode == MouseMode::FontColor) && document && document->HasSelection()) {
        Shell().SetMouseMode(MouseMode::Normal);
        document->operationKindOverride = mode == MouseMode::Highlight ? 11 : 12;
        manager.ExecuteCommand(mode == MouseMode::Highlight ? 12500 : 12520);
        Shell().SetMouseMode(MouseMode::Normal);
        return;
    }
    Shell().SetMouseMode(mode);
}

// The word list is closed through its own call; no key presses are simulated.
void NextMisspelling() {
    if (!Shell().RequestNextMisspelling())
        return;
    Shell().HidePowerType();
    Shell().RegisterSystemHotKeys(845);
}

}  // namespace

bool RunToolsCommand(const ExecutionFrame& frame) {
    const CommandId id = frame.id;
    if (id >= 700 && id <= 706)
        SetMouseTool(*frame.manager, id);
    else if (id == 647)
        FactorySettings();
    else if (id == 660)
        Shell().RunInstallDialog();
    else if (id == 845)
        NextMisspelling();
    else
        return false;
    Shell().RequestRefresh();
    return true;
}

}  // namespace commands
