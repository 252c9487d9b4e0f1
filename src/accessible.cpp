/*
 * Gives Qt's accessibility layer its own nodes for two widgets. Qt passes a class name and an
 * object to a factory installed once, which answers with a window node for the panel or a gauge
 * node carrying a value for the ring. Neither node stores what it reports: children and degrees
 * are looked up in the live widgets at each query.
 */
#include "accessible.h"

#include "temperature.h"
#include "weather.h"
#include "widget.h"

#include <dcircleprogress.h>

#include <QAccessibleWidget>
#include <QLabel>

namespace {
// The panel's row as it reads from left to right.
class PanelAccessible : public QAccessibleWidget
{
public:
    explicit PanelAccessible(QWidget *panel)
        : QAccessibleWidget(panel, QAccessible::Window)
    {
    }

    int childCount() const override { return shown().size(); }

    QAccessibleInterface *child(int index) const override
    {
        const QList<QWidget *> row = shown();
        // The row can shrink between a caller's count and this call, so the index is checked
        // against the row as it is now: with three parts shown, 3 gives null.
        if (index < 0 || index >= row.size())
            return nullptr;
        return QAccessible::queryAccessibleInterface(row.at(index));
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child ? shown().indexOf(qobject_cast<QWidget *>(child->object())) : -1;
    }

private:
    QList<QWidget *> shown() const
    {
        QList<QWidget *> row;
        // The order here is the reading order. isVisibleTo() looks no higher than the panel, so a
        // panel that is itself hidden still lists its parts.
        for (QWidget *part : {static_cast<QWidget *>(widget()->findChild<Temperature *>()),
                              widget()->findChild<QWidget *>(QStringLiteral("label_up")),
                              widget()->findChild<QWidget *>(QStringLiteral("label_down")),
                              static_cast<QWidget *>(widget()->findChild<Weather *>())})
            if (part && part->isVisibleTo(widget()))
                row.append(part);
        return row;
    }
};

// The ring and its text as one gauge: the name says the reading, the value is the degrees.
class GaugeAccessible : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit GaugeAccessible(QWidget *gauge)
        : QAccessibleWidget(gauge, QAccessible::ProgressBar)
    {
    }

    // The ring's own text would say the reading a second time.
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // Qt reaches the value methods only through this cast; without it the gauge would have no
        // value to report.
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QVariant currentValue() const override
    {
        const auto *ring = widget()->findChild<Dtk::Widget::DCircleProgress *>();
        return ring ? ring->value() : 0;
    }
    void setCurrentValue(const QVariant &) override {} // a reading, not a control
    // The ring is full at 100 degrees, as it draws them.
    QVariant maximumValue() const override { return ringFull; }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 1; }

private:
    static constexpr int ringFull = 100;
};

// Qt asks with the most derived class name first, so these nodes win over the plain QWidget one.
// The casts rule out an unrelated class of the same name, and null lets Qt ask further.
QAccessibleInterface *panelInterfaces(const QString &className, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget)
        return nullptr;
    if (className == QLatin1String("Widget") && qobject_cast<Widget *>(object))
        return new PanelAccessible(widget);
    if (className == QLatin1String("Temperature") && qobject_cast<Temperature *>(object))
        return new GaugeAccessible(widget);
    return nullptr;
}
}

void installAccessibleInterfaces()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(panelInterfaces);
}
