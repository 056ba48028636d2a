#pragma once

// Rows whose texts a Tellico file must carry exactly, in windows-1252 (the tests' code page):
// XML's own characters, "]]>", quotes, line breaks, tabs, Latin-1 letters, blanks at either end,
// a long remark and empty texts.

#include "support/cataloguebytes.h"

#include <QList>

inline QList<cataloguebytes::Row> hostileRows()
{
    QByteArray remark;
    while (remark.size() < 3000)
        remark += "Sleeve \"worn\" & <torn>, ]]> still\r\nplays\twell. ";
    remark.truncate(3000);
    return {
        {"#00001", "Jade & \"co\"", "<Fairlight>",
         "Andr\xE9 M\xFC"
         "ller",
         "Fran\xE7"
         "e",
         "Cold ]]> Harbour", "1990/11/02", remark},
        {"#00002", "", "", "", "", "", "", ""},
        {"#00003", "  lead and trail  ", "two\nlines", "tab\there", "cr\rhere", "&amp; stays &amp;",
         "----/--/--", "  first\n  second  "},
        {"#00004", "'single' \"double\"", "a,b;c", "\xC0\xFF\xE6", "", "=1+1", "1997", "\t"},
    };
}
