#include "admin/mohu.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMetaObject>

QString fuzzy_pattern(const QString &typed)
{
    QString pattern(QLatin1Char('*'));
    for (const QChar c : typed) {
        pattern += c;
        pattern += QLatin1Char('*');
    }
    return pattern;
}

mohu::mohu(QWidget *parent) : QMainWindow(parent), ui(new Form)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("mohu"));
    resize(400, 300);
    setMinimumSize(400, 300);
    setMaximumSize(400, 300);
    setWindowTitle(QStringLiteral("MainWindow"));

    ui->centralwidget = new QWidget(this);
    ui->centralwidget->setObjectName(QStringLiteral("centralwidget"));
    ui->lineEdit = new QLineEdit(ui->centralwidget);
    ui->lineEdit->setObjectName(QStringLiteral("lineEdit"));
    ui->lineEdit->setGeometry(10, 10, 180, 30);
    ui->comboBox = new QComboBox(ui->centralwidget);
    ui->comboBox->setObjectName(QStringLiteral("comboBox"));
    ui->comboBox->setGeometry(10, 50, 180, 30);
    ui->listWidget = new QListWidget(ui->centralwidget);
    ui->listWidget->setObjectName(QStringLiteral("listWidget"));
    ui->listWidget->setGeometry(210, 10, 180, 280);
    ui->listWidget_2 = new QListWidget(ui->centralwidget);
    ui->listWidget_2->setObjectName(QStringLiteral("listWidget_2"));
    ui->listWidget_2->setGeometry(10, 90, 180, 200);
    setCentralWidget(ui->centralwidget);

    ui->listWidget->addItems({QStringLiteral("digogo"), QStringLiteral("gideshe"), QStringLiteral("uiwhh"),
                              QStringLiteral("dkgop"), QStringLiteral("hehtto"), QStringLiteral("goaggg"),
                              QStringLiteral("htwuh")});
    QMetaObject::connectSlotsByName(this);
}

mohu::~mohu()
{
    delete ui;
}

void mohu::pipei()
{
}

void mohu::on_lineEdit_textEdited(const QString &text)
{
    const QList<QListWidgetItem *> found = ui->listWidget->findItems(fuzzy_pattern(text), Qt::MatchWildcard);
    ui->listWidget_2->clear();
    for (QListWidgetItem *item : found)
        ui->listWidget_2->addItem(item->text());
}
