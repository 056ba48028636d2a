/*
 * Shows bytes as decoded text and keeps both, so that only a text that differs is encoded again.
 */
#include "framework/editbox.h"

#include "core/codepage.h"

#include <limits>

namespace framework {

EditBox::EditBox(QWidget *parent) : QLineEdit(parent)
{
    setMaxLength(std::numeric_limits<int>::max());
}

void EditBox::setBytes(const QByteArray &bytes)
{
    m_bytes = bytes;
    setText(core::CodePage::ansi().toUnicode(bytes));
    // The start of the text in sight, as the platform's edit boxes open.
    setCursorPosition(0);
    // Read back from the box, which may not hold the decoded text unchanged.
    m_shown = text();
}

void EditBox::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    const QString current = text();
    // A negative length leaves the cursor at the start.
    if (!current.isEmpty() && selectedText() == current)
        setSelection(int(current.size()), -int(current.size()));
}

QByteArray EditBox::bytes() const
{
    const QString current = text();
    if (current == m_shown)
        return m_bytes;
    return core::CodePage::ansi().fromUnicode(current);
}

} // namespace framework
