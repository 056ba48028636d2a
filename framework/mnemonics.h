#pragma once

#include <QString>

namespace framework {

// A control's or a menu item's text as it reads: "&&" stands for one "&", and a lone "&" only
// marks the mnemonic that follows it.
inline QString withoutMnemonicMarks(const QString &text)
{
    QString plain;
    plain.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size())
            ++i;
        plain.append(text[i]);
    }
    return plain;
}

} // namespace framework
