// SPDX-License-Identifier: MIT
#include "ui/qt/hints.h"

#include "ui/qt/application.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace hints {

namespace {

// The pointer moves straight on when it reaches the next control sooner than a hint at rest
// would have come on the way.
constexpr int straightOnWithin = Application::hintDelay;

// Qt takes a tip down only 300 ms after the pointer has left its control, even through
// QToolTip::hideText; at a click it closes the tip at once, in this way.
void hideNow()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->inherits("QTipLabel") && window->isVisible()) {
            window->close();
            window->deleteLater();
        }
    }
}

class HintWatcher : public QObject
{
public:
    using QObject::QObject;

    int wakeUpDelay(const QWidget *widget) const
    {
        const bool straightOn =
            m_leftHintedControl.isValid() && !m_leftHintedControl.hasExpired(straightOnWithin) && widget != m_left;
        return straightOn ? Application::hintFollowDelay : Application::hintDelay;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::ToolTip:
            // Qt asks the control under the pointer first; the first one with a hint shows it.
            if (watched->isWidgetType() && !static_cast<QWidget *>(watched)->toolTip().isEmpty()) {
                m_hinted = watched;
                m_leftHintedControl.invalidate();
            }
            break;
        case QEvent::Leave:
            if (watched == m_hinted) {
                hideNow();
                m_left = m_hinted;
                m_hinted = nullptr;
                m_leftHintedControl.start();
            }
            break;
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            hideNow();
            m_hinted = nullptr;
            m_leftHintedControl.invalidate();
            break;
        default:
            break;
        }
        return false;
    }

private:
    // The control whose hint showed while the pointer is still on it.
    QPointer<QObject> m_hinted;
    // The control it last left, and since when.
    QPointer<QObject> m_left;
    QElapsedTimer m_leftHintedControl;
};

HintWatcher *watcher = nullptr;

} // namespace

void install()
{
    watcher = new HintWatcher(qApp);
    qApp->installEventFilter(watcher);
}

int wakeUpDelay(const QWidget *widget)
{
    return watcher ? watcher->wakeUpDelay(widget) : Application::hintDelay;
}

} // namespace hints
