#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// File names as the system holds them: bytes, which Qt reads as UTF-8. A byte that is not part
// of valid UTF-8 decodes to a lone surrogate (U+DC80 to U+DCFF), which no valid text decodes to,
// so the name goes back to exactly the bytes it came from; Qt's own decoding would turn such a
// byte into U+FFFD and lose it.
namespace core {

QString decodeLocalName(QByteArrayView bytes);
// The bytes of a name that decodeLocalName made, or of any other text in UTF-8.
QByteArray encodeLocalName(const QString &name);
// True when Qt's own file functions reach the file of this name: it holds no escaped byte.
bool isFaithfulName(const QString &name);
// The name for a message: every escaped byte shown as \xHH.
QString shownName(const QString &name);

} // namespace core
