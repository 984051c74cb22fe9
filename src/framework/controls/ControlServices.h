// What the program's own controls (the hyperlink box, the tree, the preview combo box) need of
// the shell: the main window's pending interface refresh, the program's event sounds and a
// cursor shown at once. The defaults stand in until the shell installs the real services at
// start-up: no refresh, no sound, and the cursor from the application's cursor table.
#pragma once

class TControl;

class TControlServices {
public:
    virtual ~TControlServices() = default;
    // Runs the main window's refresh of command bars, panels and status texts when one is pending.
    virtual void UpdateUI() {}
    // Plays the sound of a program event (410: a combo-box list drops down).
    virtual void PlayEventSound(int event) {}
    // Gives the control the cursor of a cursor index and shows it now.
    virtual void SetCursorNow(TControl* control, int cursorIndex);
};
TControlServices& ControlServices();
void SetControlServices(TControlServices* services);  // nil restores the defaults

// The program's event sound of a dropping combo-box list.
inline constexpr int kComboDropSound = 410;
