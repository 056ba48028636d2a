// How the cover table feels with a large catalogue: opening a file to the first painted frame,
// sorting by a header click, one Insert with its re-sort, and scrolling from top to bottom.
// Each measure runs in a shown window and ends once the viewport has painted the result.
//
//   tembrolia-gui-bench [--rows N]... [--inserts K] [--check] [catalogue-file]
//
// Without --rows it measures 1,000,000 and 100,000 generated rows; a file is measured as it is.
// --check exits non-zero when a target is missed.

#include "app/tembroliaapp.h"
#include "bench/cataloguegen.h"
#include "core/archive.h"
#include "core/cataloguefile.h"
#include "core/columns.h"
#include "document/tembroliadoc.h"
#include "form/itemdlg.h"
#include "frame/mainframe.h"
#include "list/tembroliaview.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

// Counts the paint events that reach a widget.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int count() const { return m_count; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++m_count;
        return false;
    }

private:
    int m_count = 0;
};

struct Target
{
    const char *name;
    int rows; // the size the target is set for
    double limitMs;
};

constexpr Target openTarget{"open to first paint", 1'000'000, 1500};
constexpr Target sortTarget{"header-click sort", 1'000'000, 1000};
constexpr Target insertTarget{"insert with re-sort", 100'000, 30};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

class Bench
{
public:
    // The program as it starts without a file, in a current directory of its own (the
    // geometry file is relative to it).
    Bench(int inserts, bool check) : m_inserts(inserts), m_check(check)
    {
        QDir::setCurrent(m_home.path());
        m_app.SetCommandLine({QStringLiteral("tembrolia")});
        if (!m_app.InitInstance()) {
            std::fprintf(stderr, "start-up failed\n");
            std::exit(2);
        }
        if (!QTest::qWaitForWindowExposed(&frame()))
            std::fprintf(stderr, "the window was not exposed\n");
        m_paints.emplace(view().viewport());
        settle();
    }

    ~Bench() { m_app.ExitInstance(); }
    Bench(const Bench &) = delete;
    Bench &operator=(const Bench &) = delete;

    bool missed() const { return m_check && m_missed; }

    void run(const QString &path)
    {
        std::printf("\n%s\n", qPrintable(path));
        measureOpen(path);
        m_rows = view().rows().count();
        std::printf("  %d rows\n", m_rows);
        measureHeaderClicks();
        measureInserts();
        measureScroll();
    }

private:
    CMainFrame &frame() { return *static_cast<CMainFrame *>(m_app.GetMainWnd()); }
    CTembroliaView &view() { return *frame().view(); }
    CTembroliaDoc &document() { return *view().GetDocument(); }

    // Runs the event loop until the viewport has painted once more.
    void untilPainted()
    {
        const int before = m_paints->count();
        QElapsedTimer waited;
        waited.start();
        while (m_paints->count() == before) {
            if (waited.elapsed() > 10'000) {
                std::fprintf(stderr, "no paint within 10 s\n");
                return;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }

    // Between measures: everything pending done, the viewport painted afresh.
    void settle()
    {
        view().viewport()->update();
        untilPainted();
        QCoreApplication::processEvents();
    }

    // Targets hold for the size they are set for; other sizes are shown for comparison.
    void report(const char *what, double ms, const Target *target = nullptr,
                const char *detail = "")
    {
        std::printf("  %-30s %9.1f ms%s", what, ms, detail);
        if (target && target->rows == m_rows) {
            const bool ok = ms <= target->limitMs;
            m_missed |= !ok;
            std::printf("   target %.0f ms: %s", target->limitMs, ok ? "ok" : "MISSED");
        }
        std::printf("\n");
        std::fflush(stdout);
    }

    void measureOpen(const QString &path)
    {
        // The inserts of an earlier run are not to be saved.
        document().SetModifiedFlag(false);
        QElapsedTimer timer;
        timer.start();
        // The Open command's procedure once the file is chosen: read, path, initial update.
        if (!document().OpenDocumentFile(path))
            std::fprintf(stderr, "opening %s failed\n", qPrintable(path));
        const double loaded = timer.nsecsElapsed() / 1e6;
        untilPainted();
        const double painted = timer.nsecsElapsed() / 1e6;
        char detail[64];
        std::snprintf(detail, sizeof detail, "  (read %.0f, to paint %.0f)", loaded,
                      painted - loaded);
        m_rows = view().rows().count();
        report(openTarget.name, painted, &openTarget, detail);
        settle();
    }

    void clickHeader(int column)
    {
        QHeaderView *header = view().horizontalHeader();
        const QPoint centre(header->sectionViewportPosition(column) +
                                header->sectionSize(column) / 2,
                            header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, centre);
    }

    void measureHeaderClicks()
    {
        // Title first, then an author's covers by title, reversed, then by date, then ID again.
        const struct
        {
            int column;
            const char *label;
        } clicks[] = {{colTitle, "click Title"},
                      {colHandle, "click Handle"},
                      {colHandle, "click Handle again (reverse)"},
                      {colDate, "click Date"},
                      {colId, "click ID"}};
        for (const auto &click : clicks) {
            QElapsedTimer timer;
            timer.start();
            clickHeader(click.column);
            const double sorted = timer.nsecsElapsed() / 1e6;
            untilPainted();
            char detail[48];
            std::snprintf(detail, sizeof detail, "  (sort %.0f)", sorted);
            report(click.label, timer.nsecsElapsed() / 1e6, &sortTarget, detail);
            settle();
        }
    }

    // The Insert command once the form has closed with OK: the view's own apply step appends
    // the row, numbers it, sets its texts and re-sorts.
    void insertOne(const QByteArrayList &texts)
    {
        CItemDlg form;
        form.m_bInsert = 1;
        form.m_strHandle = texts[colHandle];
        form.m_strGroups = texts[colGroups];
        form.m_strRealName = texts[colRealName];
        form.m_strTitle = texts[colTitle];
        form.m_strRemarks = texts[colRemarks];
        form.m_nCountry = 13;
        form.m_nYear = 8;
        form.m_nMonth = 5;
        view().ApplyFormToRow(form, true);
    }

    void measureInserts()
    {
        // Keys in force: Title, then Handle, then ID, as an author's catalogue is often kept.
        clickHeader(colHandle);
        clickHeader(colTitle);
        settle();
        CatalogueGenerator generator(7);
        std::vector<double> times, applied;
        for (int i = 0; i < m_inserts; ++i) {
            const QByteArrayList texts = generator.entry(0);
            QElapsedTimer timer;
            timer.start();
            insertOne(texts);
            applied.push_back(timer.nsecsElapsed() / 1e6);
            untilPainted();
            times.push_back(timer.nsecsElapsed() / 1e6);
            settle();
        }
        char detail[96];
        std::snprintf(detail, sizeof detail, "  (median of %d: applied %.1f; max %.1f)", m_inserts,
                      median(applied), *std::max_element(times.begin(), times.end()));
        report(insertTarget.name, median(times), &insertTarget, detail);
    }

    void measureScroll()
    {
        QScrollBar *bar = view().verticalScrollBar();
        view().scrollToTop();
        settle();

        QElapsedTimer timer;
        timer.start();
        view().scrollToBottom();
        untilPainted();
        report("scrollToBottom", timer.nsecsElapsed() / 1e6);
        view().scrollToTop();
        settle();

        // Dragging the thumb from top to bottom: a hundred frames.
        constexpr int steps = 100;
        std::vector<double> frames;
        timer.start();
        for (int i = 1; i <= steps; ++i) {
            QElapsedTimer frame;
            frame.start();
            bar->setValue(static_cast<int>(qint64(bar->maximum()) * i / steps));
            untilPainted();
            frames.push_back(frame.nsecsElapsed() / 1e6);
        }
        char detail[64];
        std::snprintf(detail, sizeof detail, "  (%d frames, max %.1f)", steps,
                      *std::max_element(frames.begin(), frames.end()));
        report("drag thumb top to bottom", timer.nsecsElapsed() / 1e6, nullptr, detail);

        // Page Down from the top, as the keyboard scrolls.
        view().scrollToTop();
        view().setCurrentIndex(view().model()->index(0, 0));
        settle();
        std::vector<double> pages;
        for (int i = 0; i < steps; ++i) {
            QElapsedTimer frame;
            frame.start();
            QTest::keyClick(&view(), Qt::Key_PageDown);
            untilPainted();
            pages.push_back(frame.nsecsElapsed() / 1e6);
        }
        std::snprintf(detail, sizeof detail, "  (median of %d, max %.1f)", steps,
                      *std::max_element(pages.begin(), pages.end()));
        report("page down", median(pages), nullptr, detail);
        settle();
    }

    QTemporaryDir m_home;
    int m_inserts;
    bool m_check;
    bool m_missed = false;
    int m_rows = 0;
    CTembroliaApp m_app;
    std::optional<PaintCounter> m_paints;
};

// Writes a generated catalogue of `rows` entries as the program would save it.
bool writeCatalogue(const QString &path, int rows)
{
    core::RowModel model;
    CatalogueGenerator().fill(model, rows);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    core::Archive archive(file, core::Archive::Mode::store, path);
    StoreCatalogue(archive, model);
    archive.Close();
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption rowsOption(QStringLiteral("rows"),
                                        QStringLiteral("Generate a catalogue of N rows."),
                                        QStringLiteral("N"));
    const QCommandLineOption insertsOption(QStringLiteral("inserts"),
                                           QStringLiteral("Inserts to measure (20)."),
                                           QStringLiteral("K"), QStringLiteral("20"));
    const QCommandLineOption checkOption(QStringLiteral("check"),
                                         QStringLiteral("Exit non-zero when a target is missed."));
    parser.addOptions({rowsOption, insertsOption, checkOption});
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("A catalogue to open."));
    parser.process(app);

    // Named files are found from where the bench was started, before it moves to a folder of
    // its own; one that does not open would stop the bench on a message box no one sees.
    QStringList files;
    for (const QString &file : parser.positionalArguments()) {
        QFile probe(file);
        if (!probe.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "tembrolia-gui-bench: %s: cannot open: %s\n", qPrintable(file),
                         qPrintable(probe.errorString()));
            return 2;
        }
        files << QFileInfo(file).absoluteFilePath();
    }

    Bench bench(std::max(1, parser.value(insertsOption).toInt()), parser.isSet(checkOption));
    QTemporaryDir folder;
    for (const QString &file : files)
        bench.run(file);
    QStringList sizes = parser.values(rowsOption);
    if (sizes.isEmpty() && parser.positionalArguments().isEmpty())
        sizes = {QStringLiteral("1000000"), QStringLiteral("100000")};
    for (const QString &size : sizes) {
        const int rows = size.toInt();
        const QString path = folder.filePath(QStringLiteral("generated-%1.cat").arg(rows));
        QElapsedTimer timer;
        timer.start();
        if (!writeCatalogue(path, rows)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 2;
        }
        std::printf("\ngenerated %d rows in %.0f ms (%lld bytes)\n", rows,
                    timer.nsecsElapsed() / 1e6, static_cast<long long>(QFile(path).size()));
        bench.run(path);
    }
    return bench.missed() ? 1 : 0;
}
