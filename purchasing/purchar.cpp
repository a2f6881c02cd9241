/*
 * Purchase-order window: the shared order window under its own title, set up on this form's
 * widgets.
 */
#include "purchasing/purchar.h"
#include "ui_purchar.h"

purchar::purchar(QWidget *parent)
    : PurchaseOrderWindow(QStringLiteral("采购单查询/录入/打印"), parent), ui(new Ui::purchar)
{
    ui->setupUi(this);
    setUpWindow(formWidgets(ui));
}

purchar::~purchar()
{
    delete ui;
}
