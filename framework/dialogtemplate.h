#pragma once

#include <QFlags>

#include <span>

namespace framework {

// One control of a dialog template. Positions and sizes are in dialog units: a horizontal unit
// is a quarter of the dialog font's average character width, a vertical one an eighth of its
// height.
struct DialogItem
{
    enum class Kind
    {
        editBox,      // single-line text
        dropDownList, // a list that opens below, without an edit field
        pushButton,
        groupBox,
        label, // static text
        icon,  // `text` names the icon (a Qt resource path)
    };

    enum class Style
    {
        none = 0,
        tabStop = 1 << 0,
        border = 1 << 1,        // edit box
        autoHScroll = 1 << 2,   // edit box: scrolls as the user types
        vScroll = 1 << 3,       // drop-down list
        sort = 1 << 4,          // drop-down list: added texts go to their sorted place
        defaultButton = 1 << 5, // push button
        center = 1 << 6,        // label
        right = 1 << 7,         // label
    };
    Q_DECLARE_FLAGS(Styles, Style)

    Kind kind;
    int id; // -1 for a control nothing refers to
    const char *text;
    int x, y, width, height; // a drop-down list's height includes its opened list
    Styles style;
};

// A dialog as data: its size in dialog units, its font, its frame and its controls in tab order.
struct DialogTemplate
{
    enum class Frame
    {
        none = 0,
        caption = 1 << 0,
        systemMenu = 1 << 1,
        modalFrame = 1 << 2, // a fixed border: the dialog cannot be resized
    };
    Q_DECLARE_FLAGS(Frames, Frame)

    int id;
    int width, height;
    const char *fontFamily; // when the system lacks it, the application's font stands in
    int pointSize;
    Frames frame;
    const char *caption; // may be empty; the dialog sets its own
    std::span<const DialogItem> items;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(DialogItem::Styles)
Q_DECLARE_OPERATORS_FOR_FLAGS(DialogTemplate::Frames)

} // namespace framework
