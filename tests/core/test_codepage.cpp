/*
 * Checks how core::CodePage turns single-byte text into Unicode and back, and how it settles which
 * code page to use. The conversion tests run the same text through both fromUnicode and fromUtf8,
 * so the two paths must agree byte for byte and in how many characters they replace. The others
 * cover lone surrogates, the choice by language, the fallback for names it cannot serve, and the
 * shared page that ansi() hands to many threads.
 */
#include "core/codepage.h"

#include <QTest>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

class TestCodePage : public QObject
{
    Q_OBJECT

private slots:
    void everyByteSurvivesARoundTrip_data();
    void everyByteSurvivesARoundTrip();
    void unmappableCharactersBecomeQuestionMarks();
    void wideUnitsConvertWithUnpairedSurrogates();
    void languageChoosesTheCodePage_data();
    void languageChoosesTheCodePage();
    void unknownAndMultiByteNamesFallBack();
    void threadsAskingAtOnceShareOneCodePage();
};

void TestCodePage::everyByteSurvivesARoundTrip_data()
{
    QTest::addColumn<QByteArray>("name");
    for (const char *name : {"windows-1250", "windows-1251", "windows-1252", "windows-1253"})
        QTest::newRow(name) << QByteArray(name);
}

void TestCodePage::everyByteSurvivesARoundTrip()
{
    QFETCH(QByteArray, name);
    const core::CodePage page(name);
    QCOMPARE(page.name(), name);
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    const QString text = page.toUnicode(all);
    QCOMPARE(text.size(), 256);
    qsizetype replaced = 0;
    QCOMPARE(page.fromUnicode(text, &replaced), all);
    QCOMPARE(replaced, 0);
    // Straight from UTF-8 too, the private-use characters of undefined bytes included.
    const QByteArray utf8 = text.toUtf8();
    // Room for the worst case: a character takes at least one byte in UTF-8 and gives one byte
    // here, so the output cannot be longer than the input. fromUtf8 returns the number of bytes
    // written, and truncate drops the rest.
    QByteArray bytes(utf8.size(), '\0');
    bytes.truncate(page.fromUtf8(utf8, bytes.data(), &replaced));
    QCOMPARE(bytes, all);
    QCOMPARE(replaced, 0);
}

void TestCodePage::unmappableCharactersBecomeQuestionMarks()
{
    const core::CodePage central("windows-1250");
    qsizetype replaced = 0;
    const QByteArray bytes = central.fromUnicode(QStringLiteral(u"Łódź 中 😀 é"), &replaced);
    // ó and é are in windows-1250; the CJK letter and the emoji are not.
    QCOMPARE(bytes, QByteArray("\xA3\xF3\x64\x9F ? ? \xE9"));
    // The emoji is two UTF-16 units but one character, so it gives one question mark and counts
    // once.
    QCOMPARE(replaced, 2);
    const QByteArray utf8 = QStringLiteral(u"Łódź 中 😀 é").toUtf8();
    QByteArray fromUtf8(utf8.size(), '\0');
    fromUtf8.truncate(central.fromUtf8(utf8, fromUtf8.data(), &replaced));
    QCOMPARE(fromUtf8, bytes);
    // The count is added to, not set: 2 from fromUnicode and 2 more from fromUtf8 make 4.
    QCOMPARE(replaced, 4);
    QCOMPARE(central.toUnicode(QByteArray("\xA3\xF3\x64\x9F")), QStringLiteral(u"Łódź"));
}

void TestCodePage::wideUnitsConvertWithUnpairedSurrogates()
{
    const core::CodePage western("windows-1252");
    const char16_t units[] = {u'a', 0xD800, u'b', 0xDC00, 0xD83D, 0xDE00, 0x20AC};
    qsizetype replaced = 0;
    // 0xD800 and 0xDC00 stand alone and give a question mark each, the pair 0xD83D 0xDE00 gives
    // one for both, and 0x20AC, the euro sign, is byte 0x80. That makes three replacements for
    // seven units.
    QCOMPARE(western.fromUtf16Units(units, 7, &replaced), QByteArray("a?b??\x80"));
    QCOMPARE(replaced, 3);
}

void TestCodePage::languageChoosesTheCodePage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("Polish") << "pl" << QByteArray("windows-1250");
    QTest::newRow("Czech") << "cs" << QByteArray("windows-1250");
    QTest::newRow("Russian") << "ru" << QByteArray("windows-1251");
    QTest::newRow("Greek") << "el" << QByteArray("windows-1253");
    QTest::newRow("Turkish") << "tr" << QByteArray("windows-1254");
    QTest::newRow("English") << "en" << QByteArray("windows-1252");
    QTest::newRow("C locale") << "C" << QByteArray("windows-1252");
}

void TestCodePage::languageChoosesTheCodePage()
{
    QFETCH(QString, language);
    QFETCH(QByteArray, name);
    QCOMPARE(core::CodePage::nameForLanguage(language), name);
}

void TestCodePage::unknownAndMultiByteNamesFallBack()
{
    QCOMPARE(core::CodePage("no-such-page").name(), QByteArray("windows-1252"));
    QCOMPARE(core::CodePage("UTF-8").name(), QByteArray("windows-1252"));
    QCOMPARE(core::CodePage("Shift_JIS").name(), QByteArray("windows-1252"));
}

void TestCodePage::threadsAskingAtOnceShareOneCodePage()
{
    // The first use of the program's code page, from many threads at once (as the companion's
    // readers start): each must get the one code page, and it must stay.
    constexpr int threads = 16;
    std::atomic<bool> go{false};
    std::array<const core::CodePage *, threads> seen{};
    std::vector<std::thread> running;
    for (int i = 0; i < threads; ++i) {
        running.emplace_back([&, i] {
            while (!go.load())
                std::this_thread::yield();
            // Each thread writes an element of its own, so the array needs no lock; join makes the
            // writes visible to the loop below.
            seen[size_t(i)] = &core::CodePage::ansi();
        });
    }
    go = true;
    for (std::thread &thread : running)
        thread.join();
    // Compared only after every join: a failing QCOMPARE returns at once, and a std::thread
    // destroyed while joinable ends the program.
    for (const core::CodePage *page : seen)
        QCOMPARE(page, &core::CodePage::ansi());
}

QTEST_GUILESS_MAIN(TestCodePage)
#include "test_codepage.moc"
