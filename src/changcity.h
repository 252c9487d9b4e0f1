#pragma once

#include "citylist.h"
#include "config.h"

#include <QDialog>
#include <QMap>
#include <QSharedPointer>
#include <QString>

class QModelIndex;
class Ui_ChangCity;

// The dialog in which the user types the Chinese name of a new city. A name that the city
// list holds is announced through setCurrentCity; any other is refused with a warning.
// While the user types, it suggests the places whose name or pinyin begins with the text;
// picking one fills in its name and remembers which of the places of that name it was.
class ChangCity : public QDialog
{
    Q_OBJECT

public:
    explicit ChangCity(QWidget *parent = nullptr,
                       const QString &cityListPath = QString::fromLatin1(Config::cityListPath));
    ~ChangCity() override;

    void setOldCity(QString city);
    // The id of the place last picked from the suggestions while its name is still the one
    // given; empty for a name typed by hand.
    QString pickedCityId(const QString &city) const;

signals:
    void setCurrentCity(QString city);

public slots:
    // The answer to setCurrentCity while the dialog waits in its emit: whether the settings
    // file at path stored the new city. One it could not store is warned of, not confirmed.
    void cityStored(bool stored, const QString &path);

protected:
    // Each time it opens: beside the window it was opened from, with the keyboard in the line
    // edit and its text selected, so that typing replaces the city typed last time.
    void showEvent(QShowEvent *event) override;

private slots:
    void on_pushButtonOk_clicked();

private:
    void InitData(const QString &cityListPath);
    void InitCompleter();
    // Fills in the suggestion's name and remembers which place of that name it is.
    void takeSuggestion(const QModelIndex &index);

    QSharedPointer<const CityList::Directory> cities;
    QMap<QString, QString> cityNameMap;
    QString pickedName;
    QString pickedId;
    QString unsavedPath; // set during the emit of setCurrentCity when the city was not stored
    Ui_ChangCity *ui;
};
