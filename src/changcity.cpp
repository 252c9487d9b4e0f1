#include "changcity.h"
#include "ui_changcity.h"

#include "fontsizes.h"
#include "language.h"
#include "placement.h"

#include <QAbstractItemView>
#include <QAbstractListModel>
#include <QCompleter>
#include <QDir>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScrollBar>
#include <QShowEvent>

#include <functional>

namespace {
constexpr int nameRole = Qt::UserRole;
constexpr int idRole = Qt::UserRole + 1;

// The suggestions for the text typed so far, shown by their labels.
class PlaceModel : public QAbstractListModel
{
public:
    PlaceModel(QSharedPointer<const CityList::Directory> cities, QObject *parent)
        : QAbstractListModel(parent)
        , cities(std::move(cities))
    {
    }

    void setTyped(const QString &typed)
    {
        beginResetModel();
        rows = CityList::suggestions(*cities, typed);
        endResetModel();
    }

    int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : rows.size(); }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid() || index.row() >= rows.size())
            return {};
        const CityList::Place &place = cities->places.at(rows.at(index.row()));
        switch (role) {
        case Qt::DisplayRole:
            return CityList::label(place, Language::placeNames());
        case nameRole:
            return place.name;
        case idRole:
            return place.id;
        default:
            return {};
        }
    }

private:
    QSharedPointer<const CityList::Directory> cities;
    QVector<int> rows;
};

// The model has chosen its rows already (by pinyin too, which the completer's own prefix
// match cannot do), so every row is shown; a pick fills in the Chinese name alone.
class PlaceCompleter : public QCompleter
{
public:
    using QCompleter::QCompleter;

    QStringList splitPath(const QString &) const override { return {QString()}; }
    QString pathFromIndex(const QModelIndex &index) const override { return index.data(nameRole).toString(); }
};

// Return in the open suggestion list with none highlighted is Return in the line edit, which
// presses the dialog's button; the list alone would only close itself. `beforeSubmit` runs
// first, while the list still holds its rows.
class ReturnWithoutHighlight : public QObject
{
public:
    ReturnWithoutHighlight(QAbstractItemView *list, QLineEdit *edit, std::function<void()> beforeSubmit)
        : QObject(list)
        , list(list)
        , edit(edit)
        , beforeSubmit(std::move(beforeSubmit))
    {
        list->installEventFilter(this);
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key != Qt::Key_Return && key != Qt::Key_Enter) || list->currentIndex().isValid())
            return false;
        beforeSubmit();
        list->hide();
        QCoreApplication::sendEvent(edit, event);
        return true;
    }

private:
    QAbstractItemView *list;
    QLineEdit *edit;
    std::function<void()> beforeSubmit;
};
}

ChangCity::ChangCity(QWidget *parent, const QString &cityListPath)
    : QDialog(parent)
    , ui(new Ui_ChangCity)
{
    ui->setupUi(this);
    setWindowTitle(tr("更改城市"));
    // As large as its texts need at the desktop's font, never smaller than designed, and
    // not resizable.
    setFixedSize(FontSizes::dialogSize(sizeHint()));
    // A fixed dialog: a title and a close button, no minimize or maximize button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    InitData(cityListPath);
    InitCompleter();
}

ChangCity::~ChangCity()
{
    delete ui;
}

void ChangCity::showEvent(QShowEvent *event)
{
    // Qt's own choice, over the middle of the window it was opened from, covers the panel and
    // goes by where Qt last heard the panel was. Chosen from the panel's place alone, it is
    // the same each time.
    QDialog::showEvent(event);
    if (event->spontaneous()) // shown again by the window system, as after a change of workspace
        return;
    if (const QWidget *opener = parentWidget() ? parentWidget()->window() : nullptr) {
        const QRect panel = opener->frameGeometry();
        const QRect area = Placement::menuArea(Placement::currentScreens(), panel.center());
        setGeometry(QRect(Placement::dialogPosition(panel, size(), area), size()));
    }
    ui->lineEdit->setFocus();
    ui->lineEdit->selectAll();
}

void ChangCity::setOldCity(QString city)
{
    ui->labelCurrentCity->setText(CityList::shownName(*cities, city, Language::placeNames()));
}

QString ChangCity::pickedCityId(const QString &city) const
{
    return city == pickedName ? pickedId : QString();
}

void ChangCity::InitData(const QString &cityListPath)
{
    cities = CityList::load(cityListPath);
    cityNameMap = cities->names;
}

void ChangCity::InitCompleter()
{
    auto *model = new PlaceModel(cities, this);
    auto *completer = new PlaceCompleter(model, this);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    ui->lineEdit->setCompleter(completer);
    QAbstractItemView *list = completer->popup();
    // A screen reader says what the list is as it shows; Qt gives the highlighted entry the
    // focus, so that it is read as it is highlighted.
    list->setAccessibleName(tr("建议"));
    // Return with the suggestions shown and none highlighted: a text that is no place name
    // ("beij") stands for the first suggestion; a place name stands for itself.
    new ReturnWithoutHighlight(list, ui->lineEdit, [this, model] {
        if (cityNameMap.value(ui->lineEdit->text().trimmed()).isEmpty() && model->rowCount(QModelIndex()) > 0)
            takeSuggestion(model->index(0, 0));
    });
    // Only the user's own typing changes the suggestions or forgets a pick; moving through
    // the suggestions changes the text too, but not through textEdited.
    connect(ui->lineEdit, &QLineEdit::textEdited, this, [this, model, list](const QString &text) {
        pickedName.clear();
        pickedId.clear();
        model->setTyped(text);
        // Wide enough for the longest suggestion, which may be wider than the line edit.
        list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth()
                              + list->verticalScrollBar()->sizeHint().width());
    });
    // The completer has put the name in the line edit already.
    connect(completer, QOverload<const QModelIndex &>::of(&QCompleter::activated), this,
            [this](const QModelIndex &index) { takeSuggestion(index); });
}

void ChangCity::takeSuggestion(const QModelIndex &index)
{
    pickedName = index.data(nameRole).toString();
    pickedId = index.data(idRole).toString();
    ui->lineEdit->setText(pickedName);
}

void ChangCity::cityStored(bool stored, const QString &path)
{
    unsavedPath = stored ? QString() : path;
}

void ChangCity::on_pushButtonOk_clicked()
{
    const QString name = ui->lineEdit->text().trimmed();
    if (cityNameMap.value(name).isEmpty()) {
        QMessageBox::warning(this, tr("提示"), tr("没有找到这个城市,请确定是否输入正确!"),
                             QMessageBox::Ok, QMessageBox::NoButton);
        return;
    }
    unsavedPath.clear();
    emit setCurrentCity(name);
    if (unsavedPath.isEmpty())
        QMessageBox::information(this, tr("提示"),
                                 tr("已经切换到：%1").arg(CityList::shownName(*cities, name, Language::placeNames())),
                                 QMessageBox::Ok, QMessageBox::NoButton);
    else
        QMessageBox::warning(this, tr("提示"),
                             tr("无法保存设置：设置文件无法写入（%1）").arg(QDir::toNativeSeparators(unsavedPath)),
                             QMessageBox::Ok, QMessageBox::NoButton);
    close();
}
