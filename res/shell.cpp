/*
 * Holds the menu, the keys, the toolbar and the About box as constant tables and finds the first
 * three by resource id. These three share one id, so the function called decides which kind comes
 * back. Menu entries, keys and buttons are joined by nothing but their command ids; a new command
 * has to be entered in each table that should offer it.
 */
#include "res/shell.h"

#include "res/resource.h"
#include "tembroliaversion.h"

namespace res {

namespace {

using framework::Accelerator;
using framework::MenuItemTemplate;
using framework::PopupTemplate;

// The part after the tab only displays a key. The key itself is bound in mainKeys, so the two have
// to be changed together.
constexpr MenuItemTemplate fileItems[] = {
    {"&New\tCtrl+N", ID_FILE_NEW},
    {"&Open...\tCtrl+O", ID_FILE_OPEN},
    // Shows the Save key but carries Save As: only the key saves without asking for a name.
    {"&Save\tCtrl+S", ID_FILE_SAVE_AS},
    {},
    {"E&xit", ID_APP_EXIT},
};
constexpr MenuItemTemplate editItems[] = {
    {"&Undo\tCtrl+Z", ID_EDIT_UNDO},   {},
    {"Cu&t\tCtrl+X", ID_EDIT_CUT},     {"&Copy\tCtrl+C", ID_EDIT_COPY},
    {"&Paste\tCtrl+V", ID_EDIT_PASTE},
};
constexpr MenuItemTemplate viewItems[] = {
    {"&Toolbar", ID_VIEW_TOOLBAR},
    {"&Sort", ID_VIEW_SORT},
};
constexpr MenuItemTemplate helpItems[] = {
    {"&About Tembrolia...", ID_APP_ABOUT},
};
constexpr MenuItemTemplate itemItems[] = {
    {"&Edit", ID_ITEM_EDIT},
    {"I&nsert", ID_ITEM_INSERT},
    {"&Delete", ID_ITEM_DELETE},
};
constexpr PopupTemplate mainPopups[] = {
    {"&File", fileItems}, {"&Edit", editItems}, {"&View", viewItems},
    {"&Help", helpItems}, {"&Item", itemItems},
};
constexpr framework::MenuTemplate mainMenu{IDR_MAINFRAME, mainPopups};

// Undo, Cut, Copy and Paste have two keys each. F6 alone has no modifier to join with "|", so it
// is wrapped to give the same type as the others.
constexpr Accelerator mainKeys[] = {
    {Qt::CTRL | Qt::Key_N, ID_FILE_NEW},         {Qt::CTRL | Qt::Key_O, ID_FILE_OPEN},
    {Qt::CTRL | Qt::Key_S, ID_FILE_SAVE},        {Qt::CTRL | Qt::Key_Z, ID_EDIT_UNDO},
    {Qt::CTRL | Qt::Key_X, ID_EDIT_CUT},         {Qt::CTRL | Qt::Key_C, ID_EDIT_COPY},
    {Qt::CTRL | Qt::Key_V, ID_EDIT_PASTE},       {Qt::ALT | Qt::Key_Backspace, ID_EDIT_UNDO},
    {Qt::SHIFT | Qt::Key_Delete, ID_EDIT_CUT},   {Qt::CTRL | Qt::Key_Insert, ID_EDIT_COPY},
    {Qt::SHIFT | Qt::Key_Insert, ID_EDIT_PASTE}, {QKeyCombination(Qt::Key_F6), ID_NEXT_PANE},
    {Qt::SHIFT | Qt::Key_F6, ID_PREV_PANE},
};
constexpr framework::AcceleratorTable mainAccelerators{IDR_MAINFRAME, mainKeys};

// A 0 is no command: the three of them part the eight buttons into groups. The save button carries
// Save As like the menu entry, which leaves Ctrl+S as the one way in these tables to ID_FILE_SAVE.
constexpr int mainButtons[] = {
    ID_FILE_NEW,     ID_FILE_OPEN,
    ID_FILE_SAVE_AS, 0,
    ID_EDIT_CUT,     ID_EDIT_COPY,
    ID_EDIT_PASTE,   0,
    ID_FILE_PRINT,   0,
    ID_APP_ABOUT,
};
constexpr framework::ToolBarTemplate mainToolBar{IDR_MAINFRAME, 16, 15, mainButtons};

using Item = framework::DialogItem;
using Frame = framework::DialogTemplate::Frame;

// The icon's text is a picture path, which needs registerImages() to have run. The version is
// joined to its label while compiling, so TEMBROLIA_VERSION must be a string literal.
constexpr Item aboutItems[] = {
    {Item::Kind::icon, -1, ":/res/images/tembrolia-32.png", 11, 17, 20, 20, Item::Style::none},
    {Item::Kind::label, -1, "Tembrolia Version " TEMBROLIA_VERSION, 40, 10, 119, 8,
     Item::Style::none},
    {Item::Kind::label, -1, "A catalogue of covers", 40, 25, 119, 8, Item::Style::none},
    {Item::Kind::pushButton, IDOK, "OK", 178, 7, 50, 14,
     Item::Style::defaultButton | Item::Style::tabStop},
};

constexpr framework::DialogTemplate aboutDialog = {
    .id = IDD_ABOUTBOX,
    .width = 235,
    .height = 55,
    .fontFamily = "MS Sans Serif",
    .pointSize = 8,
    .frame = Frame::caption | Frame::systemMenu | Frame::modalFrame,
    .caption = "About Tembrolia",
    .items = aboutItems,
};

} // namespace

const framework::MenuTemplate *findMenu(int id)
{
    return id == mainMenu.id ? &mainMenu : nullptr;
}

const framework::AcceleratorTable *findAccelerators(int id)
{
    return id == mainAccelerators.id ? &mainAccelerators : nullptr;
}

const framework::ToolBarTemplate *findToolBar(int id)
{
    return id == mainToolBar.id ? &mainToolBar : nullptr;
}

const framework::DialogTemplate &aboutDialogTemplate()
{
    return aboutDialog;
}

} // namespace res
