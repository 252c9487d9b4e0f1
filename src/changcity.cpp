#include "changcity.h"
#include "ui_changcity.h"

#include "citylist.h"

#include <QMessageBox>

ChangCity::ChangCity(QWidget *parent, const QString &cityListPath)
    : QDialog(parent)
    , ui(new Ui_ChangCity)
{
    ui->setupUi(this);
    setWindowTitle(tr("更改城市"));
    setFixedSize(size());
    InitData(cityListPath);
}

ChangCity::~ChangCity()
{
    delete ui;
}

void ChangCity::setOldCity(QString city)
{
    ui->labelCurrentCity->setText(city);
}

void ChangCity::InitData(const QString &cityListPath)
{
    cities = CityList::load(cityListPath);
    cityNameMap = cities->names;
}

void ChangCity::on_pushButtonOk_clicked()
{
    const QString name = ui->lineEdit->text().trimmed();
    if (cityNameMap.value(name).isEmpty()) {
        QMessageBox::warning(this, tr("提示"), tr("没有找到这个城市,请确定是否输入正确!"),
                             QMessageBox::Ok, QMessageBox::NoButton);
        return;
    }
    emit setCurrentCity(name);
    QMessageBox::information(this, tr("提示"), QStringLiteral("已经切换到：%1").arg(name),
                             QMessageBox::Ok, QMessageBox::NoButton);
    close();
}
