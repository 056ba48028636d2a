/*
 * Takes over Qt's message handling while the application object is being made, so that a fatal
 * message ends in the program's own line on stderr. The constructor installs guardedHandler, which
 * stores other messages in held; on a fatal one it asks triedDisplays for the displays to name,
 * prints and exits. The destructor puts the former handler back and replays the store in order.
 * Both variables belong to the whole process, so one guard may live at a time.
 */
#include "app/displayguard.h"

#include <QByteArray>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct HeldMessage
{
    QtMsgType type;
    QString text;
};

QtMessageHandler previousHandler = nullptr;
std::vector<HeldMessage> held;

// What Qt was asked to open, in the user's words.
QString triedDisplays()
{
    QStringList tried;
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty())
        tried << QStringLiteral("the platform %1").arg(QString::fromLocal8Bit(platform));
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    if (!wayland.isEmpty()) {
        const QString plugin = QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                               QStringLiteral("/platforms/libqwayland-generic.so");
        tried
            << (QFileInfo::exists(plugin)
                    ? QStringLiteral("the Wayland display %1").arg(QString::fromLocal8Bit(wayland))
                    : QStringLiteral("the Wayland display %1, for which Qt's Wayland plugin "
                                     "is not installed")
                          .arg(QString::fromLocal8Bit(wayland)));
    }
    const QByteArray x = qgetenv("DISPLAY");
    if (!x.isEmpty())
        tried << QStringLiteral("the X display %1").arg(QString::fromLocal8Bit(x));
    return tried.join(QStringLiteral(", "));
}

void guardedHandler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type != QtFatalMsg) {
        // Type and text alone are kept: the context's pointers need not outlive this call, so the
        // replay passes an empty context.
        held.push_back({type, text});
        return;
    }
    (void)context;
    const QString tried = triedDisplays();
    const QByteArray line =
        (QStringLiteral("Tembrolia: no display to open a window on") +
         (tried.isEmpty() ? QString() : QStringLiteral(" (tried %1)").arg(tried)) +
         QStringLiteral("; tembrolia-cli works without one.\n"))
            .toLocal8Bit();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    // _Exit runs no exit handlers and need not flush stdio, hence the flush here.
    std::fflush(stderr);
    // Qt would abort once this returns; nothing of the program has started yet.
    std::_Exit(1);
}

} // namespace

DisplayGuard::DisplayGuard()
{
    previousHandler = qInstallMessageHandler(guardedHandler);
}

DisplayGuard::~DisplayGuard()
{
    // The former handler must be back before the replay, or guardedHandler would put the messages
    // into held again.
    qInstallMessageHandler(previousHandler);
    const std::vector<HeldMessage> messages = std::move(held);
    held.clear();
    for (const HeldMessage &message : messages) {
        const QMessageLogContext context;
        qt_message_output(message.type, context, message.text);
    }
}
