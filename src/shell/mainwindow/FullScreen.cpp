// Full-screen mode of the main window: entering and leaving, the window's bounds while in it.
#include "shell/mainwindow/FullScreen.h"

#include <algorithm>
#include <vector>

#include "docwindow/ActiveDocument.h"
#include "docwindow/DocForm.h"
#include "framework/App.h"
#include "framework/Menus.h"
#include "model/Document.h"
#include "shell/documents/DocDisp.h"
#include "shell/settings/Options.h"
#include "shell/mainwindow/MainForm.h"

namespace {

model::TDoc* OpenDocumentBySerial(std::uint32_t serial) {
    return serial && DocDispatcherExists() ? DocDispatcher().FindDocumentById(serial) : nullptr;
}

}  // namespace

bool TMainForm::ElementShown(std::int32_t element) const {
    return full_screen::Keeps(fullScreen_, Options().FSGUI, element);
}

bool TMainForm::FullScreenMinMax(MINMAXINFO& info) const {
    if (!fullScreen_ || !HasWindow())
        return false;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoW(MonitorFromWindow(Handle(), MONITOR_DEFAULTTONEAREST), &monitor))
        return false;
    const RECT bounds = full_screen::Bounds(monitor.rcMonitor, monitor.rcWork, Options().FSGUI);
    info.ptMaxPosition = {bounds.left, bounds.top};
    info.ptMaxSize = {bounds.right - bounds.left, bounds.bottom - bounds.top};
    info.ptMaxTrackSize.x = std::max<LONG>(info.ptMaxTrackSize.x, info.ptMaxSize.x);
    info.ptMaxTrackSize.y = std::max<LONG>(info.ptMaxTrackSize.y, info.ptMaxSize.y);
    return true;
}

bool TMainForm::ToggleFullScreen() {
    if (!HasWindow())
        return false;
    if (!fullScreenStore_)
        fullScreenStore_ = std::make_unique<full_screen::Store>();
    full_screen::Store& store = *fullScreenStore_;
    const bool entering = !fullScreen_;
    const std::vector<model::TDoc*> documents =
        DocDispatcherExists() ? DocDispatcher().Documents() : std::vector<model::TDoc*>{};
    model::TDoc* active = DocDispatcherExists() ? ActiveDocument() : nullptr;
    if (active && std::find(documents.begin(), documents.end(), active) == documents.end())
        active = nullptr;
    const HWND window = Handle();

    if (entering) {
        // View Side by Side ends for the change and comes back with the pair afterwards.
        store.sideBySide[0] = store.sideBySide[1] = 0;
        if (DocDispatcherExists() && (DocDispatcher().flags & DispatcherFlag::SideBySide)) {
            model::TDoc* first = DocDispatcher().SideBySideFirst();
            model::TDoc* second = DocDispatcher().SideBySideSecond();
            if (first && second) {
                store.sideBySide[0] = first->serialNumber;
                store.sideBySide[1] = second->serialNumber;
            }
            DocDispatcher().SideBySide(nullptr, nullptr);
        }
        store.documents.clear();
        for (model::TDoc* document : documents)
            if (docwindow::TDocForm* form = docwindow::DocFormOf(*document); form && form->HasWindow()) {
                full_screen::Store::Placement kept;
                kept.serial = document->serialNumber;
                kept.placement.length = sizeof kept.placement;
                if (GetWindowPlacement(form->Handle(), &kept.placement))
                    store.documents.push_back(kept);
            }
        store.placement = {};
        store.placement.length = sizeof store.placement;
        GetWindowPlacement(window, &store.placement);
        fullScreen_ = true;
        // Frameless and maximised: the maximised bounds are the monitor's (see FullScreenMinMax).
        ShowWindow(window, SW_SHOWNORMAL);
        SetWindowState(wsNormal);
        store.style = GetWindowLongPtrW(window, GWL_STYLE);
        SetWindowLongPtrW(window, GWL_STYLE, store.style & ~static_cast<LONG_PTR>(WS_CAPTION | WS_THICKFRAME));
        store.menuRemoved = MainMenu && Menu && !(Options().FSGUI & full_screen::kMenu);
        if (store.menuRemoved)
            SetMenu(nullptr);
        SetWindowPos(window, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        ShowWindow(window, SW_SHOWMAXIMIZED);
        SetWindowState(wsMaximized);
        if (store.sideBySide[0]) {
            model::TDoc* first = OpenDocumentBySerial(store.sideBySide[0]);
            model::TDoc* second = OpenDocumentBySerial(store.sideBySide[1]);
            if (first && second)
                DocDispatcher().SideBySide(first, second);
        } else if (active) {
            if (docwindow::TDocForm* form = docwindow::DocFormOf(*active))
                form->SetWindowState(wsMaximized);
        }
    } else {
        fullScreen_ = false;
        ShowWindow(window, SW_SHOWNORMAL);
        SetWindowState(wsNormal);
        SetWindowLongPtrW(window, GWL_STYLE, (GetWindowLongPtrW(window, GWL_STYLE) & static_cast<LONG_PTR>(WS_VISIBLE)) |
                                                 (store.style & ~static_cast<LONG_PTR>(WS_VISIBLE | WS_MAXIMIZE | WS_MINIMIZE)));
        if (store.menuRemoved && MainMenu)
            SetMenu(MainMenu);
        store.menuRemoved = false;
        SetWindowPos(window, nullptr, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        if (store.placement.length == sizeof store.placement) {
            WINDOWPLACEMENT placement = store.placement;
            if (placement.showCmd == SW_SHOWMINIMIZED || placement.showCmd == SW_MINIMIZE)
                placement.showCmd = SW_SHOWNORMAL;
            SetWindowPlacement(window, &placement);
            SetWindowState(placement.showCmd == SW_SHOWMAXIMIZED ? wsMaximized : wsNormal);
        }
        // The document windows still open go back where they were; a window closed meanwhile
        // has nothing to put back.
        for (const full_screen::Store::Placement& kept : store.documents)
            if (model::TDoc* document = OpenDocumentBySerial(kept.serial))
                if (docwindow::TDocForm* form = docwindow::DocFormOf(*document); form && form->HasWindow()) {
                    SetWindowPlacement(form->Handle(), &kept.placement);
                    form->SetWindowState(kept.placement.showCmd == SW_SHOWMAXIMIZED ? wsMaximized
                                         : kept.placement.showCmd == SW_SHOWMINIMIZED ? wsMinimized
                                                                                       : wsNormal);
                }
        model::TDoc* first = OpenDocumentBySerial(store.sideBySide[0]);
        model::TDoc* second = OpenDocumentBySerial(store.sideBySide[1]);
        if (first && second)
            DocDispatcher().SideBySide(first, second);
        else if (active)
            DocDispatcher().Activate(*active, true);
    }

    // The bars follow: the toolbars hide automatically unless kept, the document windows lay
    // out their rulers and scroll bars again, and the focus goes back to the active document.
    ApplyToolbarView(false);
    if (DocDispatcherExists())
        DocDispatcher().RefreshAllWindows();
    if (active)
        if (docwindow::TDocForm* form = docwindow::DocFormOf(*active); form && form->HasWindow())
            SetFocus(form->Handle());
    InvalidateUI();
    UpdateUI();
    return true;
}
