/*
 * Lays out the item form as a constant table and hands out one shared template built on it. The
 * table starts with the fields to fill in, followed by the two buttons, the frames and the labels.
 * Its order matters: a frame listed before the fields it surrounds would lie on top of them.
 */
#include "res/itemdialog.h"

#include "res/resource.h"

#include <array>

namespace {

using Item = framework::DialogItem;
using Kind = Item::Kind;
using Style = Item::Style;
using Frame = framework::DialogTemplate::Frame;

constexpr Item::Styles editStyle = Style::border | Style::autoHScroll | Style::tabStop;
constexpr Item::Styles listStyle = Style::vScroll | Style::tabStop;
// The frames and labels share this value, so an id cannot pick one of them out; a label that code
// has to reach needs an id of its own.
constexpr int noId = -1;

// In tab order; the first control lies on top.
constexpr std::array<Item, 23> items = {{
    {Kind::editBox, IDC_HANDLE, "", 55, 20, 110, 12, editStyle},
    {Kind::editBox, IDC_GROUPS, "", 55, 40, 110, 12, editStyle},
    {Kind::editBox, IDC_REALNAME, "", 55, 60, 110, 12, editStyle},
    {Kind::dropDownList, IDC_COUNTRY, "", 55, 80, 110, 91, listStyle},
    {Kind::editBox, IDC_TITLE, "", 214, 20, 142, 12, editStyle},
    {Kind::editBox, IDC_REMARKS, "", 258, 40, 98, 12, editStyle},
    {Kind::dropDownList, IDC_DAY, "", 214, 80, 26, 90, listStyle},
    {Kind::dropDownList, IDC_MONTH, "", 272, 80, 26, 88, listStyle},
    {Kind::dropDownList, IDC_YEAR, "", 324, 80, 32, 89, listStyle | Style::sort},
    {Kind::pushButton, IDOK, "OK", 128, 109, 50, 14, Style::defaultButton | Style::tabStop},
    {Kind::pushButton, IDCANCEL, "Cancel", 194, 109, 50, 14, Style::tabStop},
    {Kind::groupBox, noId, "Cover", 185, 7, 180, 54, Style::none},
    {Kind::groupBox, noId, "Author", 7, 7, 169, 94, Style::none},
    {Kind::label, noId, "Handle:", 26, 23, 26, 8, Style::none},
    {Kind::label, noId, "Group(s):", 22, 43, 30, 8, Style::none},
    {Kind::label, noId, "Real name:", 15, 63, 37, 8, Style::none},
    {Kind::label, noId, "Country:", 25, 83, 27, 8, Style::none},
    {Kind::groupBox, noId, "Date", 185, 66, 180, 35, Style::none},
    {Kind::label, noId, "Day:", 195, 82, 16, 8, Style::none},
    {Kind::label, noId, "Month:", 246, 82, 23, 8, Style::none},
    {Kind::label, noId, "Year:", 304, 82, 18, 8, Style::none},
    {Kind::label, noId, "Additional remarks:", 195, 42, 60, 8, Style::none},
    {Kind::label, noId, "Title:", 195, 23, 16, 8, Style::none},
}};

// The size follows from the items: the right-hand frames end at 185 + 180 = 365 and the buttons at
// 109 + 14 = 123, which leaves margins of 8 and 7.
constexpr framework::DialogTemplate itemDialog = {
    .id = IDD_ITEM,
    .width = 373,
    .height = 130,
    .fontFamily = "MS Sans Serif",
    .pointSize = 8,
    .frame = Frame::caption | Frame::systemMenu | Frame::modalFrame,
    .caption = "", // set when the form opens
    .items = items,
};

} // namespace

// The template is constant and lives as long as the program, so whatever differs from one opening
// to the next, such as the caption, has to be kept elsewhere.
const framework::DialogTemplate &itemDialogTemplate()
{
    return itemDialog;
}
