#pragma once

#include <QByteArray>
#include <QLineEdit>

namespace framework {

// A single-line edit box over an 8-bit text in the code page. It has no length limit, and a
// text the user leaves as it was comes back as exactly the bytes that were put in, even bytes
// that no edit box can show as they are.
class EditBox : public QLineEdit
{
    Q_OBJECT

public:
    explicit EditBox(QWidget *parent = nullptr);

    void setBytes(const QByteArray &bytes);
    // The text in the code page; a character the code page cannot hold becomes "?".
    QByteArray bytes() const;

protected:
    // A box that takes the focus by Tab selects its whole text, and still shows its start.
    void focusInEvent(QFocusEvent *event) override;

private:
    QByteArray m_bytes;
    QString m_shown; // the text as the box held it right after setBytes
};

} // namespace framework
