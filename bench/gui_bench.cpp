// How the cover table feels with a large catalogue: opening a file to the first painted frame,
// sorting by a click on each header, an Insert and an Edit with their re-sort, scrolling from
// top to bottom, and the peak memory of the window holding the catalogue. Each measure runs in
// a shown window and ends once the viewport has painted the result.
//
//   tembrolia-gui-bench [--rows N]... [--profile collector|bench] [--inserts K] [--check]
//                       [--open-only] [catalogue-file]
//
// Without --rows it measures 1,000,000 and 100,000 generated rows, shaped like a collector's
// catalogue unless --profile bench asks for the first bench's rows; a file is measured as it is.
// --check exits non-zero when a target is missed.

#include "app/tembroliaapp.h"
#include "bench/cataloguegen.h"
#include "core/archive.h"
#include "core/cataloguefile.h"
#include "core/columns.h"
#include "core/rowsort.h"
#include "core/sortparams.h"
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
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <numeric>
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

struct Limit
{
    int rows; // the size the limit is set for
    double ms;
};

struct Target
{
    const char *name;
    std::vector<Limit> limits;
    // The limit for this many rows, if one is set for it.
    const Limit *limitFor(int rows) const
    {
        for (const Limit &limit : limits) {
            if (limit.rows == rows)
                return &limit;
        }
        return nullptr;
    }
};

const Target openTarget{"open to first paint", {{1'000'000, 1500}, {10'000'000, 2000}}};
const Target sortTarget{"header-click sort", {{1'000'000, 1000}, {10'000'000, 1500}}};
const Target insertTarget{"insert with re-sort",
                          {{100'000, 30}, {1'000'000, 16}, {10'000'000, 100}}};
const Target editTarget{"edit with re-sort", {{1'000'000, 16}, {10'000'000, 100}}};

// The process's peak resident memory so far, in bytes, and a fresh start for it.
qint64 peakMemory()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

void resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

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
    Bench(int inserts, bool check, bool openOnly)
        : m_inserts(inserts), m_check(check), m_openOnly(openOnly)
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
        const qint64 fileSize = QFile(path).size();
        resetPeakMemory();
        measureOpen(path);
        m_rows = view().rows().count();
        std::printf("  %d rows\n", m_rows);
        reportMemory("peak holding the file", fileSize);
        if (m_openOnly)
            return;
        measureHeaderClicks();
        measureSortEngine();
        measureInserts();
        measureEdits();
        measureScroll();
        reportMemory("peak after every measure", fileSize, false);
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
        if (const Limit *limit = target ? target->limitFor(m_rows) : nullptr) {
            const bool ok = ms <= limit->ms;
            m_missed |= !ok;
            std::printf("   target %.0f ms: %s", limit->ms, ok ? "ok" : "MISSED");
        }
        std::printf("\n");
        std::fflush(stdout);
    }

    // Against 1.25 x the file + 30 MiB, the target for holding the file at a million rows and
    // more; the peak after the measures, with the sorts' working room, is shown beside it.
    void reportMemory(const char *what, qint64 fileSize, bool judged = true)
    {
        const qint64 peak = peakMemory();
        const double mib = 1024.0 * 1024.0;
        const double limit = 1.25 * double(fileSize) + 30 * mib;
        std::printf("  %-30s %9.1f MiB  (%.2f x the file)", what, double(peak) / mib,
                    double(peak) / double(fileSize));
        if (judged && m_rows >= 1'000'000) {
            const bool ok = double(peak) <= limit;
            m_missed |= !ok;
            std::printf("   target %.0f MiB: %s", limit / mib, ok ? "ok" : "MISSED");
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
        // Every column once, Handle once more to reverse it, then ID again.
        const struct
        {
            int column;
            const char *label;
        } clicks[] = {{core::colTitle, "click Title"},
                      {core::colHandle, "click Handle"},
                      {core::colHandle, "click Handle again (reverse)"},
                      {core::colDate, "click Date"},
                      {core::colGroups, "click Group(s)"},
                      {core::colRealName, "click Real name"},
                      {core::colCountry, "click Country"},
                      {core::colRemarks, "click Additional remarks"},
                      {core::colId, "click ID"}};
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

    // The list's sort against a plain stable sort with CompareRows, both giving the order only,
    // by Title, Handle, ID; the plain one only up to a million rows, where it takes seconds.
    void measureSortEngine()
    {
        if (m_rows > 1'000'000)
            return;
        core::SortParams params;
        params.pView = &view().rows();
        params.nColumn[0] = core::colTitle;
        params.nColumn[1] = core::colHandle;
        params.nColumn[2] = core::colId;
        std::vector<double> engine, plain;
        for (int i = 0; i < 3; ++i) {
            QElapsedTimer timer;
            timer.start();
            const std::vector<qint32> order = sortedOrder(view().rows(), params);
            engine.push_back(timer.nsecsElapsed() / 1e6);
            std::vector<qint32> keys(order.size());
            std::iota(keys.begin(), keys.end(), 0);
            timer.start();
            std::stable_sort(keys.begin(), keys.end(), [&params](qint32 a, qint32 b) {
                return core::CompareRows(a, b, &params) < 0;
            });
            plain.push_back(timer.nsecsElapsed() / 1e6);
            if (keys != order)
                std::fprintf(stderr, "the two orders differ\n");
        }
        char detail[64];
        std::snprintf(detail, sizeof detail, "  (median of 3; stable_sort %.0f ms)", median(plain));
        report("sort engine, Title Handle ID", median(engine), nullptr, detail);
    }

    // The Insert command once the form has closed with OK: the view's own apply step appends
    // the row, numbers it, sets its texts and re-sorts.
    void insertOne(const QByteArrayList &texts)
    {
        CItemDlg form;
        fillForm(form, texts, 13, 8, 5);
        form.m_bInsert = 1;
        view().ApplyFormToRow(form, true);
    }

    // The form as a user leaves it: the generated texts, and a country, year and month chosen.
    static void fillForm(CItemDlg &form, const QByteArrayList &texts, int country, int year,
                         int month)
    {
        form.m_strHandle = texts[core::colHandle];
        form.m_strGroups = texts[core::colGroups];
        form.m_strRealName = texts[core::colRealName];
        form.m_strTitle = texts[core::colTitle];
        form.m_strRemarks = texts[core::colRemarks];
        form.m_nCountry = country;
        form.m_nYear = year;
        form.m_nMonth = month;
    }

    // Times `m_inserts` changes to one row each: `prepare(i)` sets the i-th up untimed, `apply`
    // makes it. Reports the median until the list has painted it, as `target`, with the median
    // of the change alone and the slowest.
    void measureChanges(const Target &target, const std::function<void(int)> &prepare,
                        const std::function<void()> &apply)
    {
        std::vector<double> times, applied;
        for (int i = 0; i < m_inserts; ++i) {
            prepare(i);
            QElapsedTimer timer;
            timer.start();
            apply();
            applied.push_back(timer.nsecsElapsed() / 1e6);
            untilPainted();
            times.push_back(timer.nsecsElapsed() / 1e6);
            settle();
        }
        char detail[96];
        std::snprintf(detail, sizeof detail, "  (median of %d: applied %.1f; max %.1f)", m_inserts,
                      median(applied), *std::max_element(times.begin(), times.end()));
        report(target.name, median(times), &target, detail);
    }

    void measureInserts()
    {
        // Keys in force: Title, then Handle, then ID, as an author's catalogue is often kept.
        clickHeader(core::colHandle);
        clickHeader(core::colTitle);
        settle();
        CatalogueGenerator generator(7);
        QByteArrayList texts;
        measureChanges(
            insertTarget, [&](int) { texts = generator.entry(0); }, [&] { insertOne(texts); });
    }

    // The Edit command once the form has closed with OK, on a row picked at random: new texts,
    // the ID kept, then the re-sort moves the row to its place.
    void measureEdits()
    {
        CatalogueGenerator generator(11);
        quint32 pick = 12345;
        std::optional<CItemDlg> form;
        measureChanges(
            editTarget,
            [&](int) {
                pick = pick * 1103515245u + 12345u;
                const int row = static_cast<int>(pick % quint32(view().rows().count()));
                view().setCurrentIndex(view().model()->index(row, 0));
                settle();
                form.emplace();
                fillForm(*form, generator.entry(0), 7, 3, 2);
                form->m_bInsert = 0;
            },
            [&] { view().ApplyFormToRow(*form, false); });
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
    bool m_openOnly;
    bool m_missed = false;
    int m_rows = 0;
    CTembroliaApp m_app;
    std::optional<PaintCounter> m_paints;
};

// Writes a generated catalogue of `rows` entries as the program would save it.
bool writeCatalogue(const QString &path, int rows, CatalogueGenerator::Profile profile)
{
    core::RowModel model;
    CatalogueGenerator(1997, profile).fill(model, rows);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    core::Archive archive(file, core::Archive::Mode::store, path);
    storeCatalogue(archive, model);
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
    const QCommandLineOption openOnlyOption(
        QStringLiteral("open-only"), QStringLiteral("Measure the open and its memory alone."));
    const QCommandLineOption profileOption(
        QStringLiteral("profile"),
        QStringLiteral("Rows generated: collector (default) or bench (the first bench's)."),
        QStringLiteral("PROFILE"), QStringLiteral("collector"));
    // The bench runs itself with this to write a catalogue: the generator's memory, which the
    // allocator keeps after it is freed, stays out of the process that measures the window.
    QCommandLineOption writeOption(QStringLiteral("write-generated"),
                                   QStringLiteral("Write N generated rows to FILE, and exit."),
                                   QStringLiteral("N:FILE"));
    writeOption.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOptions(
        {rowsOption, insertsOption, checkOption, openOnlyOption, profileOption, writeOption});
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("A catalogue to open."));
    parser.process(app);
    auto profile = CatalogueGenerator::Profile::collector;
    if (!CatalogueGenerator::profileNamed(parser.value(profileOption).toLatin1(), &profile)) {
        std::fprintf(stderr, "tembrolia-gui-bench: unknown profile %s\n",
                     qPrintable(parser.value(profileOption)));
        return 2;
    }
    if (parser.isSet(writeOption)) {
        const QString value = parser.value(writeOption);
        const qsizetype colon = value.indexOf(QLatin1Char(':'));
        return writeCatalogue(value.mid(colon + 1), value.left(colon).toInt(), profile) ? 0 : 2;
    }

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

    // The catalogues are generated before the window starts, each by a run of the bench of its
    // own: what the window holds is measured, not what the bench made before it.
    QTemporaryDir folder;
    QStringList sizes = parser.values(rowsOption);
    if (sizes.isEmpty() && parser.positionalArguments().isEmpty())
        sizes = {QStringLiteral("1000000"), QStringLiteral("100000")};
    for (const QString &size : sizes) {
        const int rows = size.toInt();
        const QString path = folder.filePath(QStringLiteral("generated-%1.cat").arg(rows));
        QElapsedTimer timer;
        timer.start();
        const int written = QProcess::execute(
            QCoreApplication::applicationFilePath(),
            {QStringLiteral("--profile"), parser.value(profileOption),
             QStringLiteral("--write-generated"), QStringLiteral("%1:%2").arg(rows).arg(path)});
        if (written != 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 2;
        }
        std::printf("generated %d rows in %.0f ms (%lld bytes)\n", rows, timer.nsecsElapsed() / 1e6,
                    static_cast<long long>(QFile(path).size()));
        files << path;
    }

    Bench bench(std::max(1, parser.value(insertsOption).toInt()), parser.isSet(checkOption),
                parser.isSet(openOnlyOption));
    for (const QString &file : files)
        bench.run(file);
    return bench.missed() ? 1 : 0;
}
