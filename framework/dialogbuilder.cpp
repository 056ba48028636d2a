#include "framework/dialogbuilder.h"

#include "framework/dropdownlist.h"
#include "framework/editbox.h"
#include "framework/mnemonics.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVariant>

#include <algorithm>
#include <vector>

namespace framework {

namespace {

constexpr const char *idProperty = "dialogItemId";

// Rounded as the platform's MulDiv rounds.
int scale(int units, int base, int divisor)
{
    const long long product = static_cast<long long>(units) * base;
    const long long half = divisor / 2;
    return static_cast<int>(product >= 0 ? (product + half) / divisor : (product - half) / divisor);
}

QString text(const DialogItem &item)
{
    return QString::fromLatin1(item.text ? item.text : "");
}

Qt::FocusPolicy focusPolicy(const DialogItem &item)
{
    return item.style.testFlag(DialogItem::Style::tabStop) ? Qt::StrongFocus : Qt::ClickFocus;
}

QWidget *makeEditBox(const DialogItem &item, const DialogUnits &units, QWidget *parent)
{
    auto *edit = new EditBox(parent);
    edit->setFrame(item.style.testFlag(DialogItem::Style::border));
    edit->setFocusPolicy(focusPolicy(item));
    edit->setGeometry(units.toPixels(item.x, item.y, item.width, item.height));
    return edit;
}

QWidget *makeDropDownList(const DialogItem &item, const DialogUnits &units, QWidget *parent)
{
    auto *list = new DropDownList(item.style.testFlag(DialogItem::Style::sort), parent);
    list->setFocusPolicy(focusPolicy(item));
    list->view()->setVerticalScrollBarPolicy(item.style.testFlag(DialogItem::Style::vScroll)
                                                 ? Qt::ScrollBarAsNeeded
                                                 : Qt::ScrollBarAlwaysOff);
    // The template's height includes the opened list; the closed list is as high as its font
    // makes it, and the rest tells how many entries the opened list shows.
    const QRect area = units.toPixels(item.x, item.y, item.width, item.height);
    const int closedHeight = list->sizeHint().height();
    const int entryHeight = std::max(1, list->fontMetrics().height());
    list->setMaxVisibleItems(std::max(1, (area.height() - closedHeight) / entryHeight));
    list->setGeometry(area.x(), area.y(), area.width(), closedHeight);
    return list;
}

QWidget *makePushButton(const DialogItem &item, const DialogUnits &units, QWidget *parent)
{
    auto *button = new QPushButton(text(item), parent);
    button->setAutoDefault(true);
    button->setDefault(item.style.testFlag(DialogItem::Style::defaultButton));
    button->setFocusPolicy(focusPolicy(item));
    button->setGeometry(units.toPixels(item.x, item.y, item.width, item.height));
    return button;
}

QWidget *makeGroupBox(const DialogItem &item, const DialogUnits &units, QWidget *parent)
{
    auto *group = new QGroupBox(text(item), parent);
    group->setFocusPolicy(Qt::NoFocus);
    // A frame drawn behind its neighbours; clicks inside it belong to them. One that holds
    // controls of its own lets the clicks through to them (see placeInGroups).
    group->setAttribute(Qt::WA_TransparentForMouseEvents);
    group->setGeometry(units.toPixels(item.x, item.y, item.width, item.height));
    return group;
}

QWidget *makeLabel(const DialogItem &item, const DialogUnits &units, QWidget *parent)
{
    auto *label = new QLabel(text(item), parent);
    label->setTextFormat(Qt::PlainText);
    label->setFocusPolicy(Qt::NoFocus);
    Qt::Alignment horizontal = Qt::AlignLeft;
    if (item.style.testFlag(DialogItem::Style::center))
        horizontal = Qt::AlignHCenter;
    else if (item.style.testFlag(DialogItem::Style::right))
        horizontal = Qt::AlignRight;
    label->setAlignment(horizontal | Qt::AlignTop);
    const QRect area = units.toPixels(item.x, item.y, item.width, item.height);
    // A label one line high is better cut at its end than wrapped out of sight.
    label->setWordWrap(area.height() >= 2 * label->fontMetrics().height());
    label->setGeometry(area);
    return label;
}

QWidget *makeIcon(const DialogItem &item, const DialogUnits &units, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setFocusPolicy(Qt::NoFocus);
    // As on the desktop platform, an icon keeps its own size whatever the template says.
    const int size = label->style()->pixelMetric(QStyle::PM_LargeIconSize);
    label->setPixmap(QIcon(text(item)).pixmap(size, size));
    const QRect area = units.toPixels(item.x, item.y, item.width, item.height);
    label->setGeometry(area.x(), area.y(), size, size);
    return label;
}

QWidget *makeControl(const DialogItem &item, const DialogUnits &units, QWidget *parent)
{
    switch (item.kind) {
    case DialogItem::Kind::editBox:
        return makeEditBox(item, units, parent);
    case DialogItem::Kind::dropDownList:
        return makeDropDownList(item, units, parent);
    case DialogItem::Kind::pushButton:
        return makePushButton(item, units, parent);
    case DialogItem::Kind::groupBox:
        return makeGroupBox(item, units, parent);
    case DialogItem::Kind::label:
        return makeLabel(item, units, parent);
    case DialogItem::Kind::icon:
        return makeIcon(item, units, parent);
    }
    return makeLabel(item, units, parent);
}

// A label's text as a screen reader says it: without its mnemonic marks and its closing colon.
QString spokenText(const QString &labelText)
{
    QString spoken = withoutMnemonicMarks(labelText).trimmed();
    if (spoken.endsWith(QLatin1Char(':')))
        spoken.chop(1);
    return spoken.trimmed();
}

// As on the platform, an edit box or a list is named by the label before it: the nearest label
// on its line that ends to its left. The label becomes its buddy, which tells a screen reader
// the same; the tab order stays the template's.
void nameByLabels(const QList<QWidget *> &controls)
{
    for (QWidget *control : controls) {
        if (!qobject_cast<EditBox *>(control) && !qobject_cast<DropDownList *>(control))
            continue;
        const QRect area = control->geometry();
        QLabel *nearest = nullptr;
        for (QWidget *other : controls) {
            auto *label = qobject_cast<QLabel *>(other);
            if (!label || !label->pixmap().isNull() || label->text().isEmpty())
                continue;
            const QRect text = label->geometry();
            const bool sameLine = text.top() <= area.bottom() && text.bottom() >= area.top();
            if (sameLine && text.right() < area.left() &&
                (!nearest || text.right() > nearest->geometry().right()))
                nearest = label;
        }
        if (nearest) {
            nearest->setBuddy(control);
            control->setAccessibleName(spokenText(nearest->text()));
            // The opened list of entries is the list's too.
            if (auto *list = qobject_cast<DropDownList *>(control))
                list->view()->setAccessibleName(control->accessibleName());
        }
    }
}

// As on the platform, a group box holds the controls that lie inside its frame: each control
// becomes a child of the smallest group box around it, at the same place in the dialog, so that
// a screen reader hears the group with its fields.
void placeInGroups(const QList<QWidget *> &controls)
{
    for (QWidget *control : controls) {
        if (qobject_cast<QGroupBox *>(control))
            continue;
        const QRect area = control->geometry();
        QGroupBox *around = nullptr;
        for (QWidget *other : controls) {
            auto *group = qobject_cast<QGroupBox *>(other);
            if (!group || !group->geometry().contains(area))
                continue;
            const QSize size = group->size();
            if (!around || size.width() * size.height() < around->width() * around->height())
                around = group;
        }
        if (!around)
            continue;
        control->setParent(around);
        control->move(area.topLeft() - around->pos());
        around->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    }
}

// A screen reader walks a dialog's children in their order, so they stand in the tab order: a
// tab stop at its place, a label just before the control it names, a group box where its first
// control stands, anything else at its place in the template. Where two of them overlap, the
// one listed first stays on top, as the platform stacks them.
void orderAsTheTabOrder(const QList<QWidget *> &controls)
{
    std::vector<double> keys(static_cast<std::size_t>(controls.size()));
    for (qsizetype i = 0; i < controls.size(); ++i) {
        double key = static_cast<double>(i);
        if (const auto *label = qobject_cast<QLabel *>(controls[i]); label && label->buddy())
            key = static_cast<double>(controls.indexOf(label->buddy())) - 0.5;
        keys[static_cast<std::size_t>(i)] = key;
    }
    for (qsizetype i = 0; i < controls.size(); ++i) {
        if (auto *group = qobject_cast<QGroupBox *>(controls[i]->parentWidget())) {
            const auto g = static_cast<std::size_t>(controls.indexOf(group));
            keys[g] = std::min(keys[g], keys[static_cast<std::size_t>(i)]);
        }
    }
    std::vector<qsizetype> order(keys.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<qsizetype>(i);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        return keys[static_cast<std::size_t>(a)] < keys[static_cast<std::size_t>(b)];
    });
    // Each raise puts a control last among its siblings, which is where a reader comes to it.
    for (const qsizetype i : order)
        controls[i]->raise();
    for (qsizetype i = 0; i < controls.size(); ++i) {
        for (qsizetype j = i + 1; j < controls.size(); ++j) {
            if (controls[j]->parentWidget() == controls[i]->parentWidget() &&
                controls[j]->geometry().intersects(controls[i]->geometry()))
                controls[j]->stackUnder(controls[i]);
        }
    }
}

} // namespace

DialogUnits::DialogUnits(const QFont &font)
{
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    m_baseX = std::max(1, (letters / 26 + 1) / 2);
    m_baseY = std::max(1, metrics.height());
}

int DialogUnits::toPixelsX(int units) const
{
    return scale(units, m_baseX, 4);
}

int DialogUnits::toPixelsY(int units) const
{
    return scale(units, m_baseY, 8);
}

int DialogUnits::fromPlatformPixelsX(int pixels) const
{
    return scale(pixels, m_baseX, platformBaseX);
}

QRect DialogUnits::toPixels(int x, int y, int width, int height) const
{
    return QRect(toPixelsX(x), toPixelsY(y), toPixelsX(width), toPixelsY(height));
}

QFont dialogFont(const DialogTemplate &dialogTemplate)
{
    const QString family =
        QString::fromLatin1(dialogTemplate.fontFamily ? dialogTemplate.fontFamily : "");
    QFont font = QApplication::font();
    // Font matching always finds something; only the family itself will do.
    const auto installed = [](const QString &name) {
        return QFontInfo(QFont(name)).family().compare(name, Qt::CaseInsensitive) == 0;
    };
    const QString substitute = QString::fromLatin1(substituteDialogFamily);
    if (!family.isEmpty() && installed(family))
        font = QFont(family);
    else if (!family.isEmpty() && installed(substitute))
        font = QFont(substitute);
    if (dialogTemplate.pointSize > 0)
        font.setPointSize(dialogTemplate.pointSize);
    return font;
}

QList<QWidget *> buildDialog(QDialog &dialog, const DialogTemplate &dialogTemplate)
{
    using Frame = DialogTemplate::Frame;
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
    if (dialogTemplate.frame.testFlag(Frame::caption))
        flags |= Qt::WindowTitleHint;
    if (dialogTemplate.frame.testFlag(Frame::systemMenu))
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    dialog.setWindowFlags(flags);
    if (dialogTemplate.caption && *dialogTemplate.caption)
        dialog.setWindowTitle(QString::fromLatin1(dialogTemplate.caption));

    dialog.setFont(dialogFont(dialogTemplate));
    const DialogUnits units(dialog.font());
    const QSize size(units.toPixelsX(dialogTemplate.width), units.toPixelsY(dialogTemplate.height));
    if (dialogTemplate.frame.testFlag(Frame::modalFrame)) {
        dialog.setSizeGripEnabled(false);
        dialog.setFixedSize(size);
    } else {
        dialog.resize(size);
    }

    QList<QWidget *> controls;
    for (const DialogItem &item : dialogTemplate.items) {
        QWidget *control = makeControl(item, units, &dialog);
        control->setProperty(idProperty, item.id);
        controls.append(control);
    }
    nameByLabels(controls);
    placeInGroups(controls);
    orderAsTheTabOrder(controls);
    QWidget *previousTabStop = nullptr;
    for (qsizetype i = 0; i < controls.size(); ++i) {
        if (!dialogTemplate.items[static_cast<std::size_t>(i)].style.testFlag(
                DialogItem::Style::tabStop))
            continue;
        if (previousTabStop)
            QWidget::setTabOrder(previousTabStop, controls[i]);
        previousTabStop = controls[i];
    }
    return controls;
}

QWidget *dialogItem(const QWidget &dialog, int id)
{
    // Also the controls inside a group box.
    const QList<QWidget *> children = dialog.findChildren<QWidget *>();
    for (QWidget *child : children) {
        if (dialogItemId(*child) == id)
            return child;
    }
    return nullptr;
}

int dialogItemId(const QWidget &control)
{
    const QVariant id = control.property(idProperty);
    return id.isValid() ? id.toInt() : -1;
}

} // namespace framework
