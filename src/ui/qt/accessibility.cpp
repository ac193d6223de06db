// SPDX-License-Identifier: MIT
#include "ui/qt/accessibility.h"

#include <QAccessibleWidget>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QVariant>
#include <QWidget>

namespace accessibility {

namespace {

constexpr char roleProperty[] = "kavorinAccessibleRole";

// Reads the role when asked rather than when built: Qt caches the interface of a widget from
// the first query, which may come while the widget is still being set up.
class WidgetWithOwnRole : public QAccessibleWidget
{
public:
    explicit WidgetWithOwnRole(QWidget *widget) : QAccessibleWidget(widget) {}

    QAccessible::Role role() const override
    {
        const QVariant own = widget()->property(roleProperty);
        if (own.isValid())
            return static_cast<QAccessible::Role>(own.toInt());
        return widget()->isWindow() ? QAccessible::Window : QAccessibleWidget::role();
    }
};

// Qt asks the factories for each class from the most derived one upwards, the last installed
// first: "QWidget" is reached only for widgets that no other factory claimed.
QAccessibleInterface *factory(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    if (className != QLatin1String("QWidget") && !object->property(roleProperty).isValid())
        return nullptr;
    return new WidgetWithOwnRole(static_cast<QWidget *>(object));
}

// Qt's AT-SPI bridge sends only some state changes (checked, focused, enabled, active) to the
// accessibility bus. The editable state goes as the bridge would send it: on the bridge's own
// connection (Qt names it "a11y"), from the object's path, with the application's root as the
// signal's last argument.
void sendAtSpiStateChange(QAccessibleInterface *interface, const char *state, bool on)
{
    QDBusConnection bus(QStringLiteral("a11y"));
    if (!bus.isConnected())
        return;
    const QString path = QStringLiteral("/org/a11y/atspi/accessible/%1").arg(QAccessible::uniqueId(interface));
    QDBusMessage signal =
        QDBusMessage::createSignal(path, QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("StateChanged"));
    QDBusArgument root;
    root.beginStructure();
    root << bus.baseService() << QDBusObjectPath(QStringLiteral("/org/a11y/atspi/accessible/root"));
    root.endStructure();
    signal << QString::fromLatin1(state) << int(on) << 0 << QVariant::fromValue(QDBusVariant(0))
           << QVariant::fromValue(root);
    bus.send(signal);
}

} // namespace

void install()
{
    QAccessible::installFactory(factory);
}

void setRole(QWidget *widget, QAccessible::Role role)
{
    widget->setProperty(roleProperty, static_cast<int>(role));
}

void announceEditable(QWidget *textBox, bool editable)
{
    if (!QAccessible::isActive())
        return;
    QAccessible::State changed;
    changed.readOnly = true;
    changed.editable = true;
    QAccessibleStateChangeEvent event(textBox, changed);
    QAccessible::updateAccessibility(&event);
    if (QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(textBox))
        sendAtSpiStateChange(interface, "editable", editable);
}

} // namespace accessibility
