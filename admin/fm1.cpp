/*
 * Sets up the generated form when built and deletes it when destroyed.
 */
#include "admin/fm1.h"
#include "ui_fm1.h"

fm1::fm1(QWidget *parent) : QWidget(parent), ui(new Ui::fm1)
{
    ui->setupUi(this);
}

fm1::~fm1()
{
    delete ui;
}
