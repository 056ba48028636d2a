/*
 * Shows bytes as text and hands the same bytes back while the text is unchanged, so characters the
 * code page cannot map survive a look without editing.
 */
#include "platform/editbox.h"

#include "platform/codepage.h"

#include <limits>

namespace platform {

EditBox::EditBox(QWidget *parent) : QLineEdit(parent)
{
    setMaxLength(std::numeric_limits<int>::max());
}

void EditBox::setBytes(const QByteArray &bytes)
{
    m_bytes = bytes;
    setText(CodePage::ansi().toUnicode(bytes));
    m_shown = text();
}

QByteArray EditBox::bytes() const
{
    const QString current = text();
    if (current == m_shown)
        return m_bytes;
    return CodePage::ansi().fromUnicode(current);
}

} // namespace platform
