#pragma once

#include "citylist.h"
#include "config.h"

#include <QDialog>
#include <QMap>
#include <QSharedPointer>
#include <QString>

class Ui_ChangCity;

// The dialog in which the user types the Chinese name of a new city. A name that the city
// list holds is announced through setCurrentCity; any other is refused with a warning.
class ChangCity : public QDialog
{
    Q_OBJECT

public:
    explicit ChangCity(QWidget *parent = nullptr,
                       const QString &cityListPath = QString::fromLatin1(Config::cityListPath));
    ~ChangCity() override;

    void setOldCity(QString city);

signals:
    void setCurrentCity(QString city);

private slots:
    void on_pushButtonOk_clicked();

private:
    void InitData(const QString &cityListPath);

    QSharedPointer<const CityList::Directory> cities;
    QMap<QString, QString> cityNameMap;
    Ui_ChangCity *ui;
};
