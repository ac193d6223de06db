// SPDX-License-Identifier: MIT
#include "platform/accessibility.h"

#include <QAccessibleWidget>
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

} // namespace

void install()
{
    QAccessible::installFactory(factory);
}

void setRole(QWidget *widget, QAccessible::Role role)
{
    widget->setProperty(roleProperty, static_cast<int>(role));
}

} // namespace accessibility
