// The right button of the document window: the context menu composed from the main window's
// cached menus, or the spelling menu when the pointer rests on a word spelling as you type marked.
#include "docwindow/DocContextMenu.h"

#include <algorithm>
#include <functional>

#include "docwindow/DocForm.h"
#include "docwindow/DocHitTest.h"
#include "docwindow/DocWindowServices.h"
#include "editing/EditPositions.h"
#include "editing/EditingEntry.h"
#include "editing/FormattedText.h"
#include "editing/fields/FieldIndex.h"
#include "framework/Menus.h"
#include "framework/Utf8.h"
#include "layout/Boxes.h"
#include "model/CompoundFragment.h"
#include "model/Document.h"
#include "model/Paragraph.h"
#include "model/ProofingCache.h"
#include "model/Shapes.h"

namespace docwindow {

namespace {

constexpr const char* kPartMenus[16] = {"CLIPBRD", "TXTFMT",  "PIC",   "HR",    "FIELD", "HLINK",
                                        "TOC",     "FOOTNOTE", "ENDNOTE", "FOOTENDNOTE", "BLIST", "NLIST",
                                        "TABLE",   "INDEX",   "HEADING", "DROPCAP"};
constexpr int kDocContextMenuMouseTempFlag = 9;
constexpr int kDocContextMenuKeepSelectedShapes = 18;
constexpr std::uint16_t kNoProofing = 1024;
constexpr std::uint8_t kLanguageOperation = 39;  // "change language"
constexpr int kMaxRecentLanguages = 6;

// Command ids of the spelling menus' items and placeholders.
constexpr int kNoSpellcheckerItem = 811, kSuggestionsHere = 812, kAddToDictionary = 816, kEditDictionary = 817,
              kAutoCorrectHere = 818, kLanguagesHere = 820;

TMenuItem* FindByTag(TMenuItem* root, std::int32_t tag) {
    for (int i = 0; i < root->GetCount(); ++i) {
        TMenuItem* item = root->GetItem(i);
        if (item->Tag == tag)
            return item;
        if (TMenuItem* found = FindByTag(item, tag))
            return found;
    }
    return nullptr;
}

std::string MenuText(const std::u16string& text) {
    std::string out;
    for (char c : WideToUtf8(text)) {
        out += c;
        if (c == '&')
            out += '&';
    }
    return out;
}

// A dictionary's name: the file name without folder and extension.
std::u16string DictionaryName(const std::u16string& path) {
    std::u16string name = path.substr(path.find_last_of(u"/\\") == std::u16string::npos ? 0 : path.find_last_of(u"/\\") + 1);
    if (const std::size_t dot = name.find_last_of(u'.'); dot != std::u16string::npos && dot > 0)
        name.erase(dot);
    return name;
}

TMenuItem* NewItem(TPopupMenu& menu, const std::string& caption, std::function<void()> action) {
    auto* item = new TMenuItem(&menu);
    item->SetCaption(caption);
    if (action)
        item->OnClick = [action = std::move(action)](TObject*) { action(); };
    return item;
}

// Inserts the item before the placeholder; the placeholder stays (the command manager hides it).
void InsertBefore(TMenuItem* placeholder, TMenuItem* item) {
    TMenuItem* parent = placeholder->Parent();
    parent->Insert(parent->IndexOf(placeholder), item);
}

// The word the spellcheck manager checked replaced by a suggestion, as one step to undo.
void ReplaceWord(model::TDoc& document, const SpellWord& word, const std::u16string& replacement) {
    if (word.paragraph < 0 || word.paragraph >= document.ParagraphCount())
        return;
    document.SetCursor(word.paragraph, word.offset + word.length, 0, 0);
    document.SetSelection(word.paragraph, word.offset, 0, word.offset + word.length, word.paragraph);
    editing::TypeTextArguments typed;
    for (char16_t c : replacement) {
        typed.text += static_cast<char>(c & 0xFF);
        typed.text += static_cast<char>(c >> 8);
    }
    typed.flags = editing::InsertFlag::Utf16;
    document.PerformOperation(editing::EditAction::TypeText, &typed);
}

void SetLanguage(model::TDoc& document, std::uint16_t language, DocWindowServices& services) {
    editing::FormatCharactersArguments arguments;
    arguments.attributes = model::AllMixedCharFormat();
    arguments.attributes[model::CharSlot::Language] = language;
    document.operationKindOverride = kLanguageOperation;
    document.PerformOperation(editing::EditAction::FormatCharacters, &arguments);
    services.UseLanguage(language);
}

// The parts of the objects in the selection, asked with the field type at the pointer.
std::uint16_t ObjectParts(model::TDoc& doc, int fieldCode) {
    std::uint16_t parts = 0;
    editing::InvalidateSelectionLists(doc);
    const auto& objects = editing::CollectSelectionObjects(doc, fieldCode);
    if (fieldCode != editing::kAnyFieldCode && !objects.fields.empty())
        parts |= ContextPart::Field;
    if (!objects.hyperlinks.empty())
        parts |= ContextPart::Hyperlink;
    if (!objects.tableOfContents.empty())
        parts |= ContextPart::TableOfContents;
    if (!objects.footnotes.empty() && !objects.endnotes.empty())
        parts |= ContextPart::FootEndnote;
    else if (!objects.footnotes.empty())
        parts |= ContextPart::Footnote;
    else if (!objects.endnotes.empty())
        parts |= ContextPart::Endnote;
    if (!objects.index.empty())
        parts |= ContextPart::Index;
    if (!objects.headings.empty())
        parts |= ContextPart::Heading;
    if (!objects.dropCaps.empty())
        parts |= ContextPart::DropCap;
    return parts;
}

// The list part when the first selected paragraph is a list item: numbered or bulleted.
std::uint16_t ListPart(model::TDoc& doc) {
    const int first = doc.HasSelection() ? std::min(doc.selection->GetRange(0).start.paragraph,
                                                    doc.selection->GetRange(0).end.paragraph)
                                         : doc.cursor.paragraph;
    if (first < 0 || first >= doc.ParagraphCount() || !doc.Paragraph(first)->HasNumberText())
        return 0;
    return doc.Paragraph(first)->IsNumbered() ? ContextPart::NumberList : ContextPart::BulletList;
}

}  // namespace

std::vector<std::string> ContextMenuParts(std::uint16_t parts) {
    std::vector<std::string> out;
    for (int bit = 0; bit < 16; ++bit) {
        if (!(parts & (1u << bit)))
            continue;
        const bool joined = (bit == 5 && (parts & ContextPart::Field)) ||
                            (bit == 6 && (parts & (ContextPart::Field | ContextPart::Hyperlink)));
        if (!out.empty() && !joined)
            out.emplace_back();
        out.emplace_back(kPartMenus[bit]);
    }
    return out;
}

void BuildSpellMenu(TPopupMenu& menu, model::TDoc& document, const SpellWord& checked, DocWindowServices& services) {
    const char* resource = checked.doubled          ? "DBLDWRD"
                           : checked.noSpellchecker ? "NOSPELLCHECKER"
                           : checked.suggestions.empty() ? "MSPLTWRD_NOSUGG"
                                                         : "MSPLTWRD";
    services.LoadMenuResource(&menu, resource);
    TMenuItem* root = menu.Items();
    std::u16string word;
    if (checked.paragraph >= 0 && checked.paragraph < document.ParagraphCount())
        word = document.Paragraph(checked.paragraph)->WideText().substr(static_cast<std::size_t>(checked.offset),
                                                                         static_cast<std::size_t>(checked.length));

    if (TMenuItem* item = FindByTag(root, kNoSpellcheckerItem)) {
        std::string caption = item->Caption();
        if (const std::size_t at = caption.find("%s"); at != std::string::npos)
            caption.replace(at, 2, MenuText(checked.languageName));
        item->SetCaption(caption);
    }
    // The user dictionaries: a submenu of them when there are several.
    const std::uint16_t language = checked.language;
    for (int tag : {kAddToDictionary, kEditDictionary}) {
        TMenuItem* item = FindByTag(root, tag);
        if (!item)
            continue;
        if (checked.dictionaries.size() > 1) {
            item->Tag = 0;
            for (std::size_t i = 0; i < checked.dictionaries.size(); ++i) {
                const int number = static_cast<int>(i);
                item->Add(NewItem(menu, MenuText(DictionaryName(checked.dictionaries[i])), [&services, tag, number, word] {
                    if (tag == kAddToDictionary)
                        services.AddToUserDictionary(number, word);
                    else
                        services.EditUserDictionary(number, word);
                }));
            }
        } else if (tag == kEditDictionary) {
            item->SetCaption(item->Caption() + "...");
        }
    }
    services.PrepareMenu(&menu);

    if (!checked.doubled) {
        model::TDoc* doc = &document;
        const SpellWord where = checked;
        if (TMenuItem* placeholder = FindByTag(root, kSuggestionsHere))
            for (const std::u16string& suggestion : checked.suggestions)
                InsertBefore(placeholder, NewItem(menu, MenuText(suggestion), [doc, where, suggestion] {
                                 ReplaceWord(*doc, where, suggestion);
                             }));
        if (TMenuItem* placeholder = FindByTag(root, kAutoCorrectHere))
            for (const std::u16string& suggestion : checked.suggestions)
                InsertBefore(placeholder, NewItem(menu, MenuText(suggestion), [doc, where, suggestion, word, language, &services] {
                                 services.AddAutoCorrectEntry(language, word, suggestion);
                                 ReplaceWord(*doc, where, suggestion);
                             }));
        if (TMenuItem* placeholder = FindByTag(root, kLanguagesHere)) {
            auto recent = services.RecentLanguages();
            if (recent.size() > static_cast<std::size_t>(kMaxRecentLanguages))
                recent.resize(kMaxRecentLanguages);
            const bool listed = std::any_of(recent.begin(), recent.end(), [&](const auto& l) { return l.first == language; });
            if (!listed && !checked.languageName.empty())
                recent.emplace_back(language, checked.languageName);
            for (const auto& [id, name] : recent) {
                const std::uint16_t code = id;
                TMenuItem* item = NewItem(menu, MenuText(name), [doc, code, &services] { SetLanguage(*doc, code, services); });
                item->SetChecked(id == language);
                InsertBefore(placeholder, item);
            }
        }
    }
    if (document.HasSelection()) {
        root->Add(NewItem(menu, "-", nullptr));
        const std::pair<int, const char*> clipboard[] = {{3420, "Cu&t"}, {3340, "&Copy"}, {3360, "&Paste"}, {3200, "&Delete"}};
        for (const auto& [command, caption] : clipboard) {
            TMenuItem* item = NewItem(menu, caption, nullptr);
            item->Tag = command;
            root->Add(item);
            services.PrepareMenu(&menu);
        }
    }
}

// The right button pressed: a mouse tool ends or zooms out, otherwise the context menu of what
// lies under the pointer opens.
void TDocForm::RightButtonDown(int x, int y, WPARAM keys) {
    DocWindowServices& services = GetDocWindowServices();
    model::TDoc& doc = *Doc;
    doc.multiSelectionOvertype = 0;
    doc.PushFlag(kDocContextMenuMouseTempFlag);
    // The next find starts from wherever the menu leaves the cursor.
    ForgetSearchOrigin(doc);
    if (doc.highlight.state != 0)
        doc.EndTemporaryHighlight();
    // A word just typed is checked now, so that right-clicking it at once offers its suggestions.
    model::CheckPendingWord(doc);
    const int tool = services.MouseTool();
    if (tool == 3) {
        HitInfo hit;
        HitTest(x, y, hit, 0);
        services.Magnify(doc, hit, POINT{x, y}, keys, false);
    } else if (tool == 6) {
        services.ExecuteCommand(kNormalMouseTool);
    } else if (tool == 1 && services.FullScreen()) {
        // Reading full screen, either button moves the page with Easy Hand.
        BeginPanning(x, y);
    } else if (IsMouseDragActive(doc)) {
        // The right button during a drag only ends it: the selection stays and no menu opens.
        CancelMode();
    } else {
        if (tool != 0)
            services.ExecuteCommand(kNormalMouseTool);
        if (HasWindow() && GetFocus() != Handle())
            SetFocus(Handle());
        ContextMenuAt(x, y);
    }
    doc.PopFlag();
    editing::RecordEditPosition(doc, doc.cursor);
}

void TDocForm::ContextMenuAt(int x, int y) {
    DocWindowServices& services = GetDocWindowServices();
    model::TDoc& doc = *Doc;
    const bool keyboard = HasFlag(DocFlag::KeyboardMenu);
    std::uint16_t parts = ContextPart::Clipboard;
    int fieldCode = editing::kAnyFieldCode;
    // Entering another header or footer, moving the cursor or selecting a picture handles the
    // press again; each happens at most once, so a few passes always end.
    for (int pass = 0; pass < 4; ++pass) {
        const bool again = pass < 3;
        HitInfo hit;
        HitTest(x, y, hit, 0);
        if (!hit.HasCaretPos() && !hit.FloatingShape) {
            if (again && EnterHeaderFooterUnder(hit))
                continue;
            return;
        }
        const bool selection = doc.HasSelection();
        // A field under the point (a symbol is text) brings its part of the menu: the cursor
        // goes onto its character unless the selection already holds it.
        const bool onField = hit.Field && hit.Field->fieldCode != model::kWordFieldSymbol;
        fieldCode = onField ? hit.Field->fieldCode : editing::kAnyFieldCode;
        const model::DocPosition at = onField ? hit.SpanPos : hit.CaretPos;
        if (onField && !hit.FloatingShape && !keyboard && again && !hit.InSelection &&
            (selection || model::ComparePositions(doc.cursor, at) != 0)) {
            PlaceCursorAt(at);
            doc.CollapseSelection(0);
            if (model::ComparePositions(doc.cursor, at) == 0)
                continue;
        }
        const auto shapeSelected = [&](const model::TShape* shape) {
            return shape && std::find(doc.selectedShapes.begin(), doc.selectedShapes.end(), shape->Handle()) !=
                                doc.selectedShapes.end();
        };
        const bool onLine = hit.OnInlinePicture && hit.PictureShape && hit.PictureShape->IsHorizontalRule();
        if (keyboard && !selection && !doc.selectedShapes.empty()) {
            parts |= ContextPart::Picture;
        } else if (hit.InSelection || shapeSelected(hit.FloatingShape)) {
            if ((hit.OnInlinePicture && !onLine) || hit.FloatingShape) {
                parts |= ContextPart::Picture;
            } else if (onLine) {
                parts |= ContextPart::HorizontalLine;
            } else if (SelectionIsMarkedWord(fieldCode)) {
                return;
            } else {
                parts |= ContextPart::TextFormat;
            }
        } else if (hit.OnInlinePicture && again) {
            const model::DocPosition after{hit.SpanPos.paragraph, hit.SpanPos.offset + 1, 0, 0};
            SelectRange(hit.SpanPos, after, false, after);
            continue;
        } else if (hit.FloatingShape) {
            doc.PushFlag(kDocContextMenuKeepSelectedShapes);
            if (!shapeSelected(hit.FloatingShape))
                doc.selectedShapes.assign(1, hit.FloatingShape->Handle());
            doc.CollapseSelection(0);
            doc.PopFlag();
            services.InvalidateUI();
            if (HasWindow())
                InvalidateRect(Handle(), nullptr, FALSE);
            parts |= ContextPart::Picture;
        } else {
            if (!keyboard && (selection || model::ComparePositions(doc.cursor, at) != 0) && again) {
                PlaceCursorAt(at);
                doc.CollapseSelection(0);
                if (model::ComparePositions(doc.cursor, at) == 0)
                    continue;
            }
            const int paragraphEnd = doc.ParLength(doc.cursor.paragraph) - 1;
            if (services.FullScreen() ||
                (services.CommandEnabled(kInsertSectionBreakHere) && (selection || doc.cursor.offset >= paragraphEnd))) {
                parts |= ContextPart::TextFormat;
            } else if (SpellMenuForCaret(fieldCode)) {
                return;
            } else {
                parts |= ContextPart::TextFormat;
            }
        }
        break;
    }

    parts |= ObjectParts(doc, fieldCode);
    parts |= ListPart(doc);
    // A press that only moved the cursor leaves the selection's paragraph format as it was:
    // the cursor's paragraph decides whether the table's commands join the menu.
    if (!doc.HasSelection() && doc.ParagraphCount() > 0)
        doc.selectionParFormat = doc.Paragraph(std::clamp(doc.cursor.paragraph, 0, doc.ParagraphCount() - 1))->format;
    if (doc.IsSelectionInOneTable())
        parts |= ContextPart::Table;
    if (!doc.HasSelection())
        UpdateCaret();
    services.InvalidateUI();

    std::vector<TPopupMenu*> menus;
    for (const std::string& name : ContextMenuParts(parts))
        menus.push_back(name.empty() ? nullptr : services.GetPopupMenu(name));
    const POINT screen = ClientToScreenPoint(POINT{x, y});
    RECT band{};
    const RECT* avoid = nullptr;
    if (keyboard && ContextMenuPoint) {
        band = RECT{ContextMenuPoint->topLeft.x, ContextMenuPoint->topLeft.y, ContextMenuPoint->bottomRight.x,
                    ContextMenuPoint->bottomRight.y};
        avoid = &band;
    }
    services.ShowMergedPopupMenu(screen.x, screen.y, menus, avoid);
}

bool TDocForm::EnterHeaderFooterUnder(const HitInfo& hit) {
    model::TDoc& doc = *Doc;
    if (!doc.IsEditingHeaderFooter())
        return false;
    const HeaderFooterSpot spot = HeaderFooterSpotOf(doc, hit.Box);
    if (!spot.page)
        return false;
    std::uint32_t object = spot.header ? spot.page->HeaderObject : spot.page->FooterObject;
    std::uint32_t header = 0, footer = 0;
    if (!object && doc.GetPageHeaderFooter(spot.index, header, footer))
        object = spot.header ? header : footer;
    if (!object || (object == doc.editedHeaderFooter && spot.index == doc.editedHeaderFooterPage))
        return false;
    doc.EnterHeaderFooter(object, spot.index);
    DesiredCaretX = static_cast<std::int32_t>(0x80000000u);
    Invalidate();
    UpdateCaret();
    GetDocWindowServices().InvalidateUI();
    return true;
}

bool TDocForm::SelectionIsMarkedWord(int fieldCode) {
    model::TDoc& doc = *Doc;
    if (!doc.HasSelection() || doc.selection->Count() != 1)
        return false;
    const model::DocRange range = doc.selection->GetRange(0);
    if (range.start.paragraph != range.end.paragraph)
        return false;
    const model::DocPosition saved = doc.cursor;
    const int start = std::min(range.start.offset, range.end.offset), end = std::max(range.start.offset, range.end.offset);
    doc.cursor = model::DocPosition{range.start.paragraph, end, 0, -1};
    SpellWord word;
    const bool marked = GetDocWindowServices().CheckWordAtCaret(doc, word) && (word.misspelt || word.noSpellchecker) &&
                        word.language != kNoProofing && word.length != 0 && word.paragraph == range.start.paragraph &&
                        word.offset == start && word.offset + word.length == end;
    doc.cursor = saved;
    if (marked)
        ShowSpellMenu(word, fieldCode);
    return marked;
}

bool TDocForm::SpellMenuForCaret(int fieldCode) {
    model::TDoc& doc = *Doc;
    SpellWord word;
    if (!GetDocWindowServices().CheckWordAtCaret(doc, word) || !(word.misspelt || word.noSpellchecker) ||
        word.language == kNoProofing || word.length == 0 || word.paragraph != doc.cursor.paragraph ||
        doc.cursor.offset < word.offset || doc.cursor.offset > word.offset + word.length)
        return false;
    ShowSpellMenu(word, fieldCode);
    return true;
}

void TDocForm::ShowSpellMenu(const SpellWord& word, int fieldCode) {
    DocWindowServices& services = GetDocWindowServices();
    model::TDoc& doc = *Doc;
    // The band of the word's lines stays visible: the menu opens just below the word's end.
    // The cursor visits the word's ends to measure them; the caret is not drawn there.
    const model::DocPosition saved = doc.cursor;
    const bool suspended = doc.caret.updatesSuspended;
    doc.caret.updatesSuspended = true;
    const auto caretAt = [&](int offset, int& top, int& bottom) {
        doc.SetCursor(word.paragraph, offset, 0, 0);
        doc.UpdateCaretShape();
        doc.ComputeCaretPosition();
        top = TextArea.top + doc.caret.position.y - doc.scroll.y;
        bottom = top + doc.caret.metrics.height;
        return TextArea.left + doc.caret.position.x - doc.scroll.x;
    };
    int top = 0, bottom = 0, unused = 0;
    caretAt(word.offset, top, unused);
    const int x = caretAt(word.offset + word.length, unused, bottom);
    doc.caret.updatesSuspended = suspended;
    doc.cursor = saved;
    doc.UpdateCaretShape();
    doc.ComputeCaretPosition();
    const POINT topLeft = ClientToScreenPoint(POINT{0, top});
    const POINT bottomRight = ClientToScreenPoint(POINT{0, bottom});
    const RECT band{topLeft.x, topLeft.y, GetSystemMetrics(SM_CXSCREEN), bottomRight.y};
    const POINT at = ClientToScreenPoint(POINT{x + 1, bottom + 1});

    delete SpellMenu;
    SpellMenu = new TPopupMenu(this);
    BuildSpellMenu(*SpellMenu, doc, word, services);
    // The menus of the objects in the selection follow, each after a separator.
    const std::uint16_t objects = ObjectParts(doc, fieldCode) | ListPart(doc);
    constexpr int kSpellMenuObjects[] = {4, 5, 6, 13, 9, 7, 8, 14, 10, 11, 15};
    for (int bit : kSpellMenuObjects)
        if (objects & (1u << bit))
            if (TPopupMenu* part = services.GetPopupMenu(kPartMenus[bit])) {
                SpellMenu->Items()->Add(NewItem(*SpellMenu, "-", nullptr));
                services.CopyMenuItems(SpellMenu->Items(), part);
            }
    if (!doc.HasSelection())
        UpdateCaret();
    services.UpdateMenu(SpellMenu);
    // With suggestions the first is highlighted 100 ms after the menu opens.
    const bool highlight = !word.doubled && !word.suggestions.empty() && HasWindow();
    if (highlight)
        SetTimer(Handle(), kSpellMenuTimer, 100, nullptr);
    services.TrackPopupMenu(*SpellMenu, at.x, at.y, &band);
    if (highlight && HasWindow())
        KillTimer(Handle(), kSpellMenuTimer);
}

}  // namespace docwindow
