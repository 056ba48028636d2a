/*
 * Checks that a text stored in a single-byte code page and the same words typed in Unicode fold to
 * one key, and that texts meant to differ do not. One data-driven test sends whole words down both
 * paths under chosen folds; the other walks the bytes of ten Windows code pages. Qt runs each
 * _data slot first to fill the rows, and the slot of the same name then runs once per row,
 * fetching the columns by name.
 */
#include "readings/textfolding.h"

#include <QTest>

using readings::TextFolding;

// The folds a collector's queries and duplicates rest on, in the code pages catalogues are kept in.
class TestTextFolding : public QObject
{
    Q_OBJECT

private slots:
    void catalogueTextsFoldAsTypedOnes_data();
    void catalogueTextsFoldAsTypedOnes();
    void everyByteFoldsAsItsCharacter_data();
    void everyByteFoldsAsItsCharacter();
};

void TestTextFolding::catalogueTextsFoldAsTypedOnes_data()
{
    QTest::addColumn<QByteArray>("codePage");
    QTest::addColumn<unsigned>("folds");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("alike");

    const unsigned c = TextFolding::Case;
    const unsigned ca = TextFolding::Case | TextFolding::Accents;
    const unsigned all = ca | TextFolding::Spacing;
    QTest::newRow("umlaut, case") << QByteArray("windows-1252") << c << u"Über alles"_qs
                                  << u"über ALLES"_qs << true;
    // Case folding alone gives "uber" and "über", which stay different; the next row adds Accents
    // to the same pair and expects a match.
    QTest::newRow("umlaut needs accents")
        << QByteArray("windows-1252") << c << u"Uber"_qs << u"über"_qs << false;
    QTest::newRow("umlaut, accents")
        << QByteArray("windows-1252") << ca << u"Uber"_qs << u"über"_qs << true;
    // The single byte for ß has to fold to two letters, so the six bytes of "Straße" meet the
    // seven letters of "STRASSE": a fold can be longer than its text.
    QTest::newRow("sharp s") << QByteArray("windows-1252") << c << u"Straße"_qs << u"STRASSE"_qs
                             << true;
    // Unicode gives ł no decomposition, so dropping combining marks would leave it as it is;
    // unlike ó and ź it needs a mapping of its own.
    QTest::newRow("Polish stroke")
        << QByteArray("windows-1250") << ca << u"Łódź"_qs << u"lodz"_qs << true;
    QTest::newRow("Czech") << QByteArray("windows-1250") << ca << u"Černý Petr"_qs
                           << u"cerny petr"_qs << true;
    QTest::newRow("Cyrillic case")
        << QByteArray("windows-1251") << c << u"Ёлка"_qs << u"ёЛКА"_qs << true;
    QTest::newRow("Greek tonos") << QByteArray("windows-1253") << ca << u"Άλφα"_qs << u"αλφα"_qs
                                 << true;
    QTest::newRow("ligature") << QByteArray("windows-1252") << ca << u"Æther"_qs << u"aether"_qs
                              << true;
    // The stored é is one byte, the typed one an e followed by a combining acute, so the typed
    // side may not rely on composed input.
    QTest::newRow("typed decomposed")
        << QByteArray("windows-1252") << ca << u"café"_qs << u"cafe\u0301"_qs << true;
    QTest::newRow("spacing and punctuation")
        << QByteArray("windows-1252") << all << u"Fairlight / Razor-1911"_qs
        << u"fairlight razor 1911"_qs << true;
    QTest::newRow("spacing kept") << QByteArray("windows-1252") << ca << u"Night Fall"_qs
                                  << u"nightfall"_qs << false;
    QTest::newRow("other letters differ")
        << QByteArray("windows-1252") << all << u"Nightfall"_qs << u"Nightfell"_qs << false;
}

// A stored text folds byte by byte through the table, a typed one through ICU on the whole text:
// alike texts must meet.
void TestTextFolding::catalogueTextsFoldAsTypedOnes()
{
    QFETCH(QByteArray, codePage);
    QFETCH(unsigned, folds);
    QFETCH(QString, stored);
    QFETCH(QString, typed);
    QFETCH(bool, alike);

    const core::CodePage page(codePage);
    const QByteArray bytes = page.fromUnicode(stored);
    QCOMPARE(page.toUnicode(bytes), stored); // the case's text is one the page holds
    const TextFolding folding(page, folds);
    // A row with alike false passes only if the two folds differ, so a fold that joins too much
    // fails here as well.
    QCOMPARE(folding.fold(bytes) == folding.foldTyped(typed), alike);
}

void TestTextFolding::everyByteFoldsAsItsCharacter_data()
{
    QTest::addColumn<QByteArray>("codePage");
    for (const char *name :
         {"windows-1250", "windows-1251", "windows-1252", "windows-1253", "windows-1254",
          "windows-1255", "windows-1256", "windows-1257", "windows-1258", "windows-874"})
        QTest::newRow(name) << QByteArray(name);
}

// The table agrees with ICU's fold of each character, with every fold.
void TestTextFolding::everyByteFoldsAsItsCharacter()
{
    QFETCH(QByteArray, codePage);
    const core::CodePage page(codePage);
    // Zero is included: with no fold asked for, the two paths must still agree.
    for (unsigned folds = 0; folds < 8; ++folds) {
        const TextFolding folding(page, folds);
        for (int byte = 1; byte < 256; ++byte) {
            const char c = static_cast<char>(byte);
            const QString character(QChar(page.toCharacter(c)));
            QCOMPARE(folding.fold(QByteArrayView(&c, 1)), folding.foldTyped(character));
        }
    }
}

QTEST_GUILESS_MAIN(TestTextFolding)
#include "test_textfolding.moc"
